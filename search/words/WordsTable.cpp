/*
 * Stores a word index's settings as a stream, appends words to a words table and prepares the
 * tables around it. WriteSettingsStream and ReadSettingsStream mirror each other, so a change of
 * order must be made in both. TWordsAppender resolves its columns once, then each Append fills the
 * same record buffer, puts list bytes beyond the bytes column into a blob and hands the record to
 * an insert run. Expect announces the number of inserts, and Finish ends the run after the last
 * Append.
 */
#include "search/words/WordsTable.h"

#include <algorithm>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataTable.h"
#include "engine/files/BlobFile.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/ValueStream.h"
#include "platform/db/FieldDefs.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {
constexpr std::int32_t kStreamMagic1 = 141;
constexpr std::int32_t kStreamMagic2 = 32;
// Writer and reader both loop by this count, so changing it changes the format of streams already
// stored.
constexpr int kReservedCount = 5;
constexpr const char* kReserved = "Reserved";
}  // namespace

// The key is cut to the field's size, since a shorter word field can hold only its beginning; a
// negative size counts as 0 and gives an empty key.
std::string PropertiesKey(int fieldSize) {
    const std::size_t n = fieldSize < 0 ? 0 : static_cast<std::size_t>(fieldSize);
    return std::string(kPropertiesKey.substr(0, std::min(n, kPropertiesKey.size())));
}

bool IsPropertiesKey(std::string_view word, int fieldSize) {
    // Every word of a build passes here: the key is compared in place, not made.
    const std::size_t n = fieldSize < 0 ? 0 : static_cast<std::size_t>(fieldSize);
    const std::string_view key = kPropertiesKey.substr(0, std::min(n, kPropertiesKey.size()));
    // An empty key is refused first, because it would be a prefix of every word. A word longer
    // than the key still counts when it begins with it.
    return !key.empty() && word.substr(0, key.size()) == key;
}

std::vector<std::uint8_t> WriteSettingsStream(const TDictionarySettings& s) {
    std::vector<std::uint8_t> out;
    platform::TValueWriter w(out);
    w.WriteInteger(kStreamMagic1);
    w.WriteInteger(kStreamMagic2);
    w.WriteStringList(s.FieldNames);
    w.WriteBoolean(s.FileCompression);
    w.WriteBoolean(s.StrictChecking);
    w.WriteString(s.IndexFieldName);
    w.WriteInteger(s.IndexMode);
    w.WriteInteger(s.MinOrdIndex);
    w.WriteInteger(s.MinWordLen);
    w.WriteStringList(s.OmitList);
    w.WriteInteger(s.BitLimit);
    w.WriteString(s.WordDelims);
    for (int i = 0; i < kReservedCount; ++i) w.WriteString(kReserved);
    for (int i = 0; i < kReservedCount; ++i) w.WriteInteger(0);
    return out;
}

TDictionarySettings ReadSettingsStream(const std::uint8_t* data, std::size_t size) {
    TDictionarySettings s;
    try {
        platform::TValueReader r(data, size);
        r.ReadInteger();
        r.ReadInteger();
        s.FieldNames = r.ReadStringList();
        s.FileCompression = r.ReadBoolean();
        s.StrictChecking = r.ReadBoolean();
        s.IndexFieldName = r.ReadString();
        s.IndexMode = r.ReadInteger();
        s.MinOrdIndex = r.ReadInteger();
        s.MinWordLen = r.ReadInteger();
        s.OmitList = r.ReadStringList();
        s.BitLimit = r.ReadInteger();
        s.WordDelims = r.ReadString();
        for (int i = 0; i < kReservedCount; ++i) r.ReadString();
        for (int i = 0; i < kReservedCount; ++i) r.ReadInteger();
    } catch (const platform::EReadError&) {
        // A failed read leaves here as wiInvalidProperty, the same error the range test below
        // raises, so callers see one code for both.
        throw EDictionary(wiInvalidProperty);
    }
    // Values no setter would take: an index read with them would number or cut words otherwise
    // than the build did.
    if (s.IndexMode < imOrdinalIndex || s.IndexMode > imNone || s.MinWordLen < 1 || s.MinWordLen > 10 ||
        s.BitLimit < 2)
        throw EDictionary(wiInvalidProperty);
    return s;
}

// Positions are 0-based indexes into the table's fields, negative for a missing column. The
// table's handle is used at once, so it must be open, and wordPos must be a real position: its
// size is read without the test the optional columns get.
TWordsAppender::TWordsAppender(engine::TStrataTable& table, std::int32_t wordPos, std::int32_t wordCountPos,
                               std::int32_t blobSizePos, std::int32_t blobDataPos, std::int32_t bytesDataPos,
                               std::int32_t likenessPos)
    : table_(table), run_(*table.Handle(), true) {
    auto numberOf = [&table](std::int32_t pos) { return pos >= 0 ? table.Fields()[pos]->FieldNo() : 0; };
    wordNo_ = numberOf(wordPos);
    countNo_ = numberOf(wordCountPos);
    sizeNo_ = numberOf(blobSizePos);
    blobNo_ = numberOf(blobDataPos);
    bytesNo_ = numberOf(bytesDataPos);
    likenessNo_ = numberOf(likenessPos);
    wordSize_ = static_cast<std::size_t>(table.Fields()[wordPos]->Size());
    if (bytesDataPos >= 0) bytesSize_ = static_cast<std::size_t>(table.Fields()[bytesDataPos]->Size());
    if (likenessPos >= 0) likenessSize_ = static_cast<std::size_t>(table.Fields()[likenessPos]->Size());
    engine::TDataFile& file = *table.Handle();
    record_.resize(file.GetRecordSize());
    // Room for the longest value handed over, with the string's closing zero.
    value_.resize(std::max({wordSize_, bytesSize_, likenessSize_, sizeof(std::int32_t)}) + 1);
    word_ = FilledField(wordNo_, false);
    count_ = FilledField(countNo_, false);
    size_ = FilledField(sizeNo_, false);
    // The blob column is filled even when its definition says it is not stored; the other columns
    // are then left out.
    blob_ = FilledField(blobNo_, true);
    bytes_ = FilledField(bytesNo_, false);
    likeness_ = FilledField(likenessNo_, false);
    context_ = file.ValueContext();
}

TWordsAppender::TFilledField TWordsAppender::FilledField(int fieldNo, bool force) const {
    TFilledField field;
    if (fieldNo <= 0) return field;
    // An invalid number raises here, as PutField would at the first word.
    field.Def = table_.Handle()->FieldDef(engine::kWorkingFieldDefs, fieldNo);
    field.Filled = force || !field.Def.NotStored();
    return field;
}

void TWordsAppender::Put(const TFilledField& field, const void* value) {
    if (field.Filled) engine::PutFieldValue(field.Def, record_.data(), value, context_);
}

void TWordsAppender::PutString(const TFilledField& field, std::string_view value, std::size_t size) {
    // As a string field's SetAsString hands it over: cut to the field's size, a zero after (the
    // field takes the text up to its first zero, so the bytes after that one are never read).
    const std::size_t length = std::min(value.size(), size);
    std::copy_n(value.data(), length, value_.data());
    // value_ has room for the longest column plus one, so the zero fits after a cut too: a
    // 25-character word in a column of 20 fills 0 to 19 and ends at 20.
    value_[length] = '\0';
    Put(field, value_.data());
}

void TWordsAppender::Append(std::string_view word, std::int32_t count, std::int32_t size, std::string_view list,
                            std::string_view likeness) {
    engine::TDataFile& file = *table_.Handle();
    // The buffer is reused, so it is initialised for each word; otherwise the previous word's blob
    // reference could stay in a record whose own blob is empty.
    file.InitRecord(record_.data());
    PutString(word_, word, wordSize_);
    Put(count_, &count);
    Put(size_, &size);
    std::string_view blob = list;
    if (bytesNo_ > 0) {
        // BytesData takes the list's first bytes, padded with zeros to its size.
        std::fill(value_.begin(), value_.end(), '\0');
        std::copy_n(list.data(), std::min(list.size(), bytesSize_), value_.data());
        Put(bytes_, value_.data());
        // With a bytes column of 100, a list of 250 bytes leaves 150 for the blob; a list of 60 is
        // padded with 40 zeros and leaves the blob empty.
        blob = list.substr(std::min(list.size(), bytesSize_));
    }
    if (likenessNo_ > 0) PutString(likeness_, likeness, likenessSize_);
    // An empty value stays an empty field; any other opens empty in the blob file, is written
    // whole and is saved by the insert, as a blob stream written whole would be.
    engine::TBlobFile* blobs = nullptr;
    std::int32_t handle = 0;
    if (!blob.empty()) {
        blobs = file.BlobFile() != nullptr ? file.BlobFile()->ValueFile() : nullptr;
        if (blobs == nullptr) engine::RaiseEngineError(engine::kErrInvalidBlobField, file.FileName());
        if (const std::uint16_t code = blobs->OpenBlob(0, static_cast<std::uint16_t>(blobNo_), handle, false))
            engine::RaiseEngineError(code, file.FileName());
    }
    try {
        if (blobs != nullptr) {
            if (const std::uint16_t code =
                    blobs->WriteBlob(handle, 0, static_cast<std::uint32_t>(blob.size()), blob.data()))
                engine::RaiseEngineError(code, file.FileName());
            // The record must carry the blob's handle before Insert runs; it goes in negated, so
            // handle 3 is put as -3.
            const std::int32_t negated = -handle;
            Put(blob_, &negated);
        }
        run_.Insert(record_.data());
    } catch (...) {
        // The result of this close is dropped so that the error already under way reaches the
        // caller; after a successful insert a failed close does raise.
        if (blobs != nullptr) blobs->CloseBlob(handle);
        throw;
    }
    if (blobs != nullptr) {
        if (const std::uint16_t code = blobs->CloseBlob(handle)) engine::RaiseEngineError(code, file.FileName());
    }
}

// Passes the number of coming inserts to each place Append writes through: the data file, the
// insert run and, where there is one, the blob value file.
void TWordsAppender::Expect(std::size_t count) {
    engine::TDataFile& file = *table_.Handle();
    file.ExpectInserts(count);
    run_.Expect(count);
    if (engine::TBlobFile* blobs = file.BlobFile() != nullptr ? file.BlobFile()->ValueFile() : nullptr)
        blobs->ExpectSavedValues(count);
}

void TWordsAppender::Finish() { run_.Finish(); }

bool TableExists(const engine::TStrataTable& table) { return platform::FileExists(table.TableFileName()); }

// The table is closed before its files and definitions are touched. The index choice is emptied
// along with the definitions, as it could otherwise name an index no longer defined.
void ResetTable(engine::TStrataTable& table, bool deleteFiles) {
    table.Close();
    if (deleteFiles && TableExists(table)) {
        try {
            table.DeleteTable();
        } catch (...) {
            // A table that cannot be deleted is recreated over, or its creation fails clearly.
        }
    }
    table.FieldDefs().Clear();
    table.IndexDefs().Clear();
    table.SetIndexName("");
    table.SetIndexFieldNames("");
}

// Unlike ResetTable, this leaves the files, the index definitions and the index choice as they
// are.
void ClearTableDefs(engine::TStrataTable& table) {
    table.Close();
    table.FieldDefs().Clear();
}

// Answers -1 for a null data set as well as for an unknown name; TWordsAppender's constructor
// takes a negative position as a missing column.
std::int32_t FieldNumber(const platform::TDataSet* dataSet, const std::string& name) {
    if (dataSet == nullptr) return -1;
    const platform::TField* field = dataSet->FindField(name);
    return field == nullptr ? -1 : dataSet->Fields().IndexOf(field);
}

std::int32_t GetRecNo(platform::TDataSet& dataSet) { return dataSet.RecNo(); }

void SetRecNo(platform::TDataSet& dataSet, std::int32_t n) { dataSet.SetRecNo(n); }

bool CurrentIndexUnique(engine::TStrataTable& table) {
    if (table.GetIndexFieldCount() < 1) return false;
    platform::TField* first = table.GetIndexField(0);
    if (first == nullptr) return false;
    // The definitions are updated before the search. Each counts by its first field: when the
    // current index starts with Code, one on "Name;Code" is passed over.
    table.IndexDefs().Update();
    for (int i = 0; i < table.IndexDefs().Count(); ++i) {
        const platform::TIndexDef* def = table.IndexDefs()[i];
        const std::vector<std::string> fields = platform::SplitFieldNames(def->Fields());
        if (fields.empty() || !platform::SameText(fields.front(), first->FieldName())) continue;
        if ((def->Options() & (platform::ixPrimary | platform::ixUnique)) != 0) return true;
    }
    return false;
}

bool AddRankField(platform::TFieldDefs& fieldDefs) {
    for (const char* name : {"Rank", "Ranking", "Score", "Scoring"}) {
        // The first free name wins: with Rank taken, Ranking is added. When all four exist,
        // nothing is added and the answer is false.
        if (fieldDefs.IndexOf(name) >= 0) continue;
        fieldDefs.Add(name, platform::ftInteger);
        return true;
    }
    return false;
}

}  // namespace search
