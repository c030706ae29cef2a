// A second process for the cursor and transaction tests: it opens a table of two fields (1 ID,
// a 32-bit integer with the primary index; 2 Name, a string with the secondary index "ByName")
// and, on commands, moves, searches and changes it as a program sharing the table would.
//
// Commands, one per line on standard input:
//   open shared|exclusive <path without extension>    close   quit
//   headerretries <count>       (retries of the header lock before 0x2809)
//   begin   commit   rollback   (a transaction of this process)
//   insert <id> <name>          setname <id> <name>    delete <id>
//   findid <id>                 (answers "ok 1 <name>" or "ok 0")
//   findname <name>             (under "ByName"; answers "ok 1 <id>" or "ok 0")
//   list                        (IDs in primary order: "ok 1,2,3", "ok" when empty)
//   count                       lockheader   unlockheader   held
// Answers as every peer does (tests/engine/support/PeerCommands.h): "ok" with the values asked
// for, or "err <engine code in decimal>".

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "tests/engine/support/PeerCommands.cpp"

namespace {

std::vector<std::uint8_t> Record(engine::TDataFile& file, std::int32_t id, const std::string& name) {
    std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
    file.InitRecord(record.data());
    file.PutField(engine::kWorkingFieldDefs, 1, record.data(), &id);
    std::vector<char> text(256, 0);
    name.copy(text.data(), 255);
    file.PutField(engine::kWorkingFieldDefs, 2, record.data(), text.data());
    return record;
}

std::int32_t IdOf(engine::TDataFile& file, const std::uint8_t* record) {
    std::int32_t id = 0;
    file.GetField(engine::kWorkingFieldDefs, 1, record, &id);
    return id;
}

std::string NameOf(engine::TDataFile& file, const std::uint8_t* record) {
    std::vector<char> text(file.GetRecordSize() + 1, 0);
    file.GetField(engine::kWorkingFieldDefs, 2, record, text.data());
    return text.data();
}

// Goes to the record with id under the primary index; false when there is none.
bool FindId(engine::TDataFile& file, std::int32_t id, std::vector<std::uint8_t>& found) {
    file.SetCurrentIndex(0);
    const std::vector<std::uint8_t> key = Record(file, id, "");
    found.assign(file.GetRecordSize(), 0);
    return file.FindKey(key.data(), false, 0, 0, false, found.data());
}

}  // namespace

int main() {
    engine::StartEngineSession();
    auto file = std::make_unique<engine::TDataFile>();
    engine::TDataFile& f = *file;
    enginetest::TPeerCommands commands;
    commands["open"] = [&f](std::istream& in, std::ostream&) {
        std::string mode;
        in >> mode;
        const std::string path = enginetest::RestOfLine(in);
        f.Close();
        f.SetExclusive(mode == "exclusive");
        f.SetFileName(path);
        f.Open();
    };
    commands["headerretries"] = [](std::istream& in, std::ostream&) {
        std::uint32_t count = 0;
        in >> count;
        engine::SetHeaderLockRetries(count);
    };
    commands["begin"] = [&f](std::istream&, std::ostream&) { f.StartTransaction(); };
    commands["commit"] = [&f](std::istream&, std::ostream&) { f.Commit(); };
    commands["rollback"] = [&f](std::istream&, std::ostream&) { f.Rollback(); };
    commands["insert"] = [&f](std::istream& in, std::ostream&) {
        std::int32_t id = 0;
        std::string name;
        in >> id >> name;
        std::vector<std::uint8_t> record = Record(f, id, name);
        f.InsertRecord(record.data());
    };
    commands["setname"] = [&f](std::istream& in, std::ostream&) {
        std::int32_t id = 0;
        std::string name;
        in >> id >> name;
        std::vector<std::uint8_t> record;
        if (!FindId(f, id, record)) throw engine::EStrataEngineError(engine::kErrRecordNotFound);
        f.GetCurrentRecord(record.data(), true);
        std::vector<char> text(256, 0);
        name.copy(text.data(), 255);
        f.PutField(engine::kWorkingFieldDefs, 2, record.data(), text.data());
        f.ModifyRecord(record.data(), true);
    };
    commands["delete"] = [&f](std::istream& in, std::ostream&) {
        std::int32_t id = 0;
        in >> id;
        std::vector<std::uint8_t> record;
        if (!FindId(f, id, record)) throw engine::EStrataEngineError(engine::kErrRecordNotFound);
        f.DeleteRecord();
    };
    commands["findid"] = [&f](std::istream& in, std::ostream& answer) {
        std::int32_t id = 0;
        in >> id;
        std::vector<std::uint8_t> record;
        if (FindId(f, id, record))
            answer << " 1 " << NameOf(f, record.data());
        else
            answer << " 0";
    };
    commands["findname"] = [&f](std::istream& in, std::ostream& answer) {
        std::string name;
        in >> name;
        f.SetCurrentIndexByName("ByName");
        const std::vector<std::uint8_t> key = Record(f, 0, name);
        std::vector<std::uint8_t> record(f.GetRecordSize(), 0);
        // The whole name, as a partial search over the first key field (the index's keys end
        // with the record ID).
        if (f.FindKey(key.data(), false, 1, 0, false, record.data()))
            answer << " 1 " << IdOf(f, record.data());
        else
            answer << " 0";
    };
    commands["list"] = [&f](std::istream&, std::ostream& answer) {
        f.SetCurrentIndex(0);
        f.First();
        std::vector<std::uint8_t> record(f.GetRecordSize(), 0);
        std::string ids;
        while (f.GetNextRecord(record.data()) == 0)
            ids += (ids.empty() ? "" : ",") + std::to_string(IdOf(f, record.data()));
        if (!ids.empty()) answer << ' ' << ids;
    };
    commands["count"] = [&f](std::istream&, std::ostream& answer) {
        f.First();
        answer << ' ' << f.GetRecordCount();
    };
    commands["lockheader"] = [&f](std::istream&, std::ostream&) { f.LockHeader(); };
    commands["unlockheader"] = [&f](std::istream&, std::ostream&) { f.UnlockHeader(); };
    commands["held"] = [&f](std::istream&, std::ostream& answer) { answer << ' ' << f.DiskFile().HeldLocks().size(); };
    commands["close"] = [&f](std::istream&, std::ostream&) { f.Close(); };
    return enginetest::RunPeerCommands(commands);
}
