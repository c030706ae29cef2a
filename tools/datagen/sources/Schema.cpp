/*
 * Reads table descriptions from a text file and creates the tables on disk from them.
 * ReadSchemaFile takes the lines top down: a table line opens a table and the lines after it add
 * to that table, so a field must stand before the indexes and rows that name it. CheckTable runs
 * once a table is complete, at the next table line or the end of the file. MakeDefinition turns a
 * schema into the engine's form; MakeTable creates the file with it, then reopens it through
 * OpenExclusive to append the rows.
 */
#include "tools/datagen/sources/Schema.h"

#include <map>
#include <sstream>

#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/RestructureFieldDefs.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/sources/SourceText.h"

namespace datagen {

namespace {

std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool ParseNumber(const std::string& text, long& value) {
    // Digits only, so no sign; nine at most keep stol within even a 32-bit long. value is set only
    // on success.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::stol(text);
    return true;
}

const std::map<std::string, platform::TFieldType>& TypeNames() {
    static const std::map<std::string, platform::TFieldType> names = {
        {"string", platform::ftString},     {"smallint", platform::ftSmallint}, {"integer", platform::ftInteger},
        {"word", platform::ftWord},         {"autoinc", platform::ftAutoInc},   {"boolean", platform::ftBoolean},
        {"float", platform::ftFloat},       {"date", platform::ftDate},         {"time", platform::ftTime},
        {"datetime", platform::ftDateTime}, {"memo", platform::ftMemo}};
    return names;
}

// Reads "field NAME TYPE [SIZE] [required] [default TEXT]".
TFieldSchema ParseField(const std::vector<std::string>& words, const std::string& line, const std::string& file,
                        int number) {
    if (words.size() < 3) throw EDataGenError(file, number, "a field line needs a name and a type");
    TFieldSchema field;
    field.Name = words[1];
    const auto type = TypeNames().find(words[2]);
    if (type == TypeNames().end()) throw EDataGenError(file, number, "unknown field type \"" + words[2] + "\"");
    field.Type = type->second;
    std::size_t k = 3;
    // Only a string field takes a size; for the other types a number here is read as a setting and
    // refused as unknown.
    if (field.Type == platform::ftString) {
        long size = 0;
        if (k >= words.size() || !ParseNumber(words[k], size) || size < 1 || size > 250)
            throw EDataGenError(file, number, "a string field needs a size from 1 to 250");
        field.Size = static_cast<std::uint16_t>(size);
        ++k;
    }
    for (; k < words.size(); ++k) {
        if (words[k] == "required") {
            field.Required = true;
        } else if (words[k] == "default") {
            // The default is the rest of the line, as written.
            const std::size_t at = line.find(" default ");
            field.HasDefault = true;
            field.Default = platform::Trim(line.substr(at + 9));
            if (field.Default.empty()) throw EDataGenError(file, number, "a default needs a text");
            // The rest of the line belongs to the default, so "required" must stand before
            // "default", or it becomes part of the text.
            break;
        } else {
            throw EDataGenError(file, number, "unknown field setting \"" + words[k] + "\"");
        }
    }
    return field;
}

std::vector<std::pair<std::string, std::string>> ParseRow(const TTableSchema& table, const std::string& text,
                                                          const std::string& file, int number) {
    std::vector<std::pair<std::string, std::string>> row;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Only a comma followed by a blank ends a value: "Name=a,b, Size=3" gives Name "a,b" and
        // Size "3". A value can therefore not contain a comma and a blank itself.
        std::size_t end = text.find(", ", start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        // The first "=" splits, so a value may hold more of them; the name is trimmed, the value
        // kept as written. An empty row has no "=" and fails.
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) throw EDataGenError(file, number, "a row value needs the form Field=Value");
        const std::string name = platform::Trim(item.substr(0, eq));
        if (table.FieldIndex(name) < 0)
            throw EDataGenError(file, number, "the table has no field \"" + name + "\"");
        row.emplace_back(name, item.substr(eq + 1));
        start = end + 2;
    }
    return row;
}

// Reports the table line, as a missing part has no line of its own.
void CheckTable(const TTableSchema& table) {
    if (table.Fields.empty()) throw EDataGenError(table.SourceFile, table.SourceLine, "the table has no fields");
    if (table.Indexes.empty() || !table.Indexes[0].Name.empty())
        throw EDataGenError(table.SourceFile, table.SourceLine, "the table's first index line must be the primary index");
}

}  // namespace

int TTableSchema::FieldIndex(const std::string& name) const {
    // Compares the case exactly, unlike FindTable. The result counts from 0 and is -1 for an
    // unknown name; MakeDefinition adds 1 to it.
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name == name) return static_cast<int>(i);
    return -1;
}

std::vector<TTableSchema> ReadSchemaFile(const std::string& file) {
    const std::vector<std::string> lines = ReadSourceLines(file);
    std::vector<TTableSchema> tables;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const std::string line = platform::Trim(lines[i]);
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> words = SplitWords(line);
        const std::string& kind = words[0];
        if (kind == "table") {
            if (words.size() != 2) throw EDataGenError(file, number, "a table line names one path");
            // The new table line completes the table before it, which has to be checked before
            // push_back makes the new one tables.back().
            if (!tables.empty()) CheckTable(tables.back());
            TTableSchema table;
            table.Path = words[1];
            table.SourceFile = file;
            table.SourceLine = number;
            tables.push_back(std::move(table));
            continue;
        }
        if (tables.empty()) throw EDataGenError(file, number, "a \"table\" line must come first");
        // Valid for this pass only: a later push_back may move the tables.
        TTableSchema& table = tables.back();
        if (kind == "version") {
            long major = 0, minor = 0;
            if (words.size() != 3 || !ParseNumber(words[1], major) || !ParseNumber(words[2], minor) ||
                major > 65535 || minor > 65535)
                throw EDataGenError(file, number, "a version line gives the major and the minor version");
            table.MajorVersion = static_cast<std::uint16_t>(major);
            table.MinorVersion = static_cast<std::uint16_t>(minor);
        } else if (kind == "field") {
            TFieldSchema field = ParseField(words, line, file, number);
            if (table.FieldIndex(field.Name) >= 0)
                throw EDataGenError(file, number, "the field \"" + field.Name + "\" appears twice");
            table.Fields.push_back(std::move(field));
        } else if (kind == "index") {
            if (words.size() < 3) throw EDataGenError(file, number, "an index line needs a name and fields");
            TIndexSchema index;
            // The primary index is kept with an empty name, which CheckTable and MakeDefinition
            // test for.
            if (words[1] != "primary") index.Name = words[1];
            // The two must agree: the first index is the nameless one, and each later one has a
            // name. A second primary index throws, and so does a named one at the start.
            if (index.Name.empty() != table.Indexes.empty())
                throw EDataGenError(file, number, "the primary index comes first, and only once");
            for (std::size_t k = 2; k < words.size(); ++k) {
                // The flags may stand anywhere among the fields, so a field called unique or ci
                // cannot be indexed. The other words keep their order as the order of the fields
                // in the index.
                if (words[k] == "unique") index.Unique = true;
                else if (words[k] == "ci") index.CaseInsensitive = true;
                else if (table.FieldIndex(words[k]) < 0)
                    throw EDataGenError(file, number, "the index names no field of the table: \"" + words[k] + "\"");
                else index.Fields.push_back(words[k]);
            }
            table.Indexes.push_back(std::move(index));
        } else if (kind == "row") {
            // Drops the word "row" and passes on the text itself rather than words, because values
            // may contain blanks.
            table.Rows.push_back(ParseRow(table, platform::Trim(line.substr(3)), file, number));
        } else {
            throw EDataGenError(file, number, "unknown line \"" + kind + "\"");
        }
    }
    if (!tables.empty()) CheckTable(tables.back());
    return tables;
}

// Returns a reference into tables, so the vector must outlive its use and stay unchanged
// meanwhile. An unknown path throws.
const TTableSchema& FindTable(const std::vector<TTableSchema>& tables, const std::string& path) {
    for (const TTableSchema& t : tables)
        if (platform::UpperCase(t.Path) == platform::UpperCase(path)) return t;
    throw EDataGenError("no table \"" + path + "\" in the schema");
}

engine::TTableDefinition MakeDefinition(const TTableSchema& schema) {
    engine::TTableDefinition definition;
    definition.UserMajorVersion = schema.MajorVersion;
    definition.UserMinorVersion = schema.MinorVersion;
    for (std::size_t i = 0; i < schema.Fields.size(); ++i) {
        const TFieldSchema& f = schema.Fields[i];
        definition.Fields.push_back(engine::MakeStoredFieldDef(f.Name, f.Type, f.Size, f.Required, static_cast<int>(i + 1),
                                                               {}, {}, {}, f.HasDefault ? f.Default : std::string()));
    }
    for (const TIndexSchema& index : schema.Indexes) {
        engine::TIndexDef def;
        def.Name = index.Name;
        // The primary index is unique even when its line does not say so.
        def.Unique = index.Name.empty() || index.Unique;
        def.CaseInsensitive = index.CaseInsensitive;
        // Field numbers start at 1: an index on the third and the first field stores 3, then 1.
        // ReadSchemaFile has checked the names; an unknown one would give -1 and so the number 0.
        for (std::size_t k = 0; k < index.Fields.size(); ++k)
            def.FieldNumbers[k] = static_cast<std::uint16_t>(schema.FieldIndex(index.Fields[k]) + 1);
        definition.Indexes.push_back(def);
    }
    // Indexes are numbered from 0, the primary one: three index lines give 2, a primary index
    // alone gives 0.
    definition.LastIndexNumber = static_cast<int>(schema.Indexes.size()) - 1;
    return definition;
}

std::unique_ptr<engine::TStrataTable> OpenExclusive(const std::string& folder, const std::string& path) {
    engine::StartEngineSession();
    const std::string full = platform::JoinPath(folder, path);
    auto table = std::make_unique<engine::TStrataTable>();
    // path may have folders of its own, so the joined path is split again: its folder becomes the
    // database, its last part the table. All of this is set before Open.
    table->SetDatabaseName(platform::ExtractFileDir(full));
    table->SetTableName(platform::ExtractFileName(full));
    table->SetExclusive(true);
    table->Open();
    return table;
}

void MakeTable(const TTableSchema& schema, const std::string& folder) {
    engine::StartEngineSession();
    const std::string full = platform::JoinPath(folder, schema.Path);
    if (const platform::TFileStatus made = platform::CreateFolder(platform::ExtractFileDir(full)); made.Failed())
        throw EDataGenError(platform::Win1252ToUtf8(made.Message()));
    engine::TTableDefinition definition = MakeDefinition(schema);
    {
        // Lives in its own block so that it is destroyed before OpenExclusive opens the same file,
        // again for exclusive use.
        engine::TDataFile maker;
        maker.SetFileName(full);
        maker.SetExclusive(true);
        maker.CreateTable(definition);
    }
    if (schema.Rows.empty()) return;
    auto table = OpenExclusive(folder, schema.Path);
    // Values go in as text, in the order of the row line; fields that a row does not name are not
    // set here.
    for (const auto& row : schema.Rows) {
        table->Append();
        for (const auto& [name, value] : row) table->FieldByName(name)->SetAsString(value);
        table->Post();
    }
    table->Close();
}

}  // namespace datagen
