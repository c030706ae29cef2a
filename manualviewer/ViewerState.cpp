/*
 * Copies window bounds and font settings between the caller's structs and an ini file, and derives
 * two paths from the program's location. Restoring starts from computed or built-in values and
 * lets stored entries replace them. Saving writes the same sections and keys, so both sides must
 * change together. The window and font methods open the file anew at each call and keep no state
 * of their own.
 */
#include "manualviewer/ViewerState.h"

#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"

namespace manualviewer {

namespace {
constexpr const char* kMainSection = "Main";
constexpr const char* kViewerSection = "Viewer";
constexpr const char* kFontName = "Font name";
constexpr const char* kFontSize = "Font size";
}  // namespace

void TRestoreState::RestoreWindow(TWindowBounds& Form, int ScreenWidth, int ScreenHeight,
                                  const std::string& IniFileName) {
    // Shrinking comes before placing, because the free space below is worked out from the reduced
    // size.
    if (ScreenHeight < Form.Height) Form.Height = ScreenHeight;
    if (ScreenWidth < Form.Width) Form.Width = ScreenWidth;
    // On a 1920 x 1080 screen a 696 x 521 window gets Top 559 / 3 = 186 and Left 1224 / 3 = 408.
    Form.Top = ScreenHeight - Form.Height > 0 ? (ScreenHeight - Form.Height) / 3 : 0;
    Form.Left = ScreenWidth - Form.Width > 0 ? (ScreenWidth - Form.Width) / 3 : 0;
    platform::TIniFile ini(IniFileName);
    // The keys fall back one by one: a file that holds Width alone leaves the window at the
    // computed Left and Top.
    const TWindowBounds placed = Form;
    Form.Left = ini.ReadInteger(kMainSection, "Left", placed.Left);
    Form.Top = ini.ReadInteger(kMainSection, "Top", placed.Top);
    Form.Width = ini.ReadInteger(kMainSection, "Width", placed.Width);
    Form.Height = ini.ReadInteger(kMainSection, "Height", placed.Height);
}

void TRestoreState::RestoreFont(TViewFont& Font, const std::string& IniFileName) {
    platform::TIniFile ini(IniFileName);
    const TViewFont defaults;
    Font.Name = ini.ReadString(kViewerSection, kFontName, defaults.Name);
    Font.Size = ini.ReadInteger(kViewerSection, kFontSize, defaults.Size);
    if (Font.Size < 1) Font.Size = defaults.Size;
}

void TSaveState::SaveWindow(const TWindowBounds& Form, const std::string& IniFileName) {
    platform::TIniFile ini(IniFileName);
    ini.WriteInteger(kMainSection, "Left", Form.Left);
    ini.WriteInteger(kMainSection, "Top", Form.Top);
    ini.WriteInteger(kMainSection, "Width", Form.Width);
    ini.WriteInteger(kMainSection, "Height", Form.Height);
}

void TSaveState::SaveFont(const TViewFont& Font, const std::string& IniFileName) {
    platform::TIniFile ini(IniFileName);
    ini.WriteString(kViewerSection, kFontName, Font.Name);
    ini.WriteInteger(kViewerSection, kFontSize, Font.Size);
}

std::string ViewerIniFile(const std::string& ProgramFile) { return platform::ChangeFileExt(ProgramFile, ".ini"); }

std::string ReadManualFolder(const std::string& ProgramFolder) {
    const std::string fallback = platform::IncludeTrailingPathDelimiter(ProgramFolder) + "Manual/";
    platform::TIniFile config(platform::IncludeTrailingPathDelimiter(ProgramFolder) + "Dravona.cfg");
    // Tells a missing key from an empty value, which a read with an empty default could not.
    if (!config.ValueExists("SearchPath", "ManualFolder")) return fallback;
    return platform::IncludeTrailingPathDelimiter(
        platform::NormalizePathDelimiters(config.ReadString("SearchPath", "ManualFolder", "")));
}

}  // namespace manualviewer
