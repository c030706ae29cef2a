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
// Every answer is one line: "ok" with the values asked for, or "err <engine code in decimal>".
// The program announces "ready" when it starts.

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/FileSession.h"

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
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::ostringstream answer;
        answer << "ok";
        try {
            if (command == "open") {
                std::string mode;
                std::string path;
                in >> mode;
                std::getline(in >> std::ws, path);
                file->Close();
                file->SetExclusive(mode == "exclusive");
                file->SetFileName(path);
                file->Open();
            } else if (command == "headerretries") {
                std::uint32_t count = 0;
                in >> count;
                engine::SetHeaderLockRetries(count);
            } else if (command == "begin") {
                file->StartTransaction();
            } else if (command == "commit") {
                file->Commit();
            } else if (command == "rollback") {
                file->Rollback();
            } else if (command == "insert") {
                std::int32_t id = 0;
                std::string name;
                in >> id >> name;
                std::vector<std::uint8_t> record = Record(*file, id, name);
                file->InsertRecord(record.data());
            } else if (command == "setname" || command == "delete") {
                std::int32_t id = 0;
                std::string name;
                in >> id >> name;
                std::vector<std::uint8_t> record;
                if (!FindId(*file, id, record)) {
                    answer.str("err " + std::to_string(engine::kErrRecordNotFound));
                } else if (command == "delete") {
                    file->DeleteRecord();
                } else {
                    file->GetCurrentRecord(record.data(), true);
                    std::vector<char> text(256, 0);
                    name.copy(text.data(), 255);
                    file->PutField(engine::kWorkingFieldDefs, 2, record.data(), text.data());
                    file->ModifyRecord(record.data(), true);
                }
            } else if (command == "findid") {
                std::int32_t id = 0;
                in >> id;
                std::vector<std::uint8_t> record;
                if (FindId(*file, id, record))
                    answer << " 1 " << NameOf(*file, record.data());
                else
                    answer << " 0";
            } else if (command == "findname") {
                std::string name;
                in >> name;
                file->SetCurrentIndexByName("ByName");
                const std::vector<std::uint8_t> key = Record(*file, 0, name);
                std::vector<std::uint8_t> record(file->GetRecordSize(), 0);
                // The whole name, as a partial search over the first key field (the index's
                // keys end with the record ID).
                if (file->FindKey(key.data(), false, 1, 0, false, record.data()))
                    answer << " 1 " << IdOf(*file, record.data());
                else
                    answer << " 0";
            } else if (command == "list") {
                file->SetCurrentIndex(0);
                file->First();
                std::vector<std::uint8_t> record(file->GetRecordSize(), 0);
                std::string ids;
                while (file->GetNextRecord(record.data()) == 0)
                    ids += (ids.empty() ? "" : ",") + std::to_string(IdOf(*file, record.data()));
                if (!ids.empty()) answer << ' ' << ids;
            } else if (command == "count") {
                file->First();
                answer << ' ' << file->GetRecordCount();
            } else if (command == "lockheader") {
                file->LockHeader();
            } else if (command == "unlockheader") {
                file->UnlockHeader();
            } else if (command == "held") {
                answer << ' ' << file->DiskFile().HeldLocks().size();
            } else if (command == "close") {
                file->Close();
            } else if (command == "quit") {
                return 0;
            } else {
                answer.str("unknown " + command);
            }
        } catch (const engine::EStrataEngineError& e) {
            answer.str("err " + std::to_string(e.Code()));
        }
        std::cout << answer.str() << std::endl;
    }
    return 0;
}
