/*
 * Runs the journal's dream module against real tables in a temporary user folder, while fakes
 * stand in for the window, timer, mediators and password check. SetUp starts the engine, makes the
 * user and points the global Services() and UiHooks() at the fixture's members; TearDown undoes
 * this in dependency order. A test sets the fakes, calls Open(), which builds the module on first
 * use, then adds rows and compares the views or the recorded calls. The two mediators are not
 * installed by SetUp, so a test that needs one registers it itself.
 */
#pragma once
// What the journal module's tests share: a user's folder with the template tables, a running
// engine, and recording fakes of everything the module reaches through Services() and the
// mediators.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/JournalServices.h"
#include "journal/shared/Mediators.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/BlobField.h"
#include "platform/db/DataSource.h"
#include "tests/journal/support/UserTables.h"
#include "tests/support/TempFolder.h"

namespace journal_test {

// The main window as the module sees it: every call as a line.
class TFakeMainWindow : public journal::IMainWindowServices {
public:
    void EnterGuestMode() override { Calls.push_back("EnterGuestMode"); }
    void EnableDreamEditors(bool enable) override { DreamEditors = enable; }
    void EnableDiaryEditor(bool enable) override { DiaryEditor = enable; }
    void SetHelpPanelText(const std::string& text) override { HelpPanel = text; }
    void SetScalesPanelText(const std::string& text) override { ScalesPanel = text; }
    // The year box: shown from 3 years on, it selects the newest and applies it.
    void UpdateYearsBox() override {
        Calls.push_back("UpdateYearsBox");
        // Module is set only after the module's constructor has returned, so a call made during
        // construction is recorded and goes no further.
        if (Module == nullptr) return;
        const platform::TStrings& years = Module->GetYears();
        // With 2001, 2002 and 2003 the count is 3, so the box shows and the filter becomes 2003,
        // the last entry. With two entries the box is hidden and the module's filter stays as it
        // was.
        YearsBoxShown = years.Count() >= 3;
        if (YearsBoxShown) Module->SetYearFilter(platform::StrToInt(years.Strings(years.Count() - 1)));
    }
    std::string SearchText() override { return Search; }
    void CloseMainWindow() override { Calls.push_back("CloseMainWindow"); }

    journal::TDreamModule* Module = nullptr;
    std::vector<std::string> Calls;
    bool DreamEditors = false;
    bool DiaryEditor = false;
    bool YearsBoxShown = false;
    std::string HelpPanel, ScalesPanel, Search;
};

// A timer without a clock: time passes only when a test calls Fire(), so nothing here depends on
// real waiting.
class TFakeTimer : public journal::ITimer {
public:
    void SetInterval(std::uint32_t milliseconds) override { Interval = milliseconds; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override {
        // Counts each call that enables, even when the timer already runs, so a test can tell a
        // restart from a timer left alone.
        if (enabled) ++Enablings;
        enabled_ = enabled;
    }
    // What the message loop does when the interval ends.
    void Fire() {
        // A disabled timer or an empty handler makes this a no-op. The timer stays enabled
        // afterwards, so it repeats until SetEnabled(false).
        if (enabled_ && OnTimer) OnTimer();
    }
    std::uint32_t Interval = 0;
    int Enablings = 0;

private:
    bool enabled_ = false;
};

// The word-index mediator: its own table on the user's TextField.DAT; every hook recorded with
// the (JournalID, ChapterID) that table stood on.
class TFakeIndexMediator : public journal::IIndexMediator {
public:
    // Only names the table; Open() is a separate step, so a test can also present a mediator whose
    // table is not active.
    explicit TFakeIndexMediator(const std::string& journalFolder) {
        table_.SetDatabaseName(journalFolder);
        table_.SetTableName("TextField.DAT");
    }
    ~TFakeIndexMediator() override { table_.Close(); }
    void Open() { table_.Open(); }
    bool IsActive() override {
        Calls.push_back("IsActive");
        return table_.Active();
    }
    void RefreshTextTable() override {
        Calls.push_back("Refresh");
        table_.Refresh();
    }
    // The table stays owned by the mediator, so the pointer is good only as long as this object
    // lives.
    engine::TStrataTable* TextTable() override { return &table_; }
    void BeforeInsert() override { Hook("BeforeInsert"); }
    void BeforeEdit() override { Hook("BeforeEdit"); }
    void AfterPost() override { Hook("AfterPost"); }
    void BeforeDelete() override { Hook("BeforeDelete"); }
    void AfterDelete() override { Hook("AfterDelete"); }

    std::vector<std::string> Calls;
    std::vector<std::string> Hooks;  // "Name JournalID,ChapterID"

private:
    // Logs the hook twice: the bare name in Calls, for its order among IsActive and Refresh, and
    // the name with the row in Hooks. On JournalID 3, ChapterID 1, AfterPost gives "AfterPost
    // 3,1"; an empty table gives "AfterPost empty", as there is no row to read.
    void Hook(const std::string& name) {
        Calls.push_back(name);
        std::string at = table_.IsEmpty() ? "empty"
                                          : std::to_string(table_.FieldByName("JournalID")->AsInteger()) + "," +
                                                std::to_string(table_.FieldByName("ChapterID")->AsInteger());
        Hooks.push_back(name + " " + at);
    }
    engine::TStrataTable table_;
};

class TFakeSearchMediator : public journal::ISearchMediator {
public:
    const platform::TStrings& FoundWords() const override { return Words; }
    bool ResultsInMemory() const override { return InMemory; }
    bool Found(int journalType, std::int32_t journalId) const override {
        // Type 2 looks in the diary set; any other type falls to the dreams set.
        return (journalType == 2 ? DiaryFound : DreamsFound).count(journalId) != 0;
    }
    platform::TStringList Words;
    // A guest's mediator: its results, by journal type.
    bool InMemory = false;
    std::set<std::int32_t> DreamsFound, DiaryFound;
};

// The guest record: a fixed guest password standing for a stored database password.
class TFakePasswordChecker : public journal::IPasswordChecker {
public:
    std::optional<std::string> GuestDatabasePassword(const std::string& typed) override {
        ++Calls;
        // Damaged is tested before the password, so even the right guest password is refused, and
        // the message goes through the UiHooks() handler, which the fixture collects in Messages.
        if (Damaged) {
            journal::UiHooks().ShowMessage("Somebody may have been messing with the security!. Guests are denied access",
                                           true);
            return std::nullopt;
        }
        // An empty Guest means no guest is set up: without the first test, an empty typed password
        // would match it.
        if (!Guest.empty() && typed == Guest) return Stored;
        return std::nullopt;
    }
    std::string Guest, Stored;
    bool Damaged = false;
    int Calls = 0;
};

class JournalTest : public ::testing::Test {
protected:
    // The order matters: the private directory and the user's tables need the engine, and
    // Services() is reset before the fakes go in, so nothing set by an earlier test remains.
    void SetUp() override {
        { engine::TStrataEngine ending; }
        engine_ = std::make_unique<engine::TStrataEngine>();
        std::filesystem::create_directories(folder_.path + "private");
        engine::DefaultSession().SetPrivateDir(folder_.path + "private");
        user_ = MakeUser(folder_.path + "Users/", "Anna");
        journal::Services() = journal::TJournalServices{};
        journal::Services().MainWindow = &window_;
        journal::Services().PasswordChecker = &checker_;
        journal::Services().PasswordQuery = [this](const std::string& caption, const std::string& prompt,
                                                   std::string& value) {
            Queries.push_back(caption + "|" + prompt);
            // An unexpected query acts like Cancel instead of reading an empty list; Queries still
            // shows that it was asked.
            if (Answers.empty()) return false;
            // Copied, because the erase below destroys the element. With Answers {nullopt, "x"}
            // the first query returns false and leaves value untouched, and the second returns
            // true with "x".
            const std::optional<std::string> answer = Answers.front();
            Answers.erase(Answers.begin());
            if (!answer) return false;
            value = *answer;
            return true;
        };
        journal::UiHooks().ShowMessage = [this](const std::string& text, bool) { Messages.push_back(text); };
    }
    void TearDown() override {
        // The module goes first, while the services, mediators and engine it works with still
        // exist.
        module_.reset();
        journal::SetIndexMediator(nullptr);
        journal::SetSearchMediator(nullptr);
        journal::Services() = journal::TJournalServices{};
        journal::UiHooks().ShowMessage = nullptr;
        // The default session is shared by the whole process, so its handler and passwords would
        // otherwise carry over into the next test.
        engine::DefaultSession().OnPassword = nullptr;
        engine::DefaultSession().RemoveAllPasswords();
        engine_.reset();
        engine::EndEngineSession();
    }

    // A module for the user, not opened.
    journal::TDreamModule& Module() {
        // Built on first use, so a test can still change Services() or register mediators before
        // the constructor runs.
        if (!module_) {
            module_ = std::make_unique<journal::TDreamModule>(nullptr, user_.IniFile, &timer_);
            window_.Module = module_.get();
        }
        return *module_;
    }
    bool Open() { return Module().OpenTables(user_.Journal, user_.Labels, user_.Codes); }

    // Appends a dream through the module's dream view and stores its title, as the program does
    // after the properties dialog.
    std::int32_t AddDream(const std::string& title, platform::TDateTime date, int hidden = 0, int lucid = 0,
                          int incubated = 0, int psi = 0) {
        // Needs a successful Open() first, since Module() alone leaves the tables closed.
        engine::TStrataTable& t = Module().DreamTable();
        t.Append();
        t.FieldByName("Title")->SetAsString(title);
        t.FieldByName("Date")->SetAsDateTime(date);
        t.FieldByName("Hidden")->SetAsInteger(hidden);
        t.FieldByName("LucidRating")->SetAsInteger(lucid);
        t.FieldByName("IncubationRating")->SetAsInteger(incubated);
        t.FieldByName("PsiRating")->SetAsInteger(psi);
        t.Post();
        Module().StoreDreamTitle();
        // JournalID is not set above; it is read back from the row the view stands on once the
        // title is stored.
        return t.FieldByName("JournalID")->AsInteger();
    }
    std::int32_t AddDiary(const std::string& title, platform::TDateTime date, int hidden = 0) {
        engine::TStrataTable& t = Module().DiaryTable();
        t.Append();
        t.FieldByName("Title")->SetAsString(title);
        t.FieldByName("Date")->SetAsDateTime(date);
        t.FieldByName("Hidden")->SetAsInteger(hidden);
        t.Post();
        Module().StoreDiaryTitle();
        return t.FieldByName("JournalID")->AsInteger();
    }

    // The titles of a view from first to last, and whether any visible row is hidden.
    static std::vector<std::string> Titles(engine::TStrataTable& table) {
        std::vector<std::string> titles;
        // Walks the caller's own table, so its cursor is left at the end, not on the row where it
        // stood before.
        table.First();
        while (!table.Eof()) {
            titles.push_back(table.FieldByName("Title")->AsString());
            table.Next();
        }
        return titles;
    }
    // Stops on the first hidden row and leaves the cursor there; an empty view answers false.
    static bool ShowsHidden(engine::TStrataTable& table) {
        table.First();
        for (; !table.Eof(); table.Next())
            if (table.FieldByName("Hidden")->AsInteger() != 0) return true;
        return false;
    }

    // Members are destroyed in reverse order, so the folder outlasts the engine and the module,
    // and the module goes before the timer whose address it was given.
    testsupport::TTempFolder folder_{"journal"};
    std::unique_ptr<engine::TStrataEngine> engine_;
    TUserFolder user_;
    TFakeMainWindow window_;
    TFakeTimer timer_;
    TFakePasswordChecker checker_;
    std::unique_ptr<journal::TDreamModule> module_;
    std::vector<std::optional<std::string>> Answers;  // the query's answers in turn; nullopt: Cancel
    std::vector<std::string> Queries;
    std::vector<std::string> Messages;
};

inline platform::TDateTime Day(int year, int month, int day) { return platform::EncodeDate(year, month, day); }

}  // namespace journal_test
