// A second process that changes a table through the record changes of TDataFile, so tests see
// what another program sharing the table does. The table has the record-change tests' layout:
// field 1 a string of 20 (the primary key), field 2 a 32-bit integer.
//
// Commands, one per line on standard input:
//   open <path without extension>
//   lockheader        (one attempt, no retries)   unlockheader
//   insert <name> <amount>       answers "ok <slot> <id>"
//   delete <slot>                rename <slot> <name>
//   find <name>                  answers "ok <slot>" (0 when the primary index has no such key)
//   slots                        quit
// Answers as every peer does (tests/engine/support/PeerCommands.h): "ok" with the values asked
// for, or "err <engine code in decimal>".

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "tests/engine/support/PeerCommands.cpp"

namespace {

std::vector<std::uint8_t> NewRecord(engine::TDataFile& file, const std::string& name,
                                    std::int32_t amount) {
    std::vector<std::uint8_t> record(file.GetRecordSize());
    file.InitRecord(record.data());
    char text[21] = {};
    std::strncpy(text, name.c_str(), 20);
    file.PutField(engine::kWorkingFieldDefs, 1, record.data(), text);
    file.PutField(engine::kWorkingFieldDefs, 2, record.data(), &amount);
    return record;
}

void MakeCurrent(engine::TDataFile& file, std::uint32_t slot) {
    engine::TReadBracket bracket(file);
    file.SetCurrentRecord(file.GetRecord(slot));
}

// The slot whose primary key is name's, searched with the cursor's key search.
std::uint32_t Find(engine::TDataFile& file, const std::string& name) {
    std::vector<std::uint8_t> record = NewRecord(file, name, 0);
    file.SetCurrentIndex(0);
    if (!file.FindKey(record.data(), false, 0, 0, false, nullptr)) return 0;
    return file.CurrentRecord() != nullptr ? file.CurrentRecord()->RecordNo() : 0;
}

}  // namespace

int main() {
    engine::StartEngineSession();
    engine::SetHeaderLockRetries(0);
    auto file = std::make_unique<engine::TDataFile>();
    engine::TDataFile& f = *file;
    enginetest::TPeerCommands commands;
    commands["open"] = [&f](std::istream& in, std::ostream&) {
        const std::string path = enginetest::RestOfLine(in);
        f.Close();
        f.SetFileName(path);
        f.Open();
    };
    commands["lockheader"] = [&f](std::istream&, std::ostream&) { f.LockHeader(); };
    commands["unlockheader"] = [&f](std::istream&, std::ostream&) { f.UnlockHeader(); };
    commands["insert"] = [&f](std::istream& in, std::ostream& answer) {
        std::string name;
        std::int32_t amount = 0;
        in >> name >> amount;
        std::vector<std::uint8_t> record = NewRecord(f, name, amount);
        f.InsertRecord(record.data());
        answer << ' ' << f.CurrentRecord()->RecordNo() << ' ' << f.CurrentRecord()->GetRecordID();
    };
    commands["delete"] = [&f](std::istream& in, std::ostream&) {
        std::uint32_t slot = 0;
        in >> slot;
        MakeCurrent(f, slot);
        f.DeleteRecord();
    };
    commands["rename"] = [&f](std::istream& in, std::ostream&) {
        std::uint32_t slot = 0;
        std::string name;
        in >> slot >> name;
        MakeCurrent(f, slot);
        std::vector<std::uint8_t> record(f.CurrentRecord()->GetBuffer(),
                                         f.CurrentRecord()->GetBuffer() + f.GetRecordSize());
        char text[21] = {};
        std::strncpy(text, name.c_str(), 20);
        f.PutField(engine::kWorkingFieldDefs, 1, record.data(), text);
        f.ModifyRecord(record.data(), false);
    };
    commands["find"] = [&f](std::istream& in, std::ostream& answer) {
        std::string name;
        in >> name;
        answer << ' ' << Find(f, name);
    };
    commands["slots"] = [&f](std::istream&, std::ostream& answer) {
        engine::TReadBracket bracket(f);
        answer << ' ' << f.GetSlotCount();
    };
    return enginetest::RunPeerCommands(commands);
}
