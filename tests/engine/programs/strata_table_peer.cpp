// A second process for the table component's cross-process tests: it holds one TStrataTable and,
// on commands, opens, edits, posts, cancels and locks it as another program sharing the table
// would, reporting the data set's state, so a test sees the component's behaviour from both
// sides of a table shared between processes. Fields are named by the test's table.
//
// Commands, one per line on standard input:
//   open shared|exclusive <path without extension>    close
//   retries <count> <wait ms>    (LockRetryCount and LockWaitTime, now and for later opens)
//   headerretries <count>        (retries of the header lock before 0x2809)
//   find <value>                 (FindKey on the current index: "ok 1" or "ok 0")
//   first   next   prior   refresh
//   edit   post   cancel   append   delete      (the data set's Edit, Post, Cancel, ...)
//   begin   commit   rollback    (a transaction of the table's database)
//   beginunit   commitunit       (a transaction of the table alone that is not durable)
//   sleep <ms>                   (answers after that time: lets a test queue a later command)
//   set <field> <text>           get <field>   (the field's value as text)
//   state                        (inactive, browse, edit, insert, setkey, ... )
//   recno                        count
//   lockheader   unlockheader    (the header lock of the table's data file, held until asked)
//   lockfiles    unlockfiles     (the index and blob write locks, as a change holds them while it
//                                 writes its files; held until asked)
//   held                         (byte-range locks the table's data file holds; 0 while closed)
//   killat <k>                   (ends the process with SIGKILL just before its k-th file write
//                                 from now on, in the middle of whatever change is running)
//   killafter <k>                (the same just after its k-th write)
//   killatsync <k>, killaftersync <k> (the same just before or after its k-th flush to the disk)
//   powerloss <kill command> <k> <log> (as the kill command, recording every write and flush in
//                                 log for a simulated power loss: platform::DiscardUnsyncedWrites)
// Answers as every peer does (tests/engine/support/PeerCommands.h): "ok" with the values asked
// for, "err <engine code in decimal>", or "fail <message>" for a data-set error.

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/datafile/DataFile.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataTable.h"
#include "engine/dataset/TableTransaction.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "platform/core/files/WinFile.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "tests/engine/support/PeerCommands.cpp"

namespace {

const char* StateName(platform::TDataSetState state) {
    switch (state) {
        case platform::dsInactive: return "inactive";
        case platform::dsBrowse: return "browse";
        case platform::dsEdit: return "edit";
        case platform::dsInsert: return "insert";
        case platform::dsSetKey: return "setkey";
        case platform::dsCalcFields: return "calcfields";
        case platform::dsFilter: return "filter";
        case platform::dsNewValue: return "newvalue";
        case platform::dsOldValue: return "oldvalue";
    }
    return "unknown";
}

// The table's open data file; a closed table answers with the framework's error.
engine::TDataFile& DataFileOf(engine::TStrataTable& table) {
    table.CheckActive();
    return *table.Handle();
}

}  // namespace

// Faults that end the process with SIGKILL at step ("killat" before the k-th write, "killafter"
// after it, "killatsync" and "killaftersync" before and after the k-th flush).
static platform::TFileFaults KillFaults(const std::string& step, std::uint64_t at) {
    platform::TFileFaults faults;
    if (step == "killat") faults.BeforeWrite = [at](std::uint64_t number) {
        if (number == at) std::raise(SIGKILL);
    };
    if (step == "killafter") faults.AfterWrite = [at](std::uint64_t number) {
        if (number == at) std::raise(SIGKILL);
    };
    if (step == "killatsync" || step == "killaftersync") {
        const bool after = step == "killaftersync";
        faults.AroundFlush = [at, after](std::uint64_t number, bool done) {
            if (number == at && done == after) std::raise(SIGKILL);
        };
    }
    return faults;
}

int main() {
    engine::StartEngineSession();
    std::unique_ptr<engine::TStrataTable> table;
    std::uint8_t retries = 15;
    std::uint16_t wait = 100;
    auto component = [&]() -> engine::TStrataTable& {
        if (!table) table = std::make_unique<engine::TStrataTable>();
        return *table;
    };

    enginetest::TPeerCommands commands;
    commands["open"] = [&](std::istream& in, std::ostream&) {
        std::string mode;
        in >> mode;
        const std::string path = enginetest::RestOfLine(in);
        const auto slash = path.find_last_of('/');
        table.reset();
        engine::TStrataTable& t = component();
        t.SetDatabaseName(slash == std::string::npos ? std::string() : path.substr(0, slash));
        t.SetTableName(slash == std::string::npos ? path : path.substr(slash + 1));
        t.SetExclusive(mode == "exclusive");
        t.SetLockRetryCount(retries);
        t.SetLockWaitTime(wait);
        t.Open();
    };
    commands["close"] = [&](std::istream&, std::ostream&) {
        if (table) table->Close();
    };
    commands["retries"] = [&](std::istream& in, std::ostream&) {
        unsigned count = 0;
        in >> count >> wait;
        retries = static_cast<std::uint8_t>(count);
        if (table) {
            table->SetLockRetryCount(retries);
            table->SetLockWaitTime(wait);
        }
    };
    commands["headerretries"] = [](std::istream& in, std::ostream&) {
        std::uint32_t count = 0;
        in >> count;
        engine::SetHeaderLockRetries(count);
    };
    commands["find"] = [&](std::istream& in, std::ostream& answer) {
        const std::string value = enginetest::RestOfLine(in);
        answer << ' ' << (component().FindKey({platform::Variant(value)}) ? 1 : 0);
    };
    commands["first"] = [&](std::istream&, std::ostream&) { component().First(); };
    commands["next"] = [&](std::istream&, std::ostream&) { component().Next(); };
    commands["prior"] = [&](std::istream&, std::ostream&) { component().Prior(); };
    commands["refresh"] = [&](std::istream&, std::ostream&) { component().Refresh(); };
    commands["edit"] = [&](std::istream&, std::ostream&) { component().Edit(); };
    commands["post"] = [&](std::istream&, std::ostream&) { component().Post(); };
    commands["cancel"] = [&](std::istream&, std::ostream&) { component().Cancel(); };
    commands["append"] = [&](std::istream&, std::ostream&) { component().Append(); };
    commands["delete"] = [&](std::istream&, std::ostream&) { component().Delete(); };
    commands["begin"] = [&](std::istream&, std::ostream&) {
        component().CheckActive();
        table->Database()->StartTransaction();
    };
    commands["commit"] = [&](std::istream&, std::ostream&) {
        component().CheckActive();
        table->Database()->Commit();
    };
    std::optional<engine::TTableTransaction> unit;
    commands["beginunit"] = [&](std::istream&, std::ostream&) { unit.emplace(component(), false); };
    commands["commitunit"] = [&](std::istream&, std::ostream&) {
        if (!unit) return;
        unit->Commit();
        unit.reset();
    };
    // "fill FIRST COUNT": records FIRST, FIRST + 1, ... (ID i, Name "Fill" and i in six digits,
    // Amount i, no Note) in one run of inserts in key order, as a build fills its new table.
    commands["fill"] = [&](std::istream& in, std::ostream&) {
        std::int32_t first = 0, count = 0;
        in >> first >> count;
        engine::TDataFile& file = DataFileOf(component());
        const int idNo = component().FieldByName("ID")->FieldNo();
        const int nameNo = component().FieldByName("Name")->FieldNo();
        const int amountNo = component().FieldByName("Amount")->FieldNo();
        std::vector<std::uint8_t> record(file.GetRecordSize());
        engine::TDataFile::TInsertRun run(file, true);
        for (std::int32_t id = first; id < first + count; ++id) {
            file.InitRecord(record.data());
            char name[21] = {};
            std::snprintf(name, sizeof name, "Fill%06d", id);
            file.PutField(engine::kWorkingFieldDefs, idNo, record.data(), &id);
            file.PutField(engine::kWorkingFieldDefs, nameNo, record.data(), name);
            file.PutField(engine::kWorkingFieldDefs, amountNo, record.data(), &id);
            run.Insert(record.data());
        }
        run.Finish();
    };
    commands["rollback"] = [&](std::istream&, std::ostream&) {
        component().CheckActive();
        table->Database()->Rollback();
    };
    commands["sleep"] = [](std::istream& in, std::ostream&) {
        int ms = 0;
        in >> ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    commands["set"] = [&](std::istream& in, std::ostream&) {
        std::string field;
        in >> field;
        component().FieldByName(field)->SetAsString(enginetest::RestOfLine(in));
    };
    commands["get"] = [&](std::istream& in, std::ostream& answer) {
        std::string field;
        in >> field;
        answer << ' ' << component().FieldByName(field)->AsString();
    };
    commands["state"] = [&](std::istream&, std::ostream& answer) {
        answer << ' ' << StateName(table ? table->State() : platform::dsInactive);
    };
    commands["recno"] = [&](std::istream&, std::ostream& answer) { answer << ' ' << component().RecNo(); };
    commands["count"] = [&](std::istream&, std::ostream& answer) { answer << ' ' << component().RecordCount(); };
    commands["lockheader"] = [&](std::istream&, std::ostream&) { DataFileOf(component()).LockHeader(); };
    commands["unlockheader"] = [&](std::istream&, std::ostream&) { DataFileOf(component()).UnlockHeader(); };
    commands["lockfiles"] = [&](std::istream&, std::ostream&) {
        engine::TDataFile& file = DataFileOf(component());
        file.IndexFile()->LockIndexFile();
        if (file.BlobFile() != nullptr) file.BlobFile()->LockBlobFile();
    };
    commands["unlockfiles"] = [&](std::istream&, std::ostream&) {
        engine::TDataFile& file = DataFileOf(component());
        if (file.BlobFile() != nullptr) file.BlobFile()->UnlockBlobFile();
        file.IndexFile()->UnlockIndexFile();
    };
    commands["held"] = [&](std::istream&, std::ostream& answer) {
        const engine::TDataFile* file = table ? table->Handle() : nullptr;
        answer << ' ' << (file != nullptr ? file->DiskFile().HeldLocks().size() : std::size_t{0});
    };
    for (const char* step : {"killat", "killafter", "killatsync", "killaftersync"}) {
        commands[step] = [step](std::istream& in, std::ostream&) {
            std::uint64_t at = 0;
            in >> at;
            platform::SetFileFaults(KillFaults(step, at));
        };
    }
    commands["powerloss"] = [](std::istream& in, std::ostream&) {
        std::string step, log;
        std::uint64_t at = 0;
        in >> step >> at >> log;
        platform::TFileFaults faults = KillFaults(step, at);
        faults.UnsyncedLog = log;
        platform::SetFileFaults(std::move(faults));
    };
    return enginetest::RunPeerCommands(commands);
}
