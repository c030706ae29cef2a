#include "search/index/MakeDictionary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/LargeTableAllocator.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/Folders.h"
#include "platform/core/ScopeExit.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "search/index/WordFolding.h"
#include "search/words/WordIndexErrors.h"

namespace search {

using wordfolding::FoldAndHash;
using wordfolding::FoldsTextAtOnce;
using wordfolding::FoldText;
using wordfolding::HashFolded;

namespace {
// Without a transaction of the caller's (or a batch size the caller set), the words are committed
// in batches of up to kWriteBatch words and kWriteBatchBytes of packed lists: each commit syncs
// the three files and the journal several times over, and a batch holds its records and lists in
// memory until it commits.
constexpr std::int32_t kWriteBatch = 50000;
constexpr std::int64_t kWriteBatchBytes = 8 << 20;

// A word of the cache with the first sixteen bytes of its name read as two numbers, in order of
// significance as a comparison of the names takes them (the zeros padding a short word order it
// before every longer word it begins).
struct TSortEntry {
    std::uint64_t Prefix;
    std::uint64_t Prefix2;
    TwiDictNode* Node;
};

// The words of the cache in the order of their key, so that each lands at the end of the word
// index. Sorted by the entries' two numbers and only where those are alike by the whole word:
// sixteen bytes, since the many words that share their first eight (a stem and its endings)
// would send a sort by eight to their nodes. They are first spread by their first byte (one pass
// to count, one to place), then each first byte's words are sorted alone: the names are
// distinct, so the order is the one a sort of all of them gives, with a third fewer comparisons.
std::vector<TwiDictNode*> NodesInKeyOrder(TCacheBits& cache) {
    std::vector<TSortEntry> sorted;
    sorted.reserve(static_cast<std::size_t>(cache.Count()));
    engine::PrefaultForWriting(sorted.data(), sorted.capacity() * sizeof(TSortEntry));
    cache.VisitNodes([&sorted](TwiDictNode& node) {
        unsigned char bytes[16] = {};
        const std::string& name = node.Name();
        std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), sizeof bytes));
        std::uint64_t high = 0, low = 0;
        std::memcpy(&high, bytes, 8);
        std::memcpy(&low, bytes + 8, 8);
        if constexpr (std::endian::native == std::endian::little) {
            high = __builtin_bswap64(high);
            low = __builtin_bswap64(low);
        }
        sorted.push_back({high, low, &node});
    });
    std::array<std::size_t, 257> starts{};
    for (const TSortEntry& entry : sorted) ++starts[(entry.Prefix >> 56) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    std::vector<TSortEntry> placed(sorted.size());
    {
        std::array<std::size_t, 256> at{};
        std::copy_n(starts.begin(), at.size(), at.begin());
        for (const TSortEntry& entry : sorted) placed[at[entry.Prefix >> 56]++] = entry;
    }
    std::vector<TSortEntry>().swap(sorted);
    const auto before = [](const TSortEntry& a, const TSortEntry& b) {
        if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
        if (a.Prefix2 != b.Prefix2) return a.Prefix2 < b.Prefix2;
        return a.Node->Name() < b.Node->Name();
    };
    for (std::size_t b = 0; b + 1 < starts.size(); ++b)
        if (starts[b + 1] - starts[b] > 1)
            std::sort(placed.begin() + static_cast<std::ptrdiff_t>(starts[b]), placed.begin() + static_cast<std::ptrdiff_t>(starts[b + 1]), before);
    std::vector<TwiDictNode*> nodes;
    nodes.reserve(placed.size());
    for (const TSortEntry& entry : placed) nodes.push_back(entry.Node);
    return nodes;
}

}  // namespace

TMakeDictionary::TMakeDictionary(platform::TComponent* owner) : TAbstractDictionary(owner) {
    blobFieldSize_ = 32;
    likeFieldSize_ = 5;
    memoryLimit_ = 4000000;
}

void TMakeDictionary::SetMemoFileBlockSize(std::int32_t value) {
    if (value < 1) return;
    memoFileBlockSize_ = (value + 63) / 64 * 64;
}

void TMakeDictionary::SetWordFieldSize(std::int32_t value) {
    if (value >= 5 && value <= 40) wordFieldSize_ = value;
}

void TMakeDictionary::SetMemoryLimit(std::int32_t value) {
    if (value >= 1000000) memoryLimit_ = value;
}

void TMakeDictionary::AssignFrom(TAbstractDictionary& source) {
    TAbstractDictionary::AssignFrom(source);
    auto* other = dynamic_cast<TMakeDictionary*>(&source);
    if (other == nullptr) return;
    SetStrictChecking(other->StrictChecking());
    SetAltMemMgr(other->AltMemMgr());
    SetBlobFieldSize(other->BlobFieldSize());
    SetFileCompression(other->FileCompression());
    SetBytesFieldSize(other->BytesFieldSize());
    SetFieldNames(other->FieldNames());
    SetIndexFieldName(other->IndexFieldName());
    SetIndexMode(other->IndexMode());
    SetLikeFieldSize(other->LikeFieldSize());
    SetMemoryLimit(other->MemoryLimit());
    SetMinOrdIndex(other->MinOrdIndex());
    SetMinWordLen(other->MinWordLen());
    SetOmitList(other->OmitList());
    OnReading = other->OnReading;
    OnWriting = other->OnWriting;
    SetTransactions(other->Transactions());
    SetWordDelims(other->WordDelims());
    SetWordFieldSize(other->WordFieldSize());
}

void TMakeDictionary::DoReading() {
    if (OnReading) OnReading(this);
}

void TMakeDictionary::DoWriting() {
    if (OnWriting) OnWriting(this);
}

void TMakeDictionary::BeforeMemoryReduction() {
    if (!OnReading) return;
    AddStatus(stMemory | stPhaseStart);
    DoReading();
    RemoveStatus(stMemory | stPhaseStart);
}

void TMakeDictionary::AfterMemoryReduction() {
    if (!OnReading) return;
    AddStatus(stMemory | stPhaseEnd);
    DoReading();
    RemoveStatus(stMemory | stPhaseEnd);
}

void TMakeDictionary::CreateWordIndex() {
    if (wordsTable_->Active()) return;
    wordsTable_->IndexDefs().Add("WordIndex", wordKeyFields_, platform::ixPrimary | platform::ixUnique);
}

void TMakeDictionary::CreateLikenessIndex() {
    if (wordsTable_->Active() || likeFieldSize_ <= 0) return;
    wordsTable_->IndexDefs().Add("Likeness", "Likeness", 0);
}

void TMakeDictionary::CreateWordsTable() {
    engine::TStrataTable& t = *wordsTable_;
    ResetTable(t, true);
    struct TField {
        const char* name;
        platform::TFieldType type;
        std::int32_t size;
        bool required;
    };
    std::vector<TField> fields = {{"Word", platform::ftString, wordFieldSize_, true},
                                  {"WordCount", platform::ftInteger, 0, false},
                                  {"BlobSize", platform::ftInteger, 0, false},
                                  {"BlobData", platform::ftBlob, 0, false}};
    if (bytesFieldSize_ > 0) fields.push_back({"BytesData", platform::ftBytes, bytesFieldSize_, false});
    if (likeFieldSize_ > 0) fields.push_back({"Likeness", platform::ftString, likeFieldSize_, false});
    for (const TField& f : fields) t.FieldDefs().Add(f.name, f.type, f.size, f.required);
    wordKeyFields_ = "Word";
    CreateWordIndex();
    CreateLikenessIndex();
    // The table is made in its final form at once: its blob block size given at creation, the
    // word index as the unnamed primary index (creation drops the primary index's name), keys
    // in byte order (no locale), version 1.0. The files are those that creating the table with
    // the default block size and restructuring it to this one made, without the restructure's
    // copy, backups and a dozen syncs of the folder.
    t.CreateTable(static_cast<std::uint16_t>(memoFileBlockSize_));
    t.IndexDefs().Clear();
    t.IndexDefs().Add("", "Word", platform::ixPrimary | platform::ixUnique);
    if (likeFieldSize_ > 0) t.IndexDefs().Add("Likeness", "Likeness", 0);
    std::string folder = t.DatabaseName();
    journal::DeleteTableBackups(folder, t.TableName());

    t.SetExclusive(true);
    t.Open();
    wordPos_ = 0;
    wordSegPos_ = -1;
    wordCountPos_ = 1;
    blobSizePos_ = 2;
    blobDataPos_ = 3;
    bytesDataPos_ = FieldNumber(&t, "BytesData");
    likenessPos_ = FieldNumber(&t, likenessFieldName_);
    likenessIndexName_ = likeFieldSize_ > 0 ? "Likeness" : "";
}

void TMakeDictionary::Execute() {
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    if (fieldNames_.empty()) throw EDictionary(wiNoFieldNames);

    platform::TDataSet& ds = *DataSet();
    platform::TDataSource& source = *DataSource();
    engine::TStrataTable& words = *wordsTable_;
    ds.DisableControls();
    const platform::TBookmark bookmark = ds.IsEmpty() ? platform::TBookmark() : ds.GetBookmark();
    auto dataChange = std::move(source.OnDataChange);
    source.OnDataChange = nullptr;
    recordsRead_ = 0;
    words.DisableControls();

    std::exception_ptr error;
    try {
        CreateWordsTable();
        ResetStatistics();
        // The words are sorted before they are written, so the cache's order is free and its
        // buckets come from the spread hashing.
        cache_ = std::make_unique<TCacheBits>(8000, 1000, THashing::Spread);
        for (const std::string& omitted : omitList_) {
            const std::string word = Fold(omitted.substr(0, static_cast<std::size_t>(wordFieldSize_)));
            TNodeData data = 0;
            if (!cache_->Find(word, data)) cache_->InsertFound(word, 0);
        }
        BuildFieldSet();
        // The texts may have changed since the last build of this run (the update and other
        // programs write them): the numbering is taken afresh from the texts as they are now.
        ForgetRange();
        const std::int32_t range = OrdinalRange();
        workBits_ = std::make_unique<TwiBits>(std::max(1, range));
        cache_->SetWorkBits(workBits_.get());
        TIndexState state(*this);
        try {
            ds.First();
            ReadRecords();
            words.SetIndexFieldNames(wordKeyFields_);
            WriteProperties();
            NotifySiblings();
        } catch (...) {
            error = std::current_exception();
        }
        state.Restore();
    } catch (...) {
        if (!error) error = std::current_exception();
    }

    // Everything back, whatever happened above.
    if (cache_) {
        cache_->ReleaseAll();
        cache_->SetWorkBits(nullptr);
    }
    cache_.reset();
    workBits_.reset();
    foldedOf_ = {};
    std::vector<char>().swap(folded_);
    packBuffer_.clear();
    packBuffer_.shrink_to_fit();
    ds.EnableControls();
    if (!bookmark.empty()) {
        try {
            ds.GotoBookmark(bookmark);
        } catch (...) {
        }
    }
    source.OnDataChange = std::move(dataChange);
    try {
        if (words.Active() && words.Exclusive()) words.Close();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    try {
        if (!words.Active()) {
            words.SetExclusive(false);
            words.Open();
        }
        words.SetIndexFieldNames(wordKeyFields_);
        words.First();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    words.EnableControls();
    status_ &= stAbort;
    if (error) std::rethrow_exception(error);
}

void TMakeDictionary::ReadRecords() {
    platform::TDataSet& ds = *DataSet();
    packCutOff_ = ds.IsEmpty() ? 0 : CurrentOrdinal();
    status_ = stReading | stPhaseStart;
    DoReading();
    RemoveStatus(stPhaseStart);
    platform::TField* ordinalField = nullptr;
    if (indexMode_ == imOrdinalIndex) {
        if (!indexFieldName_.empty())
            ordinalField = ds.FindField(indexFieldName_);
        else if (auto* table = IndexedTable(); table != nullptr && table->GetIndexFieldCount() > 0)
            ordinalField = table->GetIndexField(0);
    }
    cache_->SetAltMemMgr(altMemMgr_);
    // The build's cache lives for this one build: with its released blocks kept for reuse, its
    // small blocks come from slabs freed with it, where tens of thousands of them each cost the
    // heap an allocation while reading and a release while writing.
    if (altMemMgr_) cache_->UseSlabs();
    std::exception_ptr error;
    try {
        std::int32_t first = 0, last = 0;
        const bool direct = ordinalField != nullptr && DirectReadingSpan(*ordinalField, first, last);
        if (direct) ReadRecordsDirect(first, last);
        while (!direct && !ds.Eof() && !HasStatus(stAbort)) {
            std::int32_t ordinal = 0;
            switch (indexMode_) {
            case imOrdinalIndex:
                if (ordinalField == nullptr) throw EDictionary(wiMissingIndexFieldName);
                ordinal = ordinalField->AsInteger();
                break;
            case imRecordNo:
            case imSeqNo:
                ordinal = ds.RecNo();
                break;
            case imNone:
                throw EDictionary(wiNoIndexMode);
            }
            ++recordsRead_;
            ProcessRecord(ordinal);
            ds.Next();
            DoReading();
            if (recordLimit_ > 0 && recordsRead_ >= recordLimit_) break;
        }
    } catch (...) {
        AddStatus(stAbort);
        error = std::current_exception();
    }
    packBuffer_.clear();
    packBuffer_.shrink_to_fit();
    cache_->SetAltMemMgr(false);
    if (HasStatus(stAbort)) cache_->ReleaseAll();
    AddStatus(stPhaseEnd);
    DoReading();
    if (error) std::rethrow_exception(error);
    if (!HasStatus(stAbort)) WriteWords();
}

void TMakeDictionary::ReadRecordsDirect(std::int32_t first, std::int32_t last) {
    // The walk of the data set, without it: the records come in the same order (their ordinals
    // ascending), and each record's texts go to OnProcessText followed by the reading event, as
    // ProcessRecord and the walk give them. Positioning the data set and opening a stream per
    // text cost more than the reading itself. The texts of a batch of records are read with one
    // reader, which holds the table's read locks, and processed once it has gone: the events may
    // run the event loop, which must not find the table locked.
    platform::TDataSet& ds = *DataSet();
    std::vector<std::int32_t> positions;
    for (std::int32_t i = fieldSet_.FirstSet(); i >= 0 && i < ds.FieldCount(); i = fieldSet_.NextSet(i)) positions.push_back(i);
    const std::size_t fields = positions.size();
    // A batch ends after 256 records or once its texts hold 1 MB.
    constexpr std::size_t kBatch = 256, kBatchBytes = 1u << 20;
    std::vector<std::string> texts(kBatch * fields);
    std::vector<std::int32_t> ordinals(kBatch);
    // Once a text has shown that the texts go through the HTML field parser (it offered the text
    // to TakeText), a thread gathers the words of the texts after it (TWordGathering), beside the
    // look-ups of the texts before them; the thread is stopped, before the texts go, whatever
    // ends the walk.
    platform::TScopeExit gatheringEnd{[this] {
        gatheringText_ = nullptr;
        gatheredAhead_ = nullptr;
        gathering_.reset();
    }};
    textsOffered_ = false;
    bool gatheringTried = false;
    std::int64_t next = first;
    while (next <= last && !HasStatus(stAbort)) {
        std::size_t found = 0, bytes = 0;
        if (gathering_) gathering_->Finish();
        {
            std::unique_ptr<TTextReader> reader = DirectTextReader();
            if (!reader) throw EDictionary(wiInactiveDataSet);
            for (; next <= last && found < kBatch && bytes < kBatchBytes; ++next) {
                const auto ordinal = static_cast<std::int32_t>(next);
                // The ordinals are asked for one after another: a record the cache lacks is read
                // with the records stored after it.
                if (!reader->Find(ordinal, next < last ? ordinal + 1 : -1)) continue;
                ordinals[found] = ordinal;
                for (std::size_t k = 0; k < fields; ++k) {
                    std::string& text = texts[found * fields + k];
                    reader->Read(positions[k], text);
                    bytes += text.size();
                }
                // The next record's text, and the record after it, are asked of the memory
                // while this one is copied out (the hints read nothing for a missing ordinal).
                if (fields == 1 && next < last) {
                    reader->Prefetch(ordinal + 1);
                    if (next + 1 < last) reader->PrefetchRecord(ordinal + 2);
                }
                ++found;
            }
        }
        if (gathering_) gathering_->Start(texts.data(), found * fields);
        for (std::size_t j = 0; j < found; ++j) {
            if (HasStatus(stAbort)) return;
            ++recordsRead_;
            for (std::size_t k = 0; k < fields; ++k) {
                const std::size_t at = j * fields + k;
                if (gathering_) {
                    gatheringText_ = &texts[at];
                    gatheringIndex_ = at;
                }
                OnProcessText(this, texts[at], ordinals[j]);
                gatheringText_ = nullptr;
            }
            DoReading();
            if (recordLimit_ > 0 && recordsRead_ >= recordLimit_) return;
            if (!gatheringTried && textsOffered_) {
                gatheringTried = true;
                if (cache_->Hashing() == THashing::Spread && DefaultFolding() && FoldsTextAtOnce(FoldingTable()) &&
                    TWordGathering::Worthwhile()) {
                    const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, wordFieldSize_)), kWordBufferSize);
                    try {
                        gathering_ = std::make_unique<TWordGathering>(FoldingTable(), limit, wordFieldSize_, minWordLen_, texts.size());
                        gathering_->Start(texts.data(), found * fields, (j + 1) * fields);
                    } catch (const std::exception&) {
                        gathering_.reset();  // no thread to be had: the texts are gathered here
                    }
                }
            }
        }
    }
}

void TMakeDictionary::AddWord(const std::string& word, std::int32_t ordinal) { AddWordOf(word, ordinal); }

void TMakeDictionary::AddWordOf(std::string_view word, std::int32_t ordinal) {
    if (static_cast<std::int32_t>(word.size()) < minWordLen_ || HasStatus(stAbort)) return;
    char buffer[kWordBufferSize];
    std::string folded;
    std::string_view key;
    if (!PrepareWord(word, buffer, folded, key)) return;
    AddPreparedWord(key, cache_->NameHash(key), ordinal);
}

void TMakeDictionary::AddWordsOf(const std::string_view* words, std::size_t count, std::int32_t ordinal) {
    if (!DefaultFolding() || cache_->Hashing() != THashing::Spread) {
        TAbstractDictionary::AddWordsOf(words, count, ordinal);
        return;
    }
    // The words of a text are looked up a run at a time: their buckets, then the nodes at the
    // heads of those chains, then what the matching nodes point to, are asked for before the
    // first look-up, so the memory of the cache (far larger than the processor's) is waited for
    // once a run rather than two or three times a word. The look-ups themselves come after, in
    // the words' order, exactly as AddWordOf makes them.
    //
    // A word that stands in the html TakeText folded is looked up by its folded bytes there,
    // hashed eight bytes at a time as the cache's spread hashing takes them: folding the whole
    // html sixteen bytes at a time costs less than folding its words one byte at a time. Any other
    // word (one a reference was decoded in) is folded and hashed in one pass over its bytes
    // (PrepareWord and NameHash, which would read it twice more).
    constexpr std::size_t kRun = 32;
    char keys[kRun][kWordBufferSize];
    std::string_view prepared[kRun];
    std::uint32_t hashes[kRun];
    const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, wordFieldSize_)), kWordBufferSize);
    const unsigned char* upper = FoldingTable();
    while (count > 0) {
        std::size_t n = 0;
        std::size_t taken = 0;
        for (; taken < count && n < kRun; ++taken) {
            const std::string_view word = words[taken];
            if (static_cast<std::int32_t>(word.size()) < minWordLen_ || word.empty()) continue;
            const std::size_t size = std::min(word.size(), limit);
            const char* key = nullptr;
            std::uint32_t hash = 0;
            if (!foldedOf_.empty() && word.data() >= foldedOf_.data() &&
                word.data() + word.size() <= foldedOf_.data() + foldedOf_.size()) {
                // A word of the html TakeText folded (which holds no 0 byte).
                key = folded_.data() + (word.data() - foldedOf_.data());
                hash = HashFolded(key, size);
            } else {
                bool nul = false;
                hash = FoldAndHash(word.data(), size, upper, keys[n], nul);
                key = keys[n];
                // A word holding a NUL byte, also beyond the part kept, is never indexed, nor one
                // that reads as the Properties record's key.
                if (nul) continue;
                if (word.size() > size && std::memchr(word.data() + size, 0, word.size() - size) != nullptr) continue;
            }
            prepared[n] = std::string_view(key, size);
            if (key[0] == kPropertiesKey[0] && IsPropertiesKey(prepared[n], wordFieldSize_)) continue;
            hashes[n] = hash;
            cache_->PrefetchBucket(hash);
            ++n;
        }
        for (std::size_t i = 0; i < n; ++i) cache_->PrefetchHead(hashes[i]);
        for (std::size_t i = 0; i < n; ++i) cache_->PrefetchHeadData(hashes[i]);
        for (std::size_t i = 0; i < n; ++i) {
            if (HasStatus(stAbort)) return;
            AddPreparedWord(prepared[i], hashes[i], ordinal);
        }
        words += taken;
        count -= taken;
    }
}

bool TMakeDictionary::TakeText(std::string_view html, std::int32_t ordinal) {
    foldedOf_ = {};
    textsOffered_ = true;
    if (gatheringText_ != nullptr && html.data() == gatheringText_->data() && html.size() == gatheringText_->size()) {
        const TWordGathering::TText* gathered = gathering_->Take(gatheringIndex_);
        gatheringText_ = nullptr;
        if (gathered != nullptr) {
            AddGathered(*gathered, gathering_->Peek(gatheringIndex_ + 1), ordinal);
            return true;
        }
    }
    if (!cache_ || cache_->Hashing() != THashing::Spread || !DefaultFolding()) return false;
    static const bool atOnce = FoldsTextAtOnce(FoldingTable());
    if (!atOnce) return false;
    if (folded_.size() < html.size() + 8) folded_.resize(html.size() + 8);
    if (!FoldText(html.data(), html.size(), FoldingTable(), folded_.data())) return false;
    std::memset(folded_.data() + html.size(), 0, 8);
    foldedOf_ = html;
    return false;
}

void TMakeDictionary::AddGathered(const TWordGathering::TText& text, const TWordGathering::TText* next,
                                  std::int32_t ordinal) {
    // The words' buckets, the nodes at the heads of those chains and what those point to are
    // asked for kBucketAhead, kHeadAhead and kDataAhead words before each look-up, over the end
    // of the text into the next one: the memory of the cache (far larger than the processor's)
    // is waited for beside the look-ups before.
    constexpr std::size_t kBucketAhead = 16, kHeadAhead = 8, kDataAhead = 4;
    const TWordGathering::TWord* words = text.Words.data();
    const std::size_t n = text.Words.size();
    const TWordGathering::TWord* after = next != nullptr ? next->Words.data() : nullptr;
    const std::size_t m = next != nullptr ? next->Words.size() : 0;
    const auto ahead = [&](std::size_t k) -> const TWordGathering::TWord* {
        return k < n ? &words[k] : k - n < m ? &after[k - n] : nullptr;
    };
    // The first words were asked for with the text before, when it came with this one as next.
    if (gatheredAhead_ != &text) {
        for (std::size_t i = 0; i < std::min(n, kBucketAhead); ++i) cache_->PrefetchBucket(words[i].Hash);
        for (std::size_t i = 0; i < std::min(n, kHeadAhead); ++i) cache_->PrefetchHead(words[i].Hash);
        for (std::size_t i = 0; i < std::min(n, kDataAhead); ++i) cache_->PrefetchHeadData(words[i].Hash);
    }
    gatheredAhead_ = next;
    const char* keys = text.Keys.data();
    for (std::size_t i = 0; i < n; ++i) {
        if (HasStatus(stAbort)) return;
        if (const auto* word = ahead(i + kBucketAhead)) cache_->PrefetchBucket(word->Hash);
        if (const auto* word = ahead(i + kHeadAhead)) cache_->PrefetchHead(word->Hash);
        if (const auto* word = ahead(i + kDataAhead)) cache_->PrefetchHeadData(word->Hash);
        AddPreparedWord(std::string_view(keys + words[i].Offset, words[i].Size), words[i].Hash, ordinal);
    }
}

void TMakeDictionary::AddPreparedWord(std::string_view key, std::uint32_t hash, std::int32_t ordinal) {
    // Each word's node tags the ordinal its list holds last, the value kept in its block: a word
    // met again in the same text is passed over without a visit to the block.
    TNodeData data = 0;
    const bool found = cache_->Find(key, hash, data);
    if (found && data == 0) return;  // an omitted word
    if (found && cache_->CurrentNode()->Tag() == ordinal) return;  // counted for this record
    if (memoryLimit_ > 0 && cache_->MemoryInUse() > memoryLimit_) CheckMemory();
    lastOrdinal_ = ordinal;
    if (found) {
        TwiDictNode& node = *cache_->CurrentNode();
        if (!cache_->AppendGrowing(node, ordinal - low_, ordinal)) cache_->ChangeBit(ordinal - low_, true, ordinal);
        node.SetTag(ordinal);
    } else {
        // A new word's list starts in the growing form: most words are seen in a few texts
        // only, and a plain list costs a bit for every text of the range (a block of the
        // range's size, filled and scanned again when the memory limit packs it).
        cache_->AddGrowingEntry(key, ordinal - low_, ordinal);
        cache_->CurrentNode()->SetTag(ordinal);
        // The cache grows by as many buckets as it has: every growth rehashes each word, which a
        // fixed step would make happen some hundred times over a large build.
        if (cache_->GrowthIncrement() < cache_->HashSize()) cache_->SetGrowthIncrement(cache_->HashSize());
    }
}

void TMakeDictionary::PackOldEntries() {
    // Every list of the build is in the growing form from its first bit (AddWordOf): there is no
    // plain list to pack, and nothing to visit.
}

void TMakeDictionary::WriteWords() {
    status_ = stWriting | stPhaseStart;
    DoWriting();
    RemoveStatus(stPhaseStart);
    if (fileCompression_) AllocPackBuffer(std::max<std::size_t>(RangePackBufferSize(), workBits_->PackBufferSize()));
    engine::TStrataDatabase* database = wordsTable_->Database();
    // Without transactions every posted word would flush the words table's caches to disk on its
    // own. The table is new and held exclusively, so words are still grouped, in batches (see
    // kWriteBatch), which writes the same records with a fraction of the disk work (not inside a
    // transaction the caller has open).
    const std::int32_t group = transactions_ > 0 ? transactions_ : (database->InTransaction() ? 0 : kWriteBatch);
    // Inserts of our own batches count only once they are committed.
    std::int32_t committed = diskInserts_;
    std::int64_t batchBytes = 0;  // packed lists written since the last commit
    const std::vector<TwiDictNode*> nodes = NodesInKeyOrder(*cache_);
    std::vector<std::uint8_t> scratch;
    const bool defaultLikeness = DefaultLikeness();
    // The packed lists go straight to the data file (the table is new, open exclusively, and no
    // one watches its data set while it fills).
    std::optional<TWordsAppender> appender;
    if (fileCompression_ && wordSegPos_ < 0)
        appender.emplace(*wordsTable_, wordPos_, wordCountPos_, blobSizePos_, blobDataPos_, bytesDataPos_, likenessPos_);
    // Each transaction keeps its words' records in memory until it commits: room for a batch
    // of them is made as it starts.
    auto expectBatch = [&](std::size_t from) {
        if (appender && group > 0) appender->Expect(std::min(nodes.size() - from, static_cast<std::size_t>(group)));
    };
    try {
        if (group > 0) database->StartTransaction();
        expectBatch(0);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            TwiDictNode* node = nodes[i];
            // The words' nodes and blocks lie all over memory: each is asked for a few words
            // ahead, so that it arrives while the words before it are written.
            if (i + 2 < nodes.size()) __builtin_prefetch(nodes[i + 2]);
            if (i + 1 < nodes.size()) TCacheBits::PrefetchEntry(*nodes[i + 1]);
            if (!HasStatus(stAbort) && node->Data() != 0) {
                batchBytes += WriteNodeWord(*node, appender ? &*appender : nullptr, defaultLikeness, scratch);
                const bool full = group > 0 && (transactions_ > 0 ? diskInserts_ % group == 0
                                                                  : diskInserts_ - committed >= group ||
                                                                        batchBytes >= kWriteBatchBytes);
                if (full) {
                    if (appender) appender->Finish();
                    database->Commit();
                    committed = diskInserts_;
                    batchBytes = 0;
                    database->StartTransaction();
                    expectBatch(i + 1);
                }
            }
            cache_->ReleaseEntry(node->Data());
            node->SetData(0);
            if (!HasStatus(stAbort)) DoWriting();
        }
        if (appender) appender->Finish();
        if (group > 0) database->Commit();
        // The data set saw none of the appended words.
        if (appender) wordsTable_->First();
    } catch (...) {
        appender.reset();  // its change ends before the transaction does
        AbandonWriting(group, committed);
        throw;
    }
    packBuffer_.clear();
    packBuffer_.shrink_to_fit();
    AddStatus(stPhaseEnd);
    DoWriting();
}

std::int64_t TMakeDictionary::WriteNodeWord(TwiDictNode& node, TWordsAppender* appender, bool defaultLikeness,
                                            std::vector<std::uint8_t>& scratch) {
    if (!fileCompression_) {
        cache_->SetCurrent(&node);
        WriteWord(node.Name(), true);
        return 0;
    }
    std::int32_t count = 0;
    const std::int32_t size = cache_->StorePacked(node, packBuffer_.data(), packBuffer_.size(), scratch, count);
    if (appender == nullptr) {
        WritePacked(node.Name(), size, count, true);
        return size;
    }
    const std::string_view list(reinterpret_cast<const char*>(packBuffer_.data()), static_cast<std::size_t>(size));
    // The default likeness code is written into a buffer of its own, not made as a string.
    char likenessCode[8];
    std::string likeness;
    std::string_view likenessView;
    if (likenessPos_ >= 0 && defaultLikeness) {
        likenessView = std::string_view(likenessCode, WriteLikenessCode(node.Name(), likenessCode));
    } else if (likenessPos_ >= 0) {
        likeness = Likeness(node.Name());
        likenessView = likeness;
    }
    appender->Append(node.Name(), count, size, list, likenessView);
    ++diskInserts_;
    bytesWritten_ += size;
    return size;
}

void TMakeDictionary::AbandonWriting(std::int32_t group, std::int32_t committed) {
    engine::TStrataDatabase* database = wordsTable_->Database();
    if (group > 0 && database != nullptr) {
        // A failed Commit has ended the batch's transaction itself (rolled back); any other
        // failure leaves it to be rolled back here. Either way the batch's inserts are gone.
        if (database->InTransaction()) {
            try {
                database->Rollback();
            } catch (...) {
            }
        }
        if (transactions_ == 0) diskInserts_ = committed;
    }
    ClearCache();
    packBuffer_.clear();
    AddStatus(stPhaseEnd);
    try {
        DoWriting();
    } catch (...) {
    }
}

void TMakeDictionary::NotifySiblings() {
    if (Owner() == nullptr) return;
    const bool cancelled = HasStatus(stAbort);
    for (int i = 0; i < Owner()->ComponentCount(); ++i) {
        auto* sibling = dynamic_cast<TAbstractDictionary*>(Owner()->Components(i));
        if (sibling == nullptr || sibling == this || !sibling->FollowsBuilds()) continue;
        sibling->AddStatus(stStaleProperties);
        if (cancelled || !sibling->DataSetActive() || sibling->WordsTable() == nullptr || !sibling->WordsTable()->Active())
            continue;
        try {
            sibling->ReadProperties();
        } catch (...) {
            // It stays stale and reads the Properties again before its next change.
        }
    }
}

}  // namespace search
