// A second process for the locking tests: it opens a table through TDataFile and, on commands,
// locks and changes it the way the table operations do, so a test sees what another program
// sharing the table would do.
//
// Commands, one per line on standard input:
//   password <text>                    open shared|exclusive|readonly <path without extension>
//   retries <count>                    (LockRetryCount of record and table locks)
//   lockrecord <n>   unlockrecord <n>  locktable   unlocktable   lockheader   unlockheader
//   append           (inserts a record whose first field is 0; answers "ok <number> <id>")
//   increment <n> <times>              (adds 1 to record n's first field, one change each time)
//   set <n> <value>  get <n>           slots   held   close   quit
// Every answer is one line: "ok" with the values asked for, or "err <engine code in decimal>".
// The program announces "ready" when it starts. The first field is a 32-bit integer.

#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/EngineError.h"
#include "engine/files/FileSession.h"

namespace {

std::int32_t ValueOf(engine::TDataFile& file, std::uint32_t recordNo) {
    engine::TReadBracket bracket(file);
    engine::TRecord* record = file.GetRecord(recordNo);
    std::int32_t value = 0;
    file.GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), &value);
    file.ReleaseRecord(record);
    return value;
}

// One update of record recordNo, as an edit and post would do it.
void Change(engine::TDataFile& file, std::uint32_t recordNo, std::int32_t delta, bool add) {
    engine::TChangeBracket bracket(file, engine::TChangeKind::Update);
    engine::TRecord* record = file.GetRecord(recordNo);
    std::int32_t value = 0;
    file.GetField(engine::kStoredFieldDefs, 1, record->GetBuffer(), &value);
    value = add ? value + delta : delta;
    file.PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), &value);
    record->SetModified(true);
    file.ReleaseRecord(record);
    bracket.Commit();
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
            if (command == "password") {
                std::string text;
                in >> text;
                engine::GetEngineSession().AddPassword(text);
            } else if (command == "open") {
                std::string mode;
                std::string path;
                in >> mode;
                std::getline(in >> std::ws, path);
                file->Close();
                file->SetExclusive(mode == "exclusive");
                file->SetReadOnly(mode == "readonly");
                file->SetFileName(path);
                file->Open();
            } else if (command == "retries") {
                unsigned count = 0;
                in >> count;
                file->SetLockRetryCount(static_cast<std::uint8_t>(count));
            } else if (command == "lockrecord" || command == "unlockrecord") {
                std::uint32_t n = 0;
                in >> n;
                if (command == "lockrecord") {
                    file->LockRecord(n);
                } else {
                    file->UnlockRecord(n);
                }
            } else if (command == "locktable") {
                file->LockTable();
            } else if (command == "unlocktable") {
                file->UnlockTable();
            } else if (command == "lockheader") {
                file->LockHeader();
            } else if (command == "unlockheader") {
                file->UnlockHeader();
            } else if (command == "append") {
                engine::TChangeBracket bracket(*file, engine::TChangeKind::Insert);
                engine::TRecord* record = file->AllocRecord();
                record->Clear(true);
                std::int32_t zero = 0;
                file->PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), &zero);
                record->SetModified(true);
                answer << ' ' << record->RecordNo() << ' ' << record->GetRecordID();
                file->ReleaseRecord(record);
                bracket.Commit();
            } else if (command == "increment" || command == "set") {
                std::uint32_t n = 0;
                std::int32_t amount = 0;
                in >> n >> amount;
                if (command == "set") {
                    Change(*file, n, amount, false);
                } else {
                    for (std::int32_t i = 0; i < amount; ++i) Change(*file, n, 1, true);
                }
            } else if (command == "get") {
                std::uint32_t n = 0;
                in >> n;
                answer << ' ' << ValueOf(*file, n);
            } else if (command == "slots") {
                engine::TReadBracket bracket(*file);
                answer << ' ' << file->GetSlotCount();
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
