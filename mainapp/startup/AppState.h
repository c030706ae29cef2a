#pragma once
// A family of plain records and functions, not one class: kept together because the window
// restores and saves them together at start and end.
//
// The main window's state as the user's "Dravona.ini" keeps it between runs, and the small text
// rule of the state restore. Plain data and functions: the window applies and collects them.

#include <string>

namespace mainapp {

// The designed main window: its size holds where the screen has no more room.
inline constexpr int kDesignedWindowWidth = 567;
inline constexpr int kDesignedWindowHeight = 441;

// Window geometry and options of [General Layout], [Startup] and [Options].
struct TWindowSettings {
    int Left = 0;
    int Top = 0;
    int Width = kDesignedWindowWidth;
    int Height = kDesignedWindowHeight;
    int WindowState = 0;  // 0 normal, 1 minimised, 2 maximised
    bool DescriptionsLists = true;
    bool AnalysisLists = true;
    bool Demo = true;
    bool Advanced = false;
    bool ConfirmSymbolDrop = true;
};

struct TWindowSize {
    int Width = 0;
    int Height = 0;
};

// The first run's window on a screen of the given size: the designed window's proportions,
// scaled up until it takes four fifths of the screen's width or of its height, whichever comes
// first (pixels rounded down); the designed size where that would be smaller.
TWindowSize DefaultWindowSize(int screenWidth, int screenHeight);

// Reads the settings; a missing key, a number that does not parse, a WindowState outside 0 to 2
// or a size of 0 or less takes the default (a window of DefaultWindowSize centred on a screen of
// the given size). demoDefault and the two check marks are the window's own values before the
// restore.
TWindowSettings ReadWindowSettings(const std::string& iniFile, int screenWidth, int screenHeight,
                                   bool demoDefault = true, bool advancedDefault = false,
                                   bool confirmDefault = true);

// Writes the settings as the close of the main window does: the bounds only in the normal state
// (so a maximised window keeps its last normal bounds), the state, the two options and the two
// list panes. [Startup] Demo belongs to the tour and is not written here.
void WriteWindowSettings(const std::string& iniFile, const TWindowSettings& settings);

// One font of [Fonts]: a face name and a size in points.
struct TFontChoice {
    std::string Name;
    int Size = 0;
};

// The four font pairs of [Fonts]: the editors, the two grids, the analysis and exercise lists,
// the HTML viewers. A missing or empty name, and a size that is missing, does not parse or is
// 0 or less, takes the given default (the main window's own font).
struct TFontSettings {
    TFontChoice Editor, DreamGrid, List, Viewer;
};
TFontSettings ReadFontSettings(const std::string& iniFile, const std::string& defaultName, int defaultSize);

// The short date format with its year made four digits long (as long as the long format's year
// when that is longer); unchanged when either format has no "y" or the short year has four.
std::string FourDigitYear(const std::string& shortFormat, const std::string& longFormat);

// The user's question page: when rootFolder holds no "Questions.html" and templateFolder holds
// one, its contents become the user's page, a new file that is the user's alone (0600 whatever
// the template's mode), created exclusively so that nothing already there is touched. A page
// that cannot be read or written is left out (the word dialogs then show no questions); a
// half-written copy is removed, so the next start tries again.
void CopyQuestionPage(const std::string& rootFolder, const std::string& templateFolder);

}  // namespace mainapp
