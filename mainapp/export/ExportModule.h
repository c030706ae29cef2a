#pragma once
// TExportModule: turns chosen journal entries into one HTML body fragment for the export preview
// (shown, printed, saved as a web page or flat text, mailed), and keeps the per-member "printable"
// flag of the analysis and diary chapters. It has its own four tables on the user's files, so its
// searches never move the cursors of the journal module the main window shows.
//
// Guarantees:
// - WriteEntries holds the whole-table lock of Journal.DAT while it writes and releases it in every
//   case, also when the engine, the symbol explainer or the stream fails; it leaves the journal
//   table on "ndxJournalID". SortByRecordNumber leaves it on the primary index.
// - Titles, times and member names are written with "<", ">" and "&" as entities, so they never
//   hide text; stored texts (already HTML) and the symbol explanations are written as the
//   allow-list of what leaves the program rebuilds them (mainapp/export/OutgoingHtml.h), each on
//   its own: what the editor writes passes unchanged, no script or foreign link passes.
// - An entry that vanished is reported ("Entry got suddenly lost") and skipped; "first" stays
//   true for the list's first id even then, so the next entry begins with the separator.
// - Engine errors reach the caller unchanged.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/CustomSerialDBControl.h"

namespace engine {
class TStrataTable;
}
namespace platform {
class TStream;
}

namespace mainapp::exporting {

// The symbol explanations under a dream's description: appends, at Text's end, the explanations
// of the symbols found in Text (read from its start) in the language, or nothing.
class ISymbolExplainer {
public:
    virtual ~ISymbolExplainer() = default;
    virtual void AppendSymbolExplanations(int languageID, platform::TStream& text) = 0;
};

// A member of the analysis or diary chapter: its display name and MemberID.
struct TChapterMember {
    std::string Member;
    std::int32_t MemberID = 0;
};

// A member offered by the chapter choice dialog: the name and the journal module's detail record
// (AlwaysShow = checked, i.e. Print > 0; ID = MemberID).
struct TChapterChoice {
    std::string Member;
    journal::TDetailData Data;
};

// The 108 characters written between two entries.
extern const char* const kEntrySeparator;

class TExportModule {
public:
    TExportModule();
    ~TExportModule();
    TExportModule(const TExportModule&) = delete;
    TExportModule& operator=(const TExportModule&) = delete;

    // Opens Labels.DAT in labelsFolder, then Journal.DAT, TextField.DAT and Chapter.DAT in
    // journalFolder, and keeps the MemberID of section 2, chapter 1 (0 when there is none).
    void OpenTables(const std::string& journalFolder, const std::string& labelsFolder);

    // Reorders ids into the journal table's primary-index order; ids of vanished entries are
    // dropped, unless none is found (then ids stay as given). Fewer than two ids: nothing happens.
    void SortByRecordNumber(std::vector<std::int32_t>& ids);

    // Appends the entries' HTML, in list order, to stream. chapters may be null. explainer is
    // asked only when showSymbols is true and may then be null (no explanations).
    void WriteEntries(const std::vector<std::int32_t>& ids, const std::vector<TChapterMember>* chapters, bool isDream,
                      bool showSymbols, platform::TStream& stream);

    // The printable members (Print > 0) of the analysis chapter (isDream) or the diary chapter.
    std::vector<TChapterMember> LoadChapters(bool isDream);
    // Every member of that chapter; sectionID and chapterID get 2, 2 or 1, 1.
    std::vector<TChapterChoice> LoadChapterChoice(bool isDream, std::int32_t& sectionID, std::int32_t& chapterID);
    // Stores the printable flag of memberID as 1 or 0; rewrites any other stored value.
    void SetChapterPrint(std::int32_t memberID, bool printable);

    // The symbol dictionary that explains symbols; not owned, may be null.
    void SetSymbolExplainer(ISymbolExplainer* explainer) noexcept { explainer_ = explainer; }
    // Test hook: the member ID under which the description text lies (0 when none).
    std::int32_t DescriptionMember() const noexcept { return descriptionMember_; }

    engine::TStrataTable& JournalTable() noexcept { return *journalTable_; }

private:
    void WriteEntry(std::int32_t id, bool first, const std::vector<TChapterMember>* chapters, bool isDream,
                    bool showSymbols, platform::TStream& stream);
    // Walks the rows of (section, chapter) in the chapter table's primary-index order.
    void ForEachMember(bool isDream, const std::function<void()>& visit);

    std::unique_ptr<engine::TStrataTable> journalTable_;
    std::unique_ptr<engine::TStrataTable> textTable_;
    std::unique_ptr<engine::TStrataTable> themeTable_;
    std::unique_ptr<engine::TStrataTable> chapterTable_;
    std::int32_t descriptionMember_ = 0;  // MemberID of the dream description, 0 when none
    ISymbolExplainer* explainer_ = nullptr;
};

}  // namespace mainapp::exporting
