/*
 * Writes journal entries as HTML from four tables that OpenTables must open first. WriteEntries
 * locks the journal table and calls WriteEntry for each id, which finds the entry row, then looks
 * up its texts in the text table by entry and member id. The members to print come from the
 * chapter table: LoadChapters and LoadChapterChoice both collect them through ForEachMember, and
 * SetChapterPrint changes the flag they read. The methods share table cursors and the active
 * index, so each selects the index it relies on or uses Locate.
 */
#include "mainapp/export/ExportModule.h"

#include <algorithm>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/TableLockGuard.h"
#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/export/OutgoingHtml.h"
#include "platform/core/text/SysUtils.h"
#include "platform/core/files/Streams.h"
#include "platform/db/Field.h"

namespace mainapp::exporting {

using platform::Variant;

const char* const kEntrySeparator =
    "\r\n<BR><HR align=center width=\"90%\">\r\n\r\n<HR align=center width=\"100%\">\r\n\r\n"
    "<HR align=center width=\"90%\"><BR>\r\n";

namespace {

void Write(platform::TStream& stream, const std::string& text) {
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// A dream's analysis members lie under section 2, chapter 2, the diary's under 1, 1. The dream
// description is not among them: OpenTables looks it up under section 2, chapter 1.
void SectionOf(bool isDream, std::int32_t& sectionID, std::int32_t& chapterID) {
    sectionID = isDream ? 2 : 1;
    chapterID = isDream ? 2 : 1;
}

}  // namespace

TExportModule::TExportModule()
    : journalTable_(engine::MakeSharedTable({.Name = "JournalTable", .File = "Journal.DAT"})),
      textTable_(engine::MakeSharedTable({.Name = "TextTable", .File = "TextField.DAT"})),
      themeTable_(engine::MakeSharedTable({.Name = "ThemeTable", .File = "Labels.DAT"})),
      chapterTable_(engine::MakeSharedTable({.Name = "ChapterTable", .File = "Chapter.DAT"})) {}

// Defined here, where TStrataTable is complete, because the header only forward-declares the type
// its unique_ptr members delete.
TExportModule::~TExportModule() = default;

void TExportModule::OpenTables(const std::string& journalFolder, const std::string& labelsFolder) {
    themeTable_->SetDatabaseName(labelsFolder);
    journalTable_->SetDatabaseName(journalFolder);
    textTable_->SetDatabaseName(journalFolder);
    chapterTable_->SetDatabaseName(journalFolder);
    themeTable_->Open();
    journalTable_->Open();
    textTable_->Open();
    chapterTable_->Open();
    chapterTable_->SetIndexName("");
    // Reset first, so that opening another journal without such a row does not keep the member id
    // of the previous one.
    descriptionMember_ = 0;
    if (chapterTable_->FindKey({Variant(2), Variant(1)}))
        descriptionMember_ = chapterTable_->FieldByName("MemberID")->AsInteger();
}

// Looks up each id's record number and sorts by it. With ids 7, 3, 9 where 7 is record 5, 3 is
// record 2 and 9 is gone, the result is 3, 7. The stable sort keeps ids with equal record numbers
// in their given order.
void TExportModule::SortByRecordNumber(std::vector<std::int32_t>& ids) {
    if (ids.size() < 2) return;
    engine::TStrataTable& table = *journalTable_;
    table.SetIndexName("");
    struct TRecnoRecID {
        std::int32_t RecNo;
        std::int32_t RecID;
    };
    std::vector<TRecnoRecID> found;
    for (std::int32_t id : ids)
        if (table.Locate("JournalID", Variant(id), 0)) found.push_back({table.RecNo(), id});
    // Returning before the clear is what keeps the given ids when not one was found.
    if (found.empty()) return;
    std::stable_sort(found.begin(), found.end(),
                     [](const TRecnoRecID& a, const TRecnoRecID& b) { return a.RecNo < b.RecNo; });
    ids.clear();
    for (const TRecnoRecID& pair : found) ids.push_back(pair.RecID);
}

void TExportModule::WriteEntries(const std::vector<std::int32_t>& ids, const std::vector<TChapterMember>* chapters,
                                 bool isDream, bool showSymbols, platform::TStream& stream) {
    engine::TStrataTable& table = *journalTable_;
    // WriteEntry passes FindKey a bare journal id, so this index must be active before the loop
    // starts.
    table.SetIndexName("ndxJournalID");
    engine::TTableLockGuard lock(table);
    bool first = true;
    for (std::int32_t id : ids) {
        WriteEntry(id, first, chapters, isDream, showSymbols, stream);
        first = false;
    }
}

void TExportModule::WriteEntry(std::int32_t id, bool first, const std::vector<TChapterMember>* chapters,
                               bool isDream, bool showSymbols, platform::TStream& stream) {
    engine::TStrataTable& table = *journalTable_;
    // The message hook may be unset, in which case the entry is skipped silently.
    if (!table.FindKey({Variant(id)})) {
        if (journal::UiHooks().ShowMessage) journal::UiHooks().ShowMessage("Entry got suddenly lost", false);
        return;
    }
    // Written only once the entry is found, so a vanished entry in the middle of the list does not
    // leave two separators in a row.
    if (!first) Write(stream, kEntrySeparator);
    const int languageID = table.FieldByName("LanguageID")->AsInteger();
    Write(stream, "<H2>" + journal::EscapeHTMLText(table.FieldByName("Title")->AsString()) + "</H2>\r\n");
    std::string date = table.FieldByName("Date")->DisplayText();
    const std::string time = table.FieldByName("Time")->AsString();
    // A blank time adds nothing, so the line then shows the date without a trailing comma.
    if (!platform::Trim(time).empty()) date += ", " + time;
    // The time is stored text like the title: written as text, never as markup.
    Write(stream, "<I>" + journal::EscapeHTMLText(date) + "</I><BR>\r\n");

    // Stored texts, and what the symbol dictionary adds, leave only as the allow-list rebuilds
    // them; each is read on its own, so a tag one of them leaves open cannot take in the next.
    engine::TStrataTable& text = *textTable_;
    if (isDream && text.FindKey({Variant(id), Variant(descriptionMember_)})) {
        const std::string description = OutgoingHtml(text.FieldByName("Description")->AsString(), true);
        Write(stream, description);
        if (showSymbols && explainer_ != nullptr) {
            // The explainer reads its stream from the start and appends at the end, so it gets a
            // private copy holding just this description. Given the output stream, it would also
            // read the entries written before.
            platform::TMemoryStream explained;
            Write(explained, description);
            explainer_->AppendSymbolExplanations(languageID, explained);
            const std::string all(static_cast<const char*>(explained.Memory()), static_cast<std::size_t>(explained.Size()));
            // Only the appended part is written, as the description is already out: with 200 bytes
            // of description and 260 in the stream, the last 60 go through OutgoingHtml. An
            // explainer must not shorten the stream, because substr throws when the start lies
            // past the end.
            Write(stream, OutgoingHtml(std::string_view(all).substr(description.size()), true));
        }
    }
    if (chapters == nullptr) return;
    for (const TChapterMember& member : *chapters) {
        // A member without a text row for this entry loses its heading as well, so no empty
        // section appears.
        if (!text.FindKey({Variant(id), Variant(member.MemberID)})) continue;
        Write(stream, "<H3>" + journal::EscapeHTMLText(member.Member) + "</H3>\r\n");
        Write(stream, OutgoingHtml(text.FieldByName("Description")->AsString(), true));
    }
}

void TExportModule::ForEachMember(bool isDream, const std::function<void()>& visit) {
    std::int32_t sectionID = 0, chapterID = 0;
    SectionOf(isDream, sectionID, chapterID);
    engine::TStrataTable& table = *chapterTable_;
    table.SetIndexName("");
    // Moves to the first row at or after this section and chapter. The primary index keeps their
    // rows together, so the loop can stop at the first row that differs; if the chapter has no
    // rows, that is the very first one and visit is not called.
    table.FindNearest({Variant(sectionID), Variant(chapterID)});
    for (; !table.Eof(); table.Next()) {
        if (table.FieldByName("SectionID")->AsInteger() != sectionID ||
            table.FieldByName("ChapterID")->AsInteger() != chapterID)
            break;
        // The visitor reads the table's current row, so it must not move this cursor or change the
        // index, or the walk would skip or repeat rows.
        visit();
    }
}

std::vector<TChapterMember> TExportModule::LoadChapters(bool isDream) {
    std::vector<TChapterMember> list;
    engine::TStrataTable& table = *chapterTable_;
    ForEachMember(isDream, [&] {
        if (table.FieldByName("Print")->AsInteger() > 0)
            list.push_back({table.FieldByName("Member")->AsString(), table.FieldByName("MemberID")->AsInteger()});
    });
    return list;
}

std::vector<TChapterChoice> TExportModule::LoadChapterChoice(bool isDream, std::int32_t& sectionID,
                                                             std::int32_t& chapterID) {
    // Both ids are set before the walk, so the caller gets them even when the list comes back
    // empty.
    SectionOf(isDream, sectionID, chapterID);
    std::vector<TChapterChoice> list;
    engine::TStrataTable& table = *chapterTable_;
    ForEachMember(isDream, [&] {
        TChapterChoice choice;
        choice.Member = table.FieldByName("Member")->AsString();
        choice.Data.AlwaysShow = table.FieldByName("Print")->AsInteger() > 0;
        choice.Data.ID = table.FieldByName("MemberID")->AsInteger();
        list.push_back(choice);
    });
    return list;
}

void TExportModule::SetChapterPrint(std::int32_t memberID, bool printable) {
    engine::TStrataTable& table = *chapterTable_;
    if (!table.Locate("MemberID", Variant(memberID), 0)) return;
    const int value = printable ? 1 : 0;
    // An unchanged flag causes no write. A null flag is stored even if it reads as the wanted
    // number, and a stored 3 becomes 1 when printable is true.
    if (table.FieldByName("Print")->AsInteger() == value && !table.FieldByName("Print")->IsNull()) return;
    table.Edit();
    engine::PostOrCancel(table, [&] { table.FieldByName("Print")->SetAsInteger(value); });
}

}  // namespace mainapp::exporting
