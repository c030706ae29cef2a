/*
 * Gives each export test its own user folder and an engine that runs for the length of the test.
 * Set-up starts the engine, points it at a private directory and creates the user; a test then
 * adds rows through short-lived table objects and runs the code under test on the same folders.
 * Rows are joined by number: adding an entry yields its JournalID, and a text row pairs that with
 * a MemberID from Chapter.DAT. Messages arrive through a global hook that refers to the fixture,
 * so tear-down must clear it.
 */
#pragma once
// A datagen-made user with a running engine, entries written row by row (so times, titles and
// texts are exactly what a test needs), the short date format pinned to M/d/yyyy, and the
// journal's messages recorded.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/db/Field.h"
#include "tests/support/TempFolder.h"
#include "tools/datagen/DataGen.h"

namespace export_test {

// Tests fill this by position, as in {false, 2025, 3, 7, "", "Flying", "..."}, so the order of the
// fields matters. Fields left out at the end keep their defaults, which is why LanguageID is last.
struct TEntryRow {
    bool Diary = false;
    int Year = 2025, Month = 3, Day = 7;
    std::string Time;
    std::string Title;
    std::string Description;  // the dream's description or the diary's first field; empty: no row
    int LanguageID = 1;
};

// With these settings 7 March 2025 is written 3/7/2025 whatever the machine's regional settings
// are.
inline platform::TFormatSettings PinnedDates() {
    platform::TFormatSettings settings;
    settings.ShortDateFormat = "M/d/yyyy";
    settings.DateSeparator = '/';
    return settings;
}

class ExportUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        { engine::TStrataEngine ending; }
        engine_ = std::make_unique<engine::TStrataEngine>();
        std::filesystem::create_directories(folder_.path + "private");
        engine::DefaultSession().SetPrivateDir(folder_.path + "private");
        // The counter lives as long as the process, so successive tests get users Ella1, Ella2 and
        // so on.
        static int serial = 0;
        Root = datagen::CreateUser(folder_.path + "Users/", "Ella" + std::to_string(++serial));
        Journal = Root + "Journal/";
        Labels = Root + "Labels/";
        Messages.clear();
        // The hook holds a pointer to this fixture and must not outlive it.
        journal::UiHooks().ShowMessage = [this](const std::string& text, bool) { Messages.push_back(text); };
    }
    // The engine goes before its session is ended. A derived fixture has to release whatever uses
    // the engine before it calls this.
    void TearDown() override {
        journal::UiHooks().ShowMessage = nullptr;
        engine_.reset();
        engine::EndEngineSession();
    }

    // The caller owns the open table. The helpers below keep it in a local variable, so it is gone
    // when they return.
    std::unique_ptr<engine::TStrataTable> OpenTable(const std::string& folder, const std::string& name) {
        auto table = std::make_unique<engine::TStrataTable>(nullptr);
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        table->Open();
        return table;
    }
    // The MemberID of the first member named member in (section, chapter).
    int MemberID(int section, int chapter, const std::string& member) {
        auto table = OpenTable(Journal, "Chapter.DAT");
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("SectionID")->AsInteger() == section &&
                table->FieldByName("ChapterID")->AsInteger() == chapter &&
                table->FieldByName("Member")->AsString() == member)
                return table->FieldByName("MemberID")->AsInteger();
        return -1;
    }
    int AddMember(int section, int chapter, const std::string& member, int print) {
        auto table = OpenTable(Journal, "Chapter.DAT");
        table->Append();
        table->FieldByName("SectionID")->SetAsInteger(section);
        table->FieldByName("ChapterID")->SetAsInteger(chapter);
        table->FieldByName("Index")->SetAsInteger(20);
        table->FieldByName("Member")->SetAsString(member);
        table->FieldByName("AlwaysShow")->SetAsInteger(0);
        table->FieldByName("Print")->SetAsInteger(print);
        table->Post();
        // MemberID is not set above; it is read back after Post, when the row has its number.
        return table->FieldByName("MemberID")->AsInteger();
    }
    int PrintOf(int memberID) {
        auto table = OpenTable(Journal, "Chapter.DAT");
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("MemberID")->AsInteger() == memberID) return table->FieldByName("Print")->AsInteger();
        return -1;
    }
    void SetText(int journalID, int memberID, const std::string& text) {
        auto table = OpenTable(Journal, "TextField.DAT");
        table->Append();
        table->FieldByName("JournalID")->SetAsInteger(journalID);
        // ChapterID in this table holds a MemberID, not the ChapterID of Chapter.DAT.
        table->FieldByName("ChapterID")->SetAsInteger(memberID);
        table->FieldByName("Description")->SetAsString(text);
        table->Post();
    }
    // Appends the entry and its text; its JournalID.
    int AddEntry(const TEntryRow& row) {
        int id = 0;
        {
            // The inner scope lets go of Journal.DAT before the text is added through other
            // tables.
            auto table = OpenTable(Journal, "Journal.DAT");
            table->Append();
            table->FieldByName("JournalType")->SetAsInteger(row.Diary ? 2 : 1);
            table->FieldByName("Date")->SetAsDateTime(platform::EncodeDate(row.Year, row.Month, row.Day));
            // An empty time leaves the field unset, while a time of blanks is stored through the
            // field; the export tests use both.
            if (!row.Time.empty()) table->FieldByName("Time")->SetAsString(row.Time);
            table->FieldByName("Title")->SetAsString(row.Title);
            table->FieldByName("LanguageID")->SetAsInteger(row.LanguageID);
            table->Post();
            id = table->FieldByName("JournalID")->AsInteger();
        }
        // A diary's text belongs to the member Today in section 1, a dream's to Description in
        // section 2. An empty description adds no row at all, which is not the same as a row with
        // empty text.
        if (!row.Description.empty())
            SetText(id, row.Diary ? MemberID(1, 1, "Today") : MemberID(2, 1, "Description"), row.Description);
        return id;
    }
    void DeleteEntry(int journalID) {
        auto table = OpenTable(Journal, "Journal.DAT");
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("JournalID")->AsInteger() == journalID) {
                table->Delete();
                // Leaving at once means the loop never steps on from a deleted row. An unknown
                // number deletes nothing.
                return;
            }
    }

    // Declared first and so destroyed last: the folder outlasts the engine that works in it.
    testsupport::TTempFolder folder_{"export"};
    std::unique_ptr<engine::TStrataEngine> engine_;
    platform::TFormatSettingsScope dates_{PinnedDates()};
    std::string Root, Journal, Labels;
    std::vector<std::string> Messages;
};

}  // namespace export_test
