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
#include "engine/datafile/LockBrackets.h"
#include "engine/files/EngineError.h"
#include "engine/files/FileSession.h"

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
                std::string path;
                std::getline(in >> std::ws, path);
                file->Close();
                file->SetFileName(path);
                file->Open();
            } else if (command == "lockheader") {
                file->LockHeader();
            } else if (command == "unlockheader") {
                file->UnlockHeader();
            } else if (command == "insert") {
                std::string name;
                std::int32_t amount = 0;
                in >> name >> amount;
                std::vector<std::uint8_t> record = NewRecord(*file, name, amount);
                file->InsertRecord(record.data());
                answer << ' ' << file->CurrentRecord()->RecordNo() << ' '
                       << file->CurrentRecord()->GetRecordID();
            } else if (command == "delete") {
                std::uint32_t slot = 0;
                in >> slot;
                MakeCurrent(*file, slot);
                file->DeleteRecord();
            } else if (command == "rename") {
                std::uint32_t slot = 0;
                std::string name;
                in >> slot >> name;
                MakeCurrent(*file, slot);
                std::vector<std::uint8_t> record(file->CurrentRecord()->GetBuffer(),
                                                 file->CurrentRecord()->GetBuffer() + file->GetRecordSize());
                char text[21] = {};
                std::strncpy(text, name.c_str(), 20);
                file->PutField(engine::kWorkingFieldDefs, 1, record.data(), text);
                file->ModifyRecord(record.data(), false);
            } else if (command == "find") {
                std::string name;
                in >> name;
                answer << ' ' << Find(*file, name);
            } else if (command == "slots") {
                engine::TReadBracket bracket(*file);
                answer << ' ' << file->GetSlotCount();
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
