#pragma once
// The shipped tables' definitions, read from the text files in data/schema/. One file holds
// several tables, each opened by a "table" line naming its path relative to the folder it is made
// in ("/" between folders); the lines after it, up to the next "table" line, describe it:
//
//   # comment (a line of its own)
//   table Journal/Chapter.DAT
//   version 3 1                       user major and minor version (default 1 0)
//   field SectionID smallint          fields in stored order, numbered from 1
//   field Member string 40
//   field MemberID autoinc
//   field Print smallint default 1    default text; "required" marks a required field
//   index primary SectionID ChapterID Index MemberID
//   index ndxMemberID unique MemberID "unique" and "ci" (case-insensitive) before the fields
//   row SectionID=2, ChapterID=1, Index=0, Member=Description, AlwaysShow=1
//
// Field types: string N (1 to 250), smallint, integer, word, autoinc, boolean, float, date, time,
// datetime, memo. No table has a locale (text keys in byte order; ci folds a-z only). A file
// breaking a rule raises EDataGenError with its file, line and rule.
//
// A small family: a table's definition (TTableSchema) with the field and index definitions it
// holds, and the functions that read the files and make the tables they define.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/datafile/TableDefinition.h"
#include "platform/db/base/DBTypes.h"

namespace engine {
class TStrataTable;
}

namespace datagen {

struct TFieldSchema {
    std::string Name;
    platform::TFieldType Type = platform::ftUnknown;
    std::uint16_t Size = 0;  // characters of a string field, else 0
    bool Required = false;
    bool HasDefault = false;
    std::string Default;     // Windows-1252, as the engine stores it
};

struct TIndexSchema {
    std::string Name;        // empty for the primary index
    bool Unique = false;     // the primary index is always unique
    bool CaseInsensitive = false;
    std::vector<std::string> Fields;
};

struct TTableSchema {
    std::string Path;        // relative to the folder the table is made in, e.g. "Journal/Journal.DAT"
    std::uint16_t MajorVersion = 1;
    std::uint16_t MinorVersion = 0;
    std::vector<TFieldSchema> Fields;
    std::vector<TIndexSchema> Indexes;  // primary first (it may have no fields: no primary index)
    // Rows the table ships with, each a list of (field name, value text) pairs in Windows-1252.
    std::vector<std::vector<std::pair<std::string, std::string>>> Rows;
    std::string SourceFile;  // where it was read, for messages
    int SourceLine = 0;

    // The field's position from 0; -1 when the table has no such field (names compared exactly).
    int FieldIndex(const std::string& name) const;
};

// Reads every table of a schema file, in the file's order.
std::vector<TTableSchema> ReadSchemaFile(const std::string& file);
// The table whose Path equals path ignoring letter case; EDataGenError when none does.
const TTableSchema& FindTable(const std::vector<TTableSchema>& tables, const std::string& path);

// The engine's definition of the table: stored field definitions with their default texts, the
// indexes, the user version; no locale, not scrambled, blob blocks of 512 bytes.
engine::TTableDefinition MakeDefinition(const TTableSchema& schema);
// Makes the table's files under folder (creating the folders of its path) and appends its rows.
// The files must not exist yet.
void MakeTable(const TTableSchema& schema, const std::string& folder);
// The table folder/Path opened exclusively through the table component (the engine must be
// started; MakeTable and the other calls of this library start it).
std::unique_ptr<engine::TStrataTable> OpenExclusive(const std::string& folder, const std::string& path);

}  // namespace datagen
