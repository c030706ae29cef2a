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
// Answers as every peer does (tests/engine/support/PeerCommands.h): "ok" with the values asked
// for, or "err <engine code in decimal>". The first field is a 32-bit integer.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "tests/engine/support/PeerCommands.cpp"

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
    engine::TDataFile& f = *file;
    enginetest::TPeerCommands commands;
    commands["password"] = [](std::istream& in, std::ostream&) {
        std::string text;
        in >> text;
        engine::GetEngineSession().AddPassword(text);
    };
    commands["open"] = [&f](std::istream& in, std::ostream&) {
        std::string mode;
        in >> mode;
        const std::string path = enginetest::RestOfLine(in);
        f.Close();
        f.SetExclusive(mode == "exclusive");
        f.SetReadOnly(mode == "readonly");
        f.SetFileName(path);
        f.Open();
    };
    commands["retries"] = [&f](std::istream& in, std::ostream&) {
        unsigned count = 0;
        in >> count;
        f.SetLockRetryCount(static_cast<std::uint8_t>(count));
    };
    commands["lockrecord"] = [&f](std::istream& in, std::ostream&) {
        std::uint32_t n = 0;
        in >> n;
        f.LockRecord(n);
    };
    commands["unlockrecord"] = [&f](std::istream& in, std::ostream&) {
        std::uint32_t n = 0;
        in >> n;
        f.UnlockRecord(n);
    };
    commands["locktable"] = [&f](std::istream&, std::ostream&) { f.LockTable(); };
    commands["unlocktable"] = [&f](std::istream&, std::ostream&) { f.UnlockTable(); };
    commands["lockheader"] = [&f](std::istream&, std::ostream&) { f.LockHeader(); };
    commands["unlockheader"] = [&f](std::istream&, std::ostream&) { f.UnlockHeader(); };
    commands["append"] = [&f](std::istream&, std::ostream& answer) {
        engine::TChangeBracket bracket(f, engine::TChangeKind::Insert);
        engine::TRecord* record = f.AllocRecord();
        record->Clear(true);
        std::int32_t zero = 0;
        f.PutField(engine::kWorkingFieldDefs, 1, record->GetBuffer(), &zero);
        record->SetModified(true);
        answer << ' ' << record->RecordNo() << ' ' << record->GetRecordID();
        f.ReleaseRecord(record);
        bracket.Commit();
    };
    commands["set"] = [&f](std::istream& in, std::ostream&) {
        std::uint32_t n = 0;
        std::int32_t value = 0;
        in >> n >> value;
        Change(f, n, value, false);
    };
    commands["increment"] = [&f](std::istream& in, std::ostream&) {
        std::uint32_t n = 0;
        std::int32_t times = 0;
        in >> n >> times;
        for (std::int32_t i = 0; i < times; ++i) Change(f, n, 1, true);
    };
    commands["get"] = [&f](std::istream& in, std::ostream& answer) {
        std::uint32_t n = 0;
        in >> n;
        answer << ' ' << ValueOf(f, n);
    };
    commands["slots"] = [&f](std::istream&, std::ostream& answer) {
        engine::TReadBracket bracket(f);
        answer << ' ' << f.GetSlotCount();
    };
    commands["held"] = [&f](std::istream&, std::ostream& answer) { answer << ' ' << f.DiskFile().HeldLocks().size(); };
    commands["close"] = [&f](std::istream&, std::ostream&) { f.Close(); };
    return enginetest::RunPeerCommands(commands);
}
