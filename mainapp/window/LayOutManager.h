#pragma once
// TLayOutManager: the layout keeper. It remembers the main window's splitter positions and side
// list widths, separately for the normal and the maximised window, in the user's ini file
// (sections "Normal Layout" and "Maximized Layout"), and reports every change and every read or
// write as a diagnostic line to the action log's listener.
//
// It reaches the window only through ILayoutGeometry (pane sizes, splitter positions, window
// state, client and screen height), so it is tested with a fake window. A splitter's top or left
// is the size of the pane before it.
//
// Ini read and write errors pass to the caller (the ini class writes atomically, so a failed
// write leaves the file as it was).

#include <string>

namespace journal {
class TPondLog;
}

namespace mainapp {

enum class TLayoutWindowState { Normal, Minimized, Maximized };

// The parts of the main window the keeper measures or sizes.
enum class TLayoutPart {
    Toolbar, StatusPanel, MainNotebook, DreamNotebook, DreamTitlePanel, HorzDescriptionSplitter,
    DescriptionListsPanel, NotesListPanel, AnalysisSplitter, TocSplitter, ExcercisePanel,
    DictSplitter, MorveViewer, DaySplitter, DiaryGrid, DiaryPanel, DiaryTocSplitter,
};

class ILayoutGeometry {
public:
    virtual ~ILayoutGeometry() = default;
    // The main window's current state.
    virtual TLayoutWindowState WindowState() const = 0;
    virtual int ClientHeight() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual int Top(TLayoutPart part) const = 0;
    virtual int Left(TLayoutPart part) const = 0;
    virtual int Width(TLayoutPart part) const = 0;
    virtual int Height(TLayoutPart part) const = 0;
    // Sizes that no longer fit are clamped by the window; a size is never negative.
    virtual void SetWidth(TLayoutPart part, int value) = 0;
    virtual void SetHeight(TLayoutPart part, int value) = 0;
};

class TLayOutManager {
public:
    // iniFile: the user's "Dravona.ini"; log: where the diagnostic lines go.
    TLayOutManager(ILayoutGeometry& geometry, journal::TPondLog& log, std::string iniFile);

    // The state whose layout is in force (a minimised state is kept as normal).
    TLayoutWindowState WindowState() const noexcept { return windowState_; }
    void SetWindowState(TLayoutWindowState state) noexcept;
    void SetIniFile(std::string iniFile) { iniFile_ = std::move(iniFile); }

    int ScalesListWidth = 0;
    int AnalysisListWidth = 0;
    int LastHorzDescSplitt() const noexcept { return lastHorzDescSplitt_; }
    int LastExerciseSplitt() const noexcept { return lastExerciseSplitt_; }
    int LastDictSplitt() const noexcept { return lastDictSplitt_; }
    // Each stores the value and reports "<name> changed to: <value>".
    void SetLastHorzDescSplitt(int value);
    void SetLastExerciseSplitt(int value);
    void SetLastDictSplitt(int value);

    // Reads the section of the state in force and applies it to the window.
    void RestoreSplitters();
    // Writes the section of the state in force.
    void SaveSplitters();
    // True when the window went from normal to maximised or back; minimised never counts.
    bool StateChanged() const;
    // Saves under the old state's section, takes the window's state, restores the new section.
    void SwitchNormalMaximized();

    // "Maximized Layout" or "Normal Layout".
    std::string SectionName() const;

private:
    void Report(const std::string& line);

    ILayoutGeometry& geometry_;
    journal::TPondLog& log_;
    std::string iniFile_;
    TLayoutWindowState windowState_ = TLayoutWindowState::Normal;
    int lastHorzDescSplitt_ = 0;
    int lastExerciseSplitt_ = 0;
    int lastDictSplitt_ = 0;
};

}  // namespace mainapp
