#pragma once
// TWindowContexts: the main window's menu contexts, edit-command set and layout keeper, wired to
// its widgets. It holds the Qt adapters of the plain classes (a panel's visible flag, a menu
// action, the clipboard and format commands, the splitters as layout geometry) and the window's
// handlers that feed them: the splitters' move handlers, the window's resize handler and the
// first restore of the layout.
//
// Splitters: each splitter the layout names is the handle (objectName = that name) of a
// QSplitter between the panes on its two sides; its top or left is the size of the pane before
// it. The pane the window aligns to the client area takes every resize (stretch factor 1, the
// other 0), so remembered panes keep their size.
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

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainapp/menus/ClipboardKeyFilter.h"
#include "mainapp/menus/EditEnabling.h"
#include "mainapp/menus/ContextCenter.h"
#include "mainapp/window/LayOutManager.h"

class QAction;
class QSplitter;
class QWidget;

namespace mainapp {

class TDravonaApp;

// A panel is visible while it is not hidden, whether or not its notebook page shows.
class TWidgetPanel : public IContextControl {
public:
    explicit TWidgetPanel(QWidget* widget) : widget_(widget) {}
    bool Visible() const override;
    QWidget* Widget() const noexcept { return widget_; }

private:
    QPointer<QWidget> widget_;
};

class TWindowContexts : public QObject {
public:
    // Builds the adapters and the keeper (its widths and the horizontal description splitter
    // from the designed window) and hands the switcher to the window's page commands.
    explicit TWindowContexts(TDravonaApp& window);
    ~TWindowContexts() override;

    // The start-up's menu contexts (four pages, the Dream page active).
    void SetUpMenuContexts();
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

    // The panel adapter of a context panel (DescriptionListsPanel, NotesListPanel, DiaryPanel);
    // nullptr for any other widget.
    const IContextControl* Panel(const QWidget* widget) const;
    // ContextControlChanged for that panel.
    void PanelChanged(const QWidget* widget);
    // ContextUpdate: the Context menu follows its items again (after Advanced Mode showed or hid
    // them).
    void ContextUpdate() { mainapp::ContextUpdate(center_); }
    // The description's flip button: shows or hides the scales and labels lists beside the
    // description; shown, they take exactly their remembered width (and the handle) from the
    // editor. The Context menu follows.
    void FlipDescriptionLists();

    TLayOutManager& Keeper() noexcept { return *keeper_; }
    IEditCommands& Commands() noexcept;
    ILayoutGeometry& Geometry() noexcept;
    // The clipboard-key rule; watches the editors, the search box and both viewers already.
    TClipboardKeyFilter& ClipboardKeys() noexcept { return *clipboardKeys_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TActionItem;
    class TCommands;
    class TGeometry;
    void WireSplitters();
    void FormResize();
    // Gives the lists their share of the room that changed since the last call (see above).
    void ShareListRooms();
    // Sets the list of splitter (its first pane) to its share of the splitter's room, where the
    // room was roomBefore when the list had its present height.
    void ScaleList(QSplitter* splitter, int roomBefore);

    TDravonaApp& window_;
    std::vector<std::unique_ptr<TWidgetPanel>> panels_;
    std::vector<std::unique_ptr<TActionItem>> items_;
    TContextCenter center_;
    std::unique_ptr<TCommands> commands_;
    std::unique_ptr<TGeometry> geometry_;
    std::unique_ptr<TLayOutManager> keeper_;
    TClipboardKeyFilter* clipboardKeys_ = nullptr;  // a child of this object
    bool shown_ = false;            // the first show was seen
    bool waitingForMaximised_ = false;  // shown maximised: the first restore waits for the resize
    bool layoutRestored_ = false;   // the first restore ran
    bool startingUp_ = false;       // set around the first restore
    std::map<QSplitter*, int> listRooms_;  // each list splitter's room when its list was last sized
    bool sharePending_ = false;     // ShareListRooms is posted and has not run yet
    bool roomsSwitched_ = false;    // a normal-maximised switch set the lists: the rooms are taken as they come
};

}  // namespace mainapp
