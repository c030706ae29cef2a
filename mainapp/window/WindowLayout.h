#pragma once
// TWindowLayout: the layout keeper (LayOutManager.h) wired to the main window: the splitters as
// its geometry (SplitterGeometry.h) with their designed positions, the splitters' move handlers,
// the window's resize handler and the first restore of the layout.
//
// Splitters: the pane the window aligns to the client area takes every resize (stretch factor 1,
// the other 0), so remembered panes keep their size.
//
// The first restore happens once, after the window's first show and layout pass; when the window
// shows maximised, after the first resize that reaches the maximised size. StartingUp() is true
// around it, so the resize handler leaves the layout alone meanwhile.
//
// The lists above the two editors (the dream list with the years, the diary list) grow and
// shrink with the window: a resize that does not switch between normal and maximised gives each
// list its share of the new room, its height in the same proportion to its splitter's room as
// before, and the dream list's height is what the layout keeper remembers. Where the user's file
// holds no height for such a list, the designed one holds at the designed window's height, and
// a window opened taller shares the rest in the same way.
//
// The layout reads and writes the user's file only while the window names one (ILayoutWindow).

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QMainWindow;
class QSplitter;

namespace journal {
class TPondLog;
}

namespace mainapp {

class TLayOutManager;
class TSplitterGeometry;

// What the layout needs of the main window besides its widgets.
class ILayoutWindow {
public:
    virtual ~ILayoutWindow() = default;
    // The user's "Dravona.ini"; empty while no user is known (nothing is read or written then).
    virtual const std::string& LayoutIniFile() = 0;
    // True while the program's start-up runs: a resize leaves the layout alone then.
    virtual bool StartingUp() const noexcept = 0;
};

class TWindowLayout : public QObject {
public:
    // Sizes window's splitters to the designed layout, gives the keeper (which reports to log)
    // its widths and the dream list's height from it, and watches the splitters and the window.
    // REQUIRES: window's widgets exist; window, owner and log outlive this object, which is a
    // child of window.
    TWindowLayout(QMainWindow& window, ILayoutWindow& owner, journal::TPondLog& log);
    ~TWindowLayout() override;

    // The state restore's step: the keeper takes the window's state.
    void RememberWindowState();
    // The close query's save; nothing before the first restore.
    void SaveLayout();
    // The first restore of the layout, as the first show does it.
    void RestoreLayout();
    bool LayoutRestored() const noexcept { return layoutRestored_; }
    bool StartingUp() const noexcept { return startingUp_; }
    // Called after each first restore (tests wait for it).
    std::function<void()> OnLayoutRestored;

    // The description's flip button: shows or hides the scales and labels lists beside the
    // description; shown, they take exactly their remembered width (and the handle) from the
    // editor.
    void FlipDescriptionLists();

    TLayOutManager& Keeper() noexcept { return *keeper_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The client pane of each splitter takes every resize; the designed positions.
    void SetUpSplitters();
    void WireSplitters();
    void FormResize();
    // Gives the lists their share of the room that changed since the last call (see above).
    void ShareListRooms();
    // Sets the list of splitter (its first pane) to its share of the splitter's room, where the
    // room was roomBefore when the list had its present height.
    void ScaleList(QSplitter* splitter, int roomBefore);

    QMainWindow& window_;
    ILayoutWindow& owner_;
    std::unique_ptr<TSplitterGeometry> geometry_;
    std::unique_ptr<TLayOutManager> keeper_;
    bool shown_ = false;                // the first show was seen
    bool waitingForMaximised_ = false;  // shown maximised: the first restore waits for the resize
    bool layoutRestored_ = false;       // the first restore ran
    bool startingUp_ = false;           // set around the first restore
    std::map<QSplitter*, int> listRooms_;  // each list splitter's room when its list was last sized
    bool sharePending_ = false;         // ShareListRooms is posted and has not run yet
    bool roomsSwitched_ = false;        // a normal-maximised switch set the lists: the rooms are taken as they come
};

}  // namespace mainapp
