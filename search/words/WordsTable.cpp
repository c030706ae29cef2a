#include "search/words/WordsTable.h"

#include <algorithm>

#include "engine/dataset/StrataTable.h"
#include "platform/core/FileSystem.h"
#include "platform/core/ValueStream.h"
#include "platform/db/FieldDefs.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {
constexpr std::int32_t kStreamMagic1 = 141;
constexpr std::int32_t kStreamMagic2 = 32;
constexpr int kReservedCount = 5;
constexpr const char* kReserved = "Reserved";
}  // namespace

std::string PropertiesKey(int fieldSize) {
    const std::size_t n = fieldSize < 0 ? 0 : static_cast<std::size_t>(fieldSize);
    return std::string(kPropertiesKey.substr(0, std::min(n, kPropertiesKey.size())));
}

bool IsPropertiesKey(std::string_view word, int fieldSize) {
    const std::string key = PropertiesKey(fieldSize);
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
        throw EDictionary(wiInvalidProperty);
    }
    // Values no setter would take: an index read with them would number or cut words otherwise
    // than the build did.
    if (s.IndexMode < imOrdinalIndex || s.IndexMode > imNone || s.MinWordLen < 1 || s.MinWordLen > 10 ||
        s.BitLimit < 2)
        throw EDictionary(wiInvalidProperty);
    return s;
}

bool TableExists(const engine::TStrataTable& table) { return platform::FileExists(table.TableFileName()); }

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

void ClearTableDefs(engine::TStrataTable& table) {
    table.Close();
    table.FieldDefs().Clear();
}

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
        if (fieldDefs.IndexOf(name) >= 0) continue;
        fieldDefs.Add(name, platform::ftInteger);
        return true;
    }
    return false;
}

}  // namespace search
