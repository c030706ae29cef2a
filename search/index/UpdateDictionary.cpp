/*
 * Keeps a stored word index in step with inserts, edits and deletions of single records. The hooks
 * around such a change set pending_ and run ProcessRecord, whose words arrive in AddWord;
 * recordWords_ marks them there, so that a word acts once per record. ApplyWord and DeleteWord
 * then set or clear the record's bit in the word's list, held in the cache or in workBits_. The
 * list is written at once or, with delayed writes, waits in the cache under a negative stamp for
 * FlushWrites. A Before hook has to run ahead of its After hook, which relies on the pending_,
 * marks and deletedOrdinal_ it left.
 */
#include "search/index/UpdateDictionary.h"

#include <vector>

#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/TableTransaction.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "search/words/WordIndexErrors.h"

namespace search {

// ---- TAbstractUpdateDictionary ----

TAbstractUpdateDictionary::TAbstractUpdateDictionary(platform::TComponent* owner) : TAbstractDictionary(owner) {}

void TAbstractUpdateDictionary::DataSetActiveChanged(bool active) {
    if (active) {
        if (auto* table = dynamic_cast<TAbstractUpdateTable*>(DataSet())) table->SetUpdateDictionary(this);
    }
    TAbstractDictionary::DataSetActiveChanged(active);
}

void TAbstractUpdateDictionary::ReadStaleProperties() {
    if (HasStatus(stStaleProperties)) ReadProperties();
}

// There are no old words to collect, but pending_ must still be replaced: a poEditBefore left by
// an edit that was never posted would make AfterPost treat the insert as an edit.
void TAbstractUpdateDictionary::BeforeInsert() {
    ReadStaleProperties();
    pending_ = poInsert;
}

// Collects the words the record holds before the edit as kOldWord marks, for AfterPost to compare
// with the new text. The status is zeroed on both ways out, which drops a stAbort as well.
void TAbstractUpdateDictionary::BeforeEdit() {
    try {
        ReadStaleProperties();
        AddStatus(stUpdating);
        pending_ = poEditBefore;
        ProcessRecord(CurrentOrdinal());
    } catch (...) {
        status_ = 0;
        throw;
    }
    status_ = 0;
}

// Has to run while the record is still current, since its words and ordinal are read from it.
// AfterDelete needs the ordinal when the record is gone, hence deletedOrdinal_.
void TAbstractUpdateDictionary::BeforeDelete() {
    try {
        ReadStaleProperties();
        AddStatus(stUpdating);
        pending_ = poDelete;
        deletedOrdinal_ = CurrentOrdinal();
        ProcessRecord(deletedOrdinal_);
    } catch (...) {
        status_ = 0;
        throw;
    }
    status_ = 0;
}

void TAbstractUpdateDictionary::AfterPost() {
    try {
        AddStatus(stUpdating);
        const std::int32_t ordinal = CurrentOrdinal();
        if (pending_ == poEditBefore) {
            pending_ = poEditAfter;
        } else {
            // An insert: the numbering of the stored lists must not move.
            OrdinalRange();
            // A list stores a record as bit ordinal - low_, so an ordinal below low_ would have no
            // place in it.
            if (ordinal < low_) throw EDictionary(wiDictionaryInvalidated);
            // In these two modes a record may only join at the end. With high_ at 10, ordinal 5
            // throws, 10 passes, and 11 passes and raises high_ to 11.
            if ((indexMode_ == imRecordNo || indexMode_ == imSeqNo) && ordinal < high_)
                throw EDictionary(wiDictionaryInvalidated);
            if (ordinal > high_) high_ = ordinal;
            pending_ = poInsert;
        }
        ProcessRecord(ordinal);
    } catch (...) {
        status_ = 0;
        throw;
    }
    status_ = 0;
}

// Checks whether the deletion moved the numbering the stored bits rest on. Under imSeqNo with
// high_ at 10, deleting 4 shifts the records behind it and throws, while deleting 10 only lowers
// high_ to 9. Under imOrdinalIndex the loss of the lowest ordinal matters, because low_ is the
// base of every bit.
void TAbstractUpdateDictionary::AfterDelete() {
    switch (indexMode_) {
    case imOrdinalIndex:
        if (!rangeKnown_) OrdinalRange();
        if (deletedOrdinal_ == low_ && minOrdIndex_ == 0) throw EDictionary(wiDictionaryInvalidated);
        break;
    case imSeqNo:
        if (deletedOrdinal_ < high_) throw EDictionary(wiDictionaryInvalidated);
        if (deletedOrdinal_ == high_) --high_;
        break;
    default:
        break;
    }
}

void TAbstractUpdateDictionary::ProcessRecord(std::int32_t ordinal) {
    if (HasStatus(stStaleProperties)) throw EDictionary(wiPropertiesNotRead);
    PrepareRecord();
    // The omitted words are entered only while recordWords_ is empty and then stay from record to
    // record. AddWord finds them listed and so never applies or deletes them.
    if (!omitList_.empty() && recordWords_.Count() == 0) {
        for (const std::string& omitted : omitList_) {
            const std::string word = CutAndFold(omitted);
            TNodeData mark = 0;
            if (!word.empty() && !recordWords_.Exists(word, mark)) recordWords_.AddGrowing(word, kOmitted);
        }
    }
    // Marks of the previous record go, except the omitted words. After an edit they must stay,
    // being the old words the new text is compared with.
    if (pending_ != poEditAfter) {
        recordWords_.Iterate([](TwiDictionary& list, TwiDictNode& node) {
            if (node.Data() != kOmitted) list.Delete(node.Name());
            return true;
        });
    }
    TAbstractDictionary::ProcessRecord(ordinal);
    // Words still marked kOldWord did not occur in the new text. Editing "red blue" to "blue
    // green" turns blue to kHandled, applies green and leaves red, whose bit is cleared here.
    if (pending_ == poEditAfter) {
        std::vector<std::string> gone;
        recordWords_.Iterate([&gone](TwiDictionary&, TwiDictNode& node) {
            if (node.Data() == kOldWord) gone.push_back(node.Name());
            return true;
        });
        for (const std::string& word : gone) {
            recordWords_.Delete(word);
            DeleteWord(word, ordinal);
        }
    }
}

void TAbstractUpdateDictionary::AddWord(const std::string& word, std::int32_t ordinal) {
    if (static_cast<std::int32_t>(word.size()) < minWordLen_ || HasStatus(stAbort)) return;
    const std::string folded = CutAndFold(word);
    if (folded.empty()) return;
    TNodeData mark = 0;
    const bool listed = recordWords_.Exists(folded, mark);
    switch (pending_) {
    case poEditBefore:
        if (!listed) recordWords_.AddGrowing(folded, kOldWord);
        break;
    case poEditAfter:
        if (listed) {
            // The new mark saves the word from removal at the end of ProcessRecord; its bit is
            // already set, so nothing is written. An omitted word keeps its mark for the records
            // to come.
            if (mark != kOmitted) recordWords_.Update(folded, kHandled);
        } else {
            recordWords_.AddGrowing(folded, kHandled);
            ApplyWord(folded, ordinal);
        }
        break;
    case poDelete:
        if (!listed) {
            recordWords_.AddGrowing(folded, kHandled);
            DeleteWord(folded, ordinal);
        }
        break;
    case poInsert:
        if (!listed) {
            recordWords_.AddGrowing(folded, kHandled);
            ApplyWord(folded, ordinal);
        }
        break;
    }
}

// ---- TUpdateDictionary ----

TUpdateDictionary::TUpdateDictionary(platform::TComponent* owner) : TAbstractUpdateDictionary(owner) {
    workBits_ = std::make_unique<TwiBits>(1);
    cache_ = std::make_unique<TDynamicCacheBits>(2000, 1000);
    cache_->SetWorkBits(workBits_.get());
    cache_->SetAltMemMgr(true);
}

// An error of the flush stops here, because an exception leaving a destructor would end the
// program.
TUpdateDictionary::~TUpdateDictionary() {
    // Lists changed with delayed writes reach the words table while it is still open.
    try {
        FlushWrites();
    } catch (...) {
    }
}

void TUpdateDictionary::SetAltMemMgr(bool value) {
    if (cache_) cache_->SetAltMemMgr(value);
}

// Delayed changes live only in cache entries, and entries are added only under a positive
// memoryLimit_, so switching on supplies a limit where there is none. Switching off writes the
// waiting lists at once.
void TUpdateDictionary::SetDelayedWrites(bool value) {
    if (!value) {
        delayedWrites_ = false;
        FlushWrites();
        return;
    }
    if (memoryLimit_ <= 0) memoryLimit_ = 100000;
    delayedWrites_ = true;
}

void TUpdateDictionary::ProcessRecord(std::int32_t ordinal) {
    // Collecting an edited record's old words writes nothing; delayed writes write later.
    if (pending_ == poEditBefore || DelayedWrites() || wordsTable_ == nullptr || !wordsTable_->Active()) {
        TAbstractUpdateDictionary::ProcessRecord(ordinal);
        return;
    }
    // Each changed word alone would be a journalled unit of its own, with its own locks; together
    // they are one, and the headers and index pages they share reach the files once.
    engine::TTableTransaction unit(*wordsTable_, false);
    // On failure the base class's ClearCache is named explicitly, since the override would flush
    // to the table before emptying the cache.
    try {
        TAbstractUpdateDictionary::ProcessRecord(ordinal);
        unit.Commit();
    } catch (...) {
        // The cache may hold lists of the forgotten changes; every other entry is written.
        TAbstractDictionary::ClearCache();
        throw;
    }
}

// Counts up from the absolute value, so -7 gives 8. The sign stays free for the callers, who
// negate the stamp of a change that is not yet written.
std::int32_t TUpdateDictionary::NextStamp() {
    lastOrdinal_ = (lastOrdinal_ < 0 ? -lastOrdinal_ : lastOrdinal_) + 1;
    return lastOrdinal_;
}

void TUpdateDictionary::PrepareRecord() {
    const std::int32_t n = std::min(OrdinalRange(), bitLimit_ - 1);
    // One byte for eight bits plus 40 spare, with the low four bits set: n = 1000 gives 126 + 40 =
    // 166, then 175. The sum is taken in 64 bits so that n + 8 cannot overflow.
    AllocPackBuffer(static_cast<std::size_t>(((static_cast<std::int64_t>(n) + 8) / 8 + 40) | 15));
    if (n > workBits_->Max()) {
        workBits_->Detach();
        workBits_->SetMax(n);
    }
    CheckMemory();
}

// Asks the table, not the cache, whether to insert or edit: with delayed writes a cached word may
// have no record yet.
void TUpdateDictionary::WriteLoaded(const std::string& word) {
    const bool found = FindWordKey(word, false);
    WriteWord(word, !found);
}

void TUpdateDictionary::ApplyWord(const std::string& word, std::int32_t ordinal) {
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    // Words are cut to the key's size, so longer words with the same beginning share one list.
    const std::string w = word.substr(0, static_cast<std::size_t>(wordFieldSize_));
    const std::int32_t stamp = NextStamp();
    const std::int32_t value = DelayedWrites() ? -stamp : stamp;
    const std::int32_t bit = ordinal - low_;
    const bool found = LookupWord(w);
    const bool fromCache = inCache_;
    bool isNew = false;
    if (found && fromCache) {
        // ChangeBit alters the cached list itself. A list read from the table is changed in
        // workBits_ and enters the cache below, after its bit is set.
        cache_->ChangeBit(bit, true, value);
    } else if (found) {
        workBits_->SetBit(bit);
    } else if (isOmitted_) {
        return;
    } else {
        workBits_->Detach();
        workBits_->Clear();
        workBits_->SetBit(bit);
        isNew = true;
    }
    if (!fromCache && memoryLimit_ > 0) cache_->AddEntry(w, value);
    if (DelayedWrites()) {
        isNew ? ++pendingInserts_ : ++pendingEdits_;
        return;
    }
    // After a cache hit the table does not stand on the word's record, so WriteLoaded searches for
    // it. After a lookup in the table it does, and the record can be written directly.
    if (fromCache)
        WriteLoaded(w);
    else if (isNew)
        WriteWord(w, true);
    else
        WriteChangedWord(w, bit);
}

void TUpdateDictionary::DeleteWord(const std::string& word, std::int32_t ordinal) {
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    const std::string w = word.substr(0, static_cast<std::size_t>(wordFieldSize_));
    if (!LookupWord(w)) return;
    const std::int32_t stamp = NextStamp();
    const std::int32_t value = DelayedWrites() ? -stamp : stamp;
    const std::int32_t bit = ordinal - low_;
    const bool fromCache = inCache_;
    bool empty = false;
    if (fromCache) {
        cache_->ChangeBit(bit, false, value);
        empty = workBits_->Count() == 0;
        if (empty) {
            cache_->ReleaseCurrent();
            cache_->Delete(w);
        }
    } else {
        workBits_->ClearBit(bit);
        empty = workBits_->Count() == 0;
        if (!empty && memoryLimit_ > 0) cache_->AddEntry(w, value);
    }
    // The search is spared when a cached list is not empty and its write is delayed. It may also
    // find nothing: a word added with delayed writes and emptied before a flush has no record to
    // delete.
    bool positioned = !fromCache;
    if ((empty || !DelayedWrites()) && fromCache) positioned = FindWordKey(w, false);
    // An emptied list loses its record at once, even with delayed writes, because without a cache
    // entry no later flush would do it.
    if (empty) {
        if (positioned) {
            wordsTable_->Delete();
            ++diskDeletes_;
        }
        return;
    }
    if (DelayedWrites()) {
        ++pendingEdits_;
        return;
    }
    if (positioned) {
        if (fromCache)
            WriteWord(w, false);
        else
            WriteChangedWord(w, bit);
    }
}

void TUpdateDictionary::WriteCachedEntry(TwiDictNode& node) {
    cache_->SetCurrent(&node);
    WriteLoaded(node.Name());
    // The stamp turns positive only after the write, so an entry whose write threw still counts as
    // waiting.
    const std::int32_t value = EntryValue(node);
    if (value < 0) SetEntryValue(node, -value);
    DoWrite();
}

void TUpdateDictionary::FlushWrites() {
    // Cleared first, so that a stAbort found afterwards, as in ClearCache, stems from this flush.
    RemoveStatus(stAbort);
    if (wordsTable_ == nullptr || !wordsTable_->Active() || !cache_) return;
    engine::TStrataDatabase* database = wordsTable_->Database();
    try {
        if (transactions_ > 0) database->StartTransaction();
        cache_->Iterate([this, database](TwiDictionary&, TwiDictNode& node) {
            if (node.Data() == 0 || EntryValue(node) >= 0) return true;
            WriteCachedEntry(node);
            // The counters run on across flushes, so the first batch may be short: with
            // transactions_ at 100 and 250 writes done before, the first commit comes at 300,
            // after 50 entries.
            if (transactions_ > 0 && (diskInserts_ + diskEdits_ + diskDeletes_) % transactions_ == 0) {
                database->Commit();
                database->StartTransaction();
            }
            return true;
        });
        if (transactions_ > 0) database->Commit();
    } catch (...) {
        // The error may come from starting or committing a transaction, so none need be open. A
        // failing rollback is swallowed to let the first error through.
        if (transactions_ > 0 && database != nullptr && database->InTransaction()) {
            try {
                database->Rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

void TUpdateDictionary::ClearCache() {
    if (!cache_) return;
    // Delayed changes exist only in the cache and must reach the table before it is emptied; if
    // stAbort is set afterwards, the cache is kept.
    FlushWrites();
    if (HasStatus(stAbort)) return;
    const bool alt = cache_->AltMemMgr();
    cache_->SetAltMemMgr(false);
    TAbstractDictionary::ClearCache();
    cache_->SetAltMemMgr(alt);
}

// Clears the given bits in every word's list by walking the whole words table. The bits are used
// as list positions, without subtracting low_: with low_ at 1, ordinal 5 is bit 4.
void TUpdateDictionary::RemoveOrdinals(const TStBits* ordinals) {
    if (ordinals == nullptr || ordinals->Count() == 0) return;
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    PrepareRecord();
    ClearCache();
    engine::TStrataTable& t = *wordsTable_;
    t.First();
    while (!t.Eof()) {
        const std::string word = t.Fields()[wordPos_]->AsString();
        // The Properties record lies among the words but holds no word list, so it must not be
        // read or rewritten as one.
        if (IsPropertiesKey(word, wordFieldSize_)) {
            t.Next();
            continue;
        }
        workBits_->Detach();
        workBits_->Clear();
        ReadWordBits();
        const std::int32_t before = workBits_->Count();
        for (std::int32_t b = ordinals->FirstSet(); b >= 0 && b <= workBits_->Max(); b = ordinals->NextSet(b))
            workBits_->ClearBit(b);
        // Only a list that lost a bit is rewritten, and one left empty loses its record.
        if (workBits_->Count() != before) {
            if (workBits_->Count() == 0) {
                t.Delete();
                ++diskDeletes_;
                continue;  // the following record is current now
            }
            WriteWord(word, false);
        }
        journal::UiHooks().ProcessMessages(false);
        t.Next();
    }
}

void TUpdateDictionary::DoWrite() {
    if (OnWrite) OnWrite(this);
}

}  // namespace search
