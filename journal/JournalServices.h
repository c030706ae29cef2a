#pragma once
// What the journal domain asks of the main window and the program around it, as small
// interfaces gathered in one services object that the program fills at start-up.
//
// Every pointer and function may be empty (tests leave out what they do not watch; the
// administration program fills little); each user tests it before use, as the journal always
// tested the program's global windows and modules. Messages go through journal::UiHooks(). The
// services object never owns what it points to.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/text/StringList.h"

namespace platform {
class TStream;
}

namespace journal {

class TPondLog;

// ---- the main window ----
class IMainWindowServices {
public:
    virtual ~IMainWindowServices() = default;

    // Called once after a guest has logged in.
    virtual void EnterGuestMode() = 0;
    // Enables or disables the dream description and analysis editors / the diary editor.
    virtual void EnableDreamEditors(bool enable) = 0;
    virtual void EnableDiaryEditor(bool enable) = 0;
    // The status panel for entry counts / for search results and selections shows a blank
    // followed by text.
    virtual void SetHelpPanelText(const std::string& text) = 0;
    virtual void SetScalesPanelText(const std::string& text) = 0;
    // Shows the year box only when the journal module's years list has 3 or more lines; then
    // fills it with those years and "All", selects the newest year and applies it through the
    // module's SetYearFilter.
    virtual void UpdateYearsBox() = 0;
    // The text of the main window's search box, quoted in the search-result texts.
    virtual std::string SearchText() = 0;
    // Asks the main window to close (the program ends without showing it during start-up).
    virtual void CloseMainWindow() = 0;
};

// ---- the journal's chaptered lists (the analysis list beside the current dream) ----
// Chapters are addressed by title, a-z and A-Z taken as equal. None of the chapter operations
// changes the visible lines; RebuildItems derives them again.
class IChapterList {
public:
    virtual ~IChapterList() = default;

    // True when a chapter has that title.
    virtual bool FindChapter(const std::string& title) = 0;
    // Appends an open chapter (its members listed) with that title.
    virtual void AddChapter(const std::string& title) = 0;
    // Frees the chapter with that title, if any.
    virtual void DeleteChapter(const std::string& title) = 0;
    // Frees every chapter whose ChapterID is above 0.
    virtual void DeleteIDChapters() = 0;
    // The chapter with that title (appended when missing) gets a copy of lines, with their
    // objects, as its members; the ID form also sets the chapter's ChapterID.
    virtual void SetChapterLines(const std::string& title, const platform::TStrings& lines) = 0;
    virtual void SetChapterLinesID(const std::string& title, std::int32_t chapterID,
                                   const platform::TStrings& lines) = 0;
    // Derives the lines from the chapters: each title, and the members of open chapters.
    virtual void RebuildItems() = 0;
};

// ---- menus the journal fills ----
// The four handlers the main window offers for the items the journal creates; each acts on the
// clicked item's Tag.
enum class TMenuClick { None, AnalysisField, DiaryField, CustomLabel, LabelValues };

class IMenuItem {
public:
    virtual ~IMenuItem() = default;

    // The item's name as the main window knows it ("AnalysisField1", "DreamTocPopup", ...).
    virtual std::string Name() const = 0;
    virtual std::string Caption() const = 0;
    virtual bool IsSeparator() const = 0;
    virtual std::int32_t Tag() const = 0;
    virtual TMenuClick Click() const = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;

    // The sub-items, in display order.
    virtual int Count() const = 0;
    virtual IMenuItem* Items(int index) = 0;
    // A new sub-item before position index (Count() appends); the menu owns it.
    virtual IMenuItem* InsertItem(int index, const std::string& caption, std::int32_t tag, TMenuClick click) = 0;
    virtual IMenuItem* InsertSeparator(int index) = 0;
    // Frees the sub-item at index.
    virtual void FreeItem(int index) = 0;
};

// ---- the journal module's one-shot timer ----
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetInterval(std::uint32_t milliseconds) = 0;
    virtual bool Enabled() const = 0;
    // Enabling a running timer starts a full interval again, so callers enable it only while
    // it is off.
    virtual void SetEnabled(bool enabled) = 0;
    // Set by the owner of the timer's work; the program calls it when the interval ends.
    std::function<void()> OnTimer;
};

// ---- the dream grid's icon cells ----
// A cell as the grid gives it: Left and Top inside, Right and Bottom just outside, so the
// width is Right - Left.
struct TCellRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const noexcept { return Right - Left; }
    int Height() const noexcept { return Bottom - Top; }
};

// The grid pictures, 16 x 16 with alpha, in this order; the check icon is CHECKSIGN's square
// (2, 2)-(14, 14), 12 x 12.
enum TGridPicture : int { gpMoon, gpWeird, gpSunrise, gpScape, gpSun, gpCheckSign, gpCheckIcon };
inline constexpr int kGridPictureCount = 6;  // the pictures loaded by name (the check icon is cut)
inline constexpr const char* kGridPictureNames[kGridPictureCount] = {"MOON", "WEIRD", "SUNRISE",
                                                                     "SCAPE", "SUN", "CHECKSIGN"};

class ICellCanvas {
public:
    virtual ~ICellCanvas() = default;
    // Fills the cell with the canvas's current brush.
    virtual void FillRect(const TCellRect& rect) = 0;
    // Draws picture number picture with its top-left corner at (x, y).
    virtual void DrawPicture(int picture, int x, int y) = 0;
};

// ---- the login ----
// The guest password record of the user's ini file.
class IPasswordChecker {
public:
    virtual ~IPasswordChecker() = default;
    // Given the text the user typed: the database password when the text is the stored guest
    // password (a guest login), else nothing. A damaged record shows its message and answers
    // nothing. The checker keeps neither text.
    virtual std::optional<std::string> GuestDatabasePassword(const std::string& typed) = 0;
};

// A modal query with a prompt and a masked edit preset with value: true and the typed text on
// OK, false (value unchanged) on Cancel.
using TPasswordQuery = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;

// ---- the services object ----
struct TJournalServices {
    IMainWindowServices* MainWindow = nullptr;
    // The action log; null: no trace lines.
    TPondLog* PondLog = nullptr;
    // The main window's analysis list.
    IChapterList* DreamList = nullptr;
    // The menus the journal fills, by name.
    std::map<std::string, IMenuItem*> Menus;
    // The label-category names in display order, each with its LabelID as the line's object
    // (platform::ObjectFromId).
    platform::TStrings* LabelHolder = nullptr;
    IPasswordChecker* PasswordChecker = nullptr;
    TPasswordQuery PasswordQuery;

    // The side views of the current dream, refreshed by the journal module's timer:
    // the coded values of the analysis register (without rebuilding the list) ...
    std::function<void(std::int32_t dreamID, bool rebuild)> ShowAllValues;
    // ... the dream's labels (rebuilding the list) ...
    std::function<void(std::int32_t dreamID, bool rebuild)> ShowDreamLabels;
    // ... and the dream page of the symbol module: title, language, the description text (the
    // page takes it) and the words of the last search to mark (null when none).
    std::function<void(const std::string& title, std::int32_t languageID, std::unique_ptr<platform::TStream> text,
                       const platform::TStrings* foundWords)>
        BuildDreamPage;

    IMenuItem* Menu(const std::string& name) const {
        const auto it = Menus.find(name);
        return it == Menus.end() ? nullptr : it->second;
    }
};

// The program's services; empty until start-up fills them.
TJournalServices& Services();

}  // namespace journal
