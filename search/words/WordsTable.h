#pragma once
// A family, not one class: the words table's names, its settings codec and its helpers, kept
// together because all of them follow the one record layout described here.
//
// The words table: one record per indexed word (the word folded to upper case, the number of
// records holding it and its packed bit list) and one Properties record carrying the settings
// the index was built with. This file holds the table's fixed names, the codec of the settings
// stream kept in the Properties record, and the small table helpers that the dictionaries and
// the search share.
//
// Fields, in this order: Word (string, the word field size), [WordSeg (integer; never created
// here, but accepted second)], WordCount (integer), BlobSize (integer: 24 + packed bytes; minus
// the stream size of a list kept unpacked; 0 for none), BlobData (blob: the packed list, or what
// BytesData did not take), then optionally BytesData (fixed bytes) and Likeness (string).
//
// The Properties record's Word is code 127 twice, "Properties", code 127 twice (cut to the
// Word field's size). Word keys compare as raw bytes, so it sorts after every ASCII word and
// before every word starting at byte 0x80; lookups treat it as not found and passes skip it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/values/FieldValue.h"

namespace engine {
class TStrataTable;
}
namespace platform {
class TDataSet;
class TFieldDefs;
}  // namespace platform

namespace search {

inline constexpr std::string_view kPropertiesKey = "\x7F\x7FProperties\x7F\x7F";
inline constexpr const char* kWordsTableName = "Textfield_index.DAT";

// The Properties key as a Word field of fieldSize characters holds it.
std::string PropertiesKey(int fieldSize);
// Whether word (as read from or looked up in a Word field of fieldSize) is the Properties key.
bool IsPropertiesKey(std::string_view word, int fieldSize);

// How the indexed records are numbered.
enum TIndexMode : std::int32_t { imOrdinalIndex = 0, imRecordNo = 1, imSeqNo = 2, imNone = 3 };

// The settings an index was built with, as the Properties record keeps them.
struct TDictionarySettings {
    std::vector<std::string> FieldNames;
    bool FileCompression = true;
    bool StrictChecking = true;
    std::string IndexFieldName;
    std::int32_t IndexMode = imOrdinalIndex;
    std::int32_t MinOrdIndex = 0;
    std::int32_t MinWordLen = 1;
    std::vector<std::string> OmitList;
    std::int32_t BitLimit = 2147483647;
    std::string WordDelims;  // caret notation

    bool operator==(const TDictionarySettings&) const = default;
};

// The settings stream, in the value encoding of platform/core/files/ValueStream.h:
//   141, 32 (integers, fixed) | FieldNames (list) | FileCompression, StrictChecking (Booleans) |
//   IndexFieldName (string) | IndexMode, MinOrdIndex, MinWordLen (integers) | OmitList (list) |
//   BitLimit (integer) | WordDelims (string) | "Reserved" five times | 0 five times.
std::vector<std::uint8_t> WriteSettingsStream(const TDictionarySettings& settings);
// Reads a settings stream. Any value of the wrong kind, an early end, and a value the
// dictionaries' setters refuse (IndexMode outside 0..3, MinWordLen outside 1..10, BitLimit
// below 2) raise EDictionary 30488 "Invalid property". Bytes after the last value are ignored.
TDictionarySettings ReadSettingsStream(const std::uint8_t* data, std::size_t size);

// ---- appending word records ----

// Appends word records to a words table open for writing, straight through its data file: the
// record, its keys and its blob value go through the same insert of the data file that a data
// set's Append and Post reach, without the data set's edit buffer, field objects and blob stream
// for every word (a build writes tens of thousands of words). Nothing of the data set sees the
// records until it moves again (First). A failed Append leaves nothing of its word, and no
// value open, behind (the insert's own guarantee); its error is raised. The words come in the
// order of their key into a table being filled: the index pages fill up as they come
// (TDataFile::TInsertRun's inKeyOrder).
class TWordsAppender {
public:
    // The positions of the fields in the table's data set; bytesDataPos and likenessPos -1 when
    // the table has no such field. The table has no WordSeg field.
    TWordsAppender(engine::TStrataTable& table, std::int32_t wordPos, std::int32_t wordCountPos,
                   std::int32_t blobSizePos, std::int32_t blobDataPos, std::int32_t bytesDataPos,
                   std::int32_t likenessPos);
    TWordsAppender(const TWordsAppender&) = delete;
    TWordsAppender& operator=(const TWordsAppender&) = delete;

    // One word: Word, WordCount, BlobSize as given; BytesData (when the table has it) the first
    // bytes of list padded with zeros to its size; BlobData the rest of list; Likeness as given.
    void Append(std::string_view word, std::int32_t count, std::int32_t size, std::string_view list,
                std::string_view likeness);
    // About count words are to be appended inside the transaction now open: room for their
    // records is made at once (a hint; nothing is written).
    void Expect(std::size_t count);
    // Ends the change the words appended so far make together inside the transaction (it is
    // also ended when the appender goes). REQUIRES before the transaction is committed or
    // rolled back.
    void Finish();

private:
    // A field the appender fills, its definition taken once: a word's six values go in as
    // PutField puts them, without finding the definition and its context for each.
    struct TFilledField {
        engine::TFieldDef Def;
        bool Filled = false;  // the table has the field, and it is stored (or forced)
    };
    TFilledField FilledField(int fieldNo, bool force) const;
    void Put(const TFilledField& field, const void* value);
    void PutString(const TFilledField& field, std::string_view value, std::size_t size);

    engine::TStrataTable& table_;
    int wordNo_, countNo_, sizeNo_, blobNo_, bytesNo_, likenessNo_;  // field numbers; 0 for none
    TFilledField word_, count_, size_, blob_, bytes_, likeness_;
    engine::TFieldValueContext context_;
    std::size_t wordSize_ = 0, bytesSize_ = 0, likenessSize_ = 0;
    std::vector<std::uint8_t> record_;
    std::vector<char> value_;
    // Inside a transaction the words go in as one change of the table, not one each.
    engine::TDataFile::TInsertRun run_;
};

// ---- table helpers ----

// Whether the table's data file (its folder + table name) exists.
bool TableExists(const engine::TStrataTable& table);
// Closes the table; with deleteFiles, deletes its files when its data file exists (errors
// ignored); clears its field and index definitions and its index choice.
void ResetTable(engine::TStrataTable& table, bool deleteFiles);
// Closes the table and clears its field definitions.
void ClearTableDefs(engine::TStrataTable& table);
// The field's position in the data set; -1 without data set or field.
std::int32_t FieldNumber(const platform::TDataSet* dataSet, const std::string& name);
std::int32_t GetRecNo(platform::TDataSet& dataSet);
void SetRecNo(platform::TDataSet& dataSet, std::int32_t n);
// Whether the current index has a field and the index over its first field is primary or unique.
bool CurrentIndexUnique(engine::TStrataTable& table);
// Adds an integer field "Rank", else "Ranking", else "Score", else "Scoring" (the first name not
// yet defined); false when all four exist.
bool AddRankField(platform::TFieldDefs& fieldDefs);

}  // namespace search
