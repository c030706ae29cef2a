#pragma once
// TDreamModule: the journal data module. It owns the tables of the current user's dreams, diary
// entries and entry texts, the personal themes and the language table, and carries the
// journal's behaviour that is not user interface:
// - opening the journal with the table password and the guest login (DreamModuleOpen.cpp);
// - the data-set events that keep the word index, the list of years and the status texts up to
//   date, and the copy of each entry's title as an entry text of its own, so titles are indexed;
// - the delayed refresh of the current dream's side views (one refresh 300 ms after the first
//   change of a burst);
// - the views of the dream and diary lists, the years and the status texts
//   (DreamModuleViews.cpp);
// - the icon cells of the dream grid, drawn on an ICellCanvas.
//
// "Journal.DAT" is seen through two table components: DreamTable (journal type 1) and
// DiaryTable (type 2); both share JournalID. "TextField.DAT" holds the texts, keyed by
// (JournalID, ChapterID): ChapterID -10 is a dream's title, -20 a diary entry's title, positive
// IDs the chapters.
//
// Guest state: a guest login sets a flag for the whole run. While it is set every view the
// module chooses (after any open, any list filter, the years) is taken on an index that leads
// with Hidden and a range holding Hidden = 0, so no hidden entry shows in either list.
//
// The module reaches the main window, the word index and the other modules only through
// Services() and the mediators (journal/shared/Mediators.h), each tested before use. One
// instance lives for the run; one thread uses it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/CustomSerialDBControl.h"
#include "journal/JournalServices.h"
#include "platform/core/text/StringList.h"
#include "platform/db/base/Component.h"
#include "platform/db/base/Variant.h"

namespace platform {
class TDataSet;
class TDataSource;
class TField;
}  // namespace platform

namespace engine {
class TStrataTable;
}

namespace journal {

class IIndexMediator;

// The status texts of one list: dreams or diary entries.
struct TListStatus {
    std::int32_t Count = 0;      // entries in the last plain (non-search) view
    std::string CountText;
    std::string SearchText;
    std::string SelectionText;   // empty while nothing is selected
};

// The percentage in a search-result text: two significant digits in fixed notation with one
// decimal (33.333 gives "33.0", 6 gives "6.0"); a value that rounds to 100 or more gives its whole
// number with one decimal ("100.0").
std::string SearchPercentText(double percent);

// The messages of the journal open.
extern const char* const SShuttingDown;            // "Shutting down..."
extern const char* const SJournalInitError;        // "Unexpected error during journal table initializion."
// After the engine's error of a damaged journal table: "Dravona can not open the journal because
// this table is damaged. Please run Repair in Supervisor and start Dravona again."
extern const char* const SDamagedJournal;
extern const char* const SPasswordCaption;         // "Database password"
extern const char* const SPasswordPrompt;          // "Please enter your password"

// The journal table's indexes the views choose by name (the primary index has none).
extern const char* const kNdxHidden;               // JournalType, Hidden, Date
extern const char* const kNdxHiddenSearchResult;   // JournalType, Hidden, SearchResult, Date
extern const char* const kNdxSearchResultDateTime; // JournalType, SearchResult, Date, Time

class TDreamModule : public platform::TComponent {
public:
    // iniFile: the user's "Dravona.ini" (the installed languages). timer: the program's timer
    // for the side views (null: none; the module sets its interval and OnTimer).
    explicit TDreamModule(platform::TComponent* owner, std::string iniFile = {}, ITimer* timer = nullptr);
    ~TDreamModule() override;

    // ---- components ----
    engine::TStrataTable& DreamTable() noexcept { return *dreamTable_; }
    engine::TStrataTable& DiaryTable() noexcept { return *diaryTable_; }
    engine::TStrataTable& TextTable() noexcept { return *textTable_; }
    engine::TStrataTable& ThemeTable() noexcept { return *themeTable_; }
    engine::TStrataTable& LanguageTable() noexcept { return *languageTable_; }
    platform::TDataSource& DreamSource() noexcept { return *dreamSource_; }
    platform::TDataSource& DiarySource() noexcept { return *diarySource_; }
    platform::TDataSource& TextSource() noexcept { return *textSource_; }
    platform::TDataSource& ThemeSource() noexcept { return *themeSource_; }
    platform::TDataSource& LanguageSource() noexcept { return *languageSource_; }
    TCustomSerialDBControl& DreamSerial() noexcept { return dreamSerial_; }
    TCustomSerialDBControl& AnalysisSerial() noexcept { return analysisSerial_; }
    TCustomSerialDBControl& DiarySerial() noexcept { return diarySerial_; }

    // ---- opening and closing ----
    // Opens the themes (LabelsFolder), the languages (CodesFolder) and the journal
    // (JournalFolder), asking for the table password through Services().PasswordQuery while
    // the journal opens. An engine failure of the journal open asks the main window to close
    // and answers false: a damaged table shows the engine's error and SDamagedJournal as an
    // error; any other (missing file, lock time-out, the query cancelled) shows
    // "Shutting down..."; another failure shows "Unexpected error during journal table
    // initializion." and the open goes on. Answers true only with the dream view open. The
    // password handler is gone on every path. Failures of the other tables reach the caller.
    bool OpenTables(const std::string& journalFolder, const std::string& labelsFolder,
                    const std::string& codesFolder);
    // Stores pending edits and typed texts (SaveAll), then closes themes, languages, dream view,
    // diary view and texts, in that order.
    void CloseTables();
    // CurrentLanguage := [Language] DefaultLanguage of iniFile (default 1).
    void ReadLanguage(const std::string& iniFile);
    std::int32_t CurrentLanguage() const noexcept { return currentLanguage_; }
    // True while a guest is logged in: every view leaves hidden entries out.
    bool HiddenExcluded() const noexcept { return guest_; }

    // ---- editing ----
    // Posts each view that is editing or inserting (dreams first), then has the three serial
    // controls save their current item.
    void SaveAll();
    void CancelAll();
    // A new entry of the dream view (diary false) or the diary view: appended (the insert event
    // fills its date and language), then confirm fills it (the entry dialog runs there) and
    // answers whether the user confirmed it. It is posted only when confirmed and its date is
    // set; every other ending, a failure of confirm or of the post too, cancels the insert, so no
    // entry the user did not confirm is ever stored by a later save. True when it was posted; the
    // view then stands on it.
    bool AddEntry(bool diary, const std::function<bool()>& confirm);
    // Whether the view shows an entry.
    bool HasEntries(bool diary);
    // Whether the current entry of the view (or the one being added) has a date.
    bool EntryHasDate(bool diary);
    // The LanguageID of the current entry of the view.
    std::int32_t EntryLanguageID(bool diary);
    void EditDream();
    void EditDiary();
    // When the current dream is not hidden: SaveAll, then Hidden := 1 and post.
    void HideCurrentDream();
    // Copy the current entry's Title into its entry-text row (ChapterID -10 for a dream, -20 for
    // a diary entry), appending the row when missing. A failure leaves the posted entry intact
    // and the text table in browse state.
    void StoreDreamTitle();
    void StoreDiaryTitle();
    // Refreshes DreamTable from the file (the index mediator's request to show a word count).
    void RefreshDreamTable();
    // Points the program's index mediator, when set, at this module: its refresh request at
    // RefreshDreamTable. Start-up calls it once the mediators exist; the destructor unbinds it.
    void BindMediators();

    // ---- the side views ----
    // Set while the main window shows the dream description page.
    bool DescriptionPageActive() const noexcept { return descriptionPageActive_; }
    void SetDescriptionPageActive(bool active) noexcept { descriptionPageActive_ = active; }
    // While the description page is shown and there is a dream: builds the dream page from
    // the description row of DreamSerial's current item.
    void ShowDreamDescription();

    // ---- grid cells ----
    // The lucidity picture of LucidRating 0..4 at (Left + 8, Top + 2); another value draws the
    // picture drawn last. Nothing while the dream view is empty.
    void DrawLucidityCell(ICellCanvas& canvas, const TCellRect& rect);
    // The check centred across the cell (at the left edge below 16 pixels) when the rating is 1.
    void DrawIncubatedCell(ICellCanvas& canvas, const TCellRect& rect);
    void DrawPsiCell(ICellCanvas& canvas, const TCellRect& rect);
    // The 12 x 12 check icon at Left + 2, centred vertically (at the top below 12 pixels).
    void DrawTocIcon(ICellCanvas& canvas, const TCellRect& rect);

    // ---- personal themes ----
    // The theme whose name begins with prefix (ignoring case), nearest in key order: rest is
    // the rest of its name. A guest is offered only a theme that a dream the guest may see
    // carries: a theme of hidden dreams alone stays unknown to the guest.
    bool CompleteThemePrefix(const std::string& prefix, std::string& rest);
    // OwnID of the personal theme of that name, ignoring case; 0 when none (for a guest also when
    // no dream the guest may see carries it).
    std::int32_t FindThemeID(const std::string& name);
    // Appends the installed languages' names to names and their IDs (decimal) to ids.
    void FillLanguageList(platform::TStrings& names, platform::TStrings& ids);

    // ---- list views (DreamModuleViews.cpp) ----
    // Re-applies index and range to the dream list (diary false; with the year filter) or the
    // diary list: the search view when searchResults, else the plain view; moves to the last
    // entry and updates the status texts. Nothing while that list is closed.
    void ApplyListFilter(bool searchResults, bool diary);
    // A changed year re-applies the dream list (0: all years), keeping a shown search result.
    void SetYearFilter(std::int32_t year);
    std::int32_t YearFilter() const noexcept { return yearFilter_; }
    // The years that hold dreams, oldest first.
    const platform::TStrings& GetYears() const noexcept { return years_; }
    // True while the dream list shows a search view.
    bool SearchResultShown() const;
    void ShowDreamSelection(int count);
    void ShowDiarySelection(int count);
    void ShowStatusTexts(bool dreams);
    void ResetYearFilter();
    void BuildYears();
    void UpdateDreamCount();
    void UpdateDiaryCount(bool show);
    void ShowDreamSearchResult();
    void ShowDiarySearchResult();
    const TListStatus& DreamStatus() const noexcept { return dreamStatus_; }
    const TListStatus& DiaryStatus() const noexcept { return diaryStatus_; }

    // ---- event handlers, bound to the components at creation ----
    void DreamTableAfterOpen();
    void DreamTableAfterInsert();
    void DreamTableBeforePost();
    void DreamTableAfterPost();
    void DreamTableAfterCancel();
    void DreamTableAfterDelete();
    void DiaryTableAfterOpen();
    void DiaryTableAfterInsert();
    void DiaryTableBeforePost();
    void DiaryTableAfterPost();
    void DiaryTableAfterCancel();
    void DiaryTableAfterDelete();
    void TextTableBeforeInsert();
    void TextTableBeforeEdit();
    void TextTableAfterPost();
    void TextTableBeforeDelete();
    void TextTableAfterDelete();
    void DreamSourceDataChange();
    void Timer1Timer();

private:
    // The session's password request while the journal opens.
    void SessionPassword(bool& Continue);
    void ForgetPassword();
    void SetAutoEdit();
    // Whether a dream that is not hidden carries the personal theme themeID (Dream2Label.DAT).
    bool GuestSeesTheme(std::int32_t themeID);
    void UpdateDreamEditors();
    void UpdateDiaryEditor();
    void InitNewEntry(engine::TStrataTable& table, std::int16_t journalType);
    engine::TStrataTable& Entries(bool diary) noexcept { return diary ? *diaryTable_ : *dreamTable_; }
    void StoreTitle(engine::TStrataTable& entries, std::int32_t chapterID);
    void DrawCheckCell(ICellCanvas& canvas, const TCellRect& rect, const char* ratingField);
    bool SynchronizeIndex();
    std::int32_t CurrentDreamID();
    void AddJournalFields(engine::TStrataTable& table, bool dreamFields);
    // Chooses the index by name and sets the range, with a trace line to the action log.
    void SetIndexRange(engine::TStrataTable& table, const std::string& indexName,
                       const std::vector<platform::Variant>& startValues,
                       const std::vector<platform::Variant>& endValues);
    void SetPlainView(engine::TStrataTable& table, std::int16_t journalType, bool yearVariant);
    void SetSearchView(engine::TStrataTable& table, std::int16_t journalType, bool yearVariant);
    // The rows the view shows.
    int ShownCount(engine::TStrataTable& table);
    std::string CountWording(int shown, const TListStatus& status, bool dreams) const;
    void SendTrace(const std::string& line);
    IMainWindowServices* MainWindow() const { return Services().MainWindow; }

    // Components; the data sources are freed before the tables.
    std::unique_ptr<engine::TStrataTable> dreamTable_, diaryTable_, textTable_, themeTable_, languageTable_;
    std::unique_ptr<platform::TDataSource> dreamSource_, diarySource_, textSource_, themeSource_, languageSource_;
    TCustomSerialDBControl dreamSerial_, analysisSerial_, diarySerial_;
    ITimer* timer_;
    IIndexMediator* boundIndex_ = nullptr;    // the index mediator BindMediators bound

    std::string iniFile_;
    int workPicture_ = -1;               // the picture the work bitmap holds; -1 none yet
    bool descriptionPageActive_ = false;
    std::int32_t currentLanguage_ = 1;
    std::string databasePassword_;       // the password last handed to the session
    bool guest_ = false;                 // a guest logged in: hidden entries are left out
    bool guestAnnounced_ = false;        // the main window heard of the guest login
    // list views
    platform::TStringList years_;
    std::int32_t yearFilter_ = 0;
    bool newYear_ = false;
    bool viewChanged_ = false;
    TListStatus dreamStatus_, diaryStatus_;
};

}  // namespace journal
