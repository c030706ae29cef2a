#pragma once
// The viewer's state between runs: where its window was and which font the page view uses, kept
// in an ini file of its own beside the program ("Leafshow.ini"), and where the manuals are, read
// from the suite's shared configuration file "Dravona.cfg" (which the viewer never writes).
//
// [Main] Left, Top, Width, Height: the window's bounds in pixels. Saving and restoring use the
// same measure (the window's inner area), so a restart does not move or grow the window.
// [Viewer] "Font name", "Font size": the view's default font. Its colour is not kept.
//
// Several copies of the viewer share the ini file; the last one to save wins.

#include <string>

namespace manualviewer {

struct TWindowBounds {
    int Left = 200;
    int Top = 112;
    int Width = 696;
    int Height = 521;
};

struct TViewFont {
    std::string Name = "Times New Roman";
    int Size = 10;
};

class TRestoreState {
public:
    // Fits Form to a screen of ScreenWidth x ScreenHeight (a smaller screen shrinks it to the
    // screen), places it a third of the free space from the left and from the top (0 when there is
    // none), and then applies the bounds stored in IniFileName, each with the placed value as its
    // default. Stored bounds are used as they stand, even when they lie off the screen.
    void RestoreWindow(TWindowBounds& Form, int ScreenWidth, int ScreenHeight, const std::string& IniFileName);

    // Font's name and size from the ini file ("Times New Roman" and 10 when missing; a size below
    // 1 counts as missing).
    void RestoreFont(TViewFont& Font, const std::string& IniFileName);
};

class TSaveState {
public:
    // Writes the window's bounds. Raises platform::EIniFileError when the file cannot be written.
    void SaveWindow(const TWindowBounds& Form, const std::string& IniFileName);
    // Writes the font's name and size. Raises platform::EIniFileError when the file cannot be written.
    void SaveFont(const TViewFont& Font, const std::string& IniFileName);
};

// The viewer's ini file for the executable ProgramFile: its path with the extension ".ini".
std::string ViewerIniFile(const std::string& ProgramFile);

// The manuals' folder from "<ProgramFolder>Dravona.cfg" [SearchPath] ManualFolder, with "\" read
// as "/" and a trailing "/" added. A missing file or key gives ProgramFolder + "Manual/"; an
// empty value stays empty, so the manuals are looked for relative to the current folder.
std::string ReadManualFolder(const std::string& ProgramFolder);

}  // namespace manualviewer
