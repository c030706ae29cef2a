// A second process that changes the records of a table while another process's cursor keeps
// filters and a range on it. The table has the record-set tests' layout: field 1 a string (the
// primary key), field 2 a 32-bit integer, field 3 a 16-bit integer, field 4 a string.
//
// Commands, one per line on standard input:
//   open <path without extension>      close
//   insert <name> <amount> <rank> <word>           answers "ok <slot>"
//   modify <slot> <name> <amount> <rank> <word>    (every field of the record replaced)
//   delete <slot>
//   quit
// A number given as "-" stores null; a word is given as hex digits of its bytes (it may hold
// any character of the code page), "-" for null. Answers as every peer does
// (tests/engine/support/PeerCommands.h): "ok" with the values asked for, or "err <engine code
// in decimal>".

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "tests/engine/support/PeerCommands.cpp"

namespace {

constexpr std::uint16_t kName = 1, kAmount = 2, kRank = 3, kWord = 4;

// The bytes of a hex text ("" for "-").
std::string FromHex(const std::string& hex) {
    std::string bytes;
    if (hex == "-") return bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

void PutText(engine::TDataFile& file, std::uint16_t field, std::uint8_t* record, const std::string& text,
             bool null) {
    std::vector<char> value(file.FieldDef(engine::kWorkingFieldDefs, field).PhysicalSize() + 1, '\0');
    std::memcpy(value.data(), text.data(), std::min(text.size(), value.size() - 1));
    file.PutField(engine::kWorkingFieldDefs, field, record, null ? nullptr : value.data());
}

// Reads "<name> <amount> <rank> <word>" from in into record.
void ReadValues(engine::TDataFile& file, std::istream& in, std::uint8_t* record) {
    std::string name, amount, rank, word;
    in >> name >> amount >> rank >> word;
    PutText(file, kName, record, name, false);
    const std::int32_t a = amount == "-" ? 0 : std::stoi(amount);
    file.PutField(engine::kWorkingFieldDefs, kAmount, record, amount == "-" ? nullptr : &a);
    const std::int16_t r = static_cast<std::int16_t>(rank == "-" ? 0 : std::stoi(rank));
    file.PutField(engine::kWorkingFieldDefs, kRank, record, rank == "-" ? nullptr : &r);
    PutText(file, kWord, record, FromHex(word), word == "-");
}

void MakeCurrent(engine::TDataFile& file, std::uint32_t slot) {
    engine::TReadBracket bracket(file);
    file.SetCurrentRecord(file.GetRecord(slot));
}

}  // namespace

int main() {
    engine::StartEngineSession();
    engine::TDataFile file;
    enginetest::TPeerCommands commands;
    commands["open"] = [&file](std::istream& in, std::ostream&) {
        const std::string path = enginetest::RestOfLine(in);
        file.Close();
        file.SetFileName(path);
        file.Open();
    };
    commands["close"] = [&file](std::istream&, std::ostream&) { file.Close(); };
    commands["insert"] = [&file](std::istream& in, std::ostream& answer) {
        std::vector<std::uint8_t> record(file.GetRecordSize());
        file.InitRecord(record.data());
        ReadValues(file, in, record.data());
        file.InsertRecord(record.data());
        answer << ' ' << file.CurrentRecord()->RecordNo();
    };
    commands["modify"] = [&file](std::istream& in, std::ostream&) {
        std::uint32_t slot = 0;
        in >> slot;
        MakeCurrent(file, slot);
        std::vector<std::uint8_t> record(file.CurrentRecord()->GetBuffer(),
                                         file.CurrentRecord()->GetBuffer() + file.GetRecordSize());
        ReadValues(file, in, record.data());
        file.ModifyRecord(record.data(), false);
    };
    commands["delete"] = [&file](std::istream& in, std::ostream&) {
        std::uint32_t slot = 0;
        in >> slot;
        MakeCurrent(file, slot);
        file.DeleteRecord();
    };
    return enginetest::RunPeerCommands(commands);
}
