#pragma once
// TCodingDrags: the main window's coding by drag and drop, wired to the window's widgets: the two
// right-button drags (words of the description onto the analysis list, words of the dream page
// onto the dictionary viewer), the exercises (a double-click shows one, a drag drops its
// framework into the analysis editor), the Delete key of the analysis list, and the links of the
// description and the two viewers. The decisions live in TAnalysisDrop, DropSymbol and
// TMediaCommands; this class only turns mouse events into their calls. The window comes through
// ICodingWindow.
//
// The right-button drags. On X11 a pressed button grabs the pointer for the widget where it was
// pressed, so the target never sees the moves or the release: the drag is an explicit state of
// the source (none, from the description, from the dream page), its release looks up the widget
// under the pointer (and, over the analysis list, the chapter there; below the last line the last
// chapter). An override cursor picked from the widget under the pointer shows where a release
// would drop; a release anywhere else ends the drag and the cursor comes back.
// - The description editor and the dream page open no context menu, and their right press leaves
//   caret and selection alone. A guest's press starts no drag.
// - While a description drag lasts the analysis list has no popup menu.
//
// The exercise drag is a QDrag with a private MIME type: the analysis editor accepts it, and any
// other drop on that editor behaves as usual. It is refused while the analysis editor is
// read-only (a guest's), and when its line is no single folder name (IsExerciseName): another
// program can drop the same type, and the framework is read from the named folder.

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mainapp/commands/WindowParts.h"
#include "mainapp/commands/coding/AnalysisDrop.h"
#include "mainapp/commands/tools/AnalysisCommands.h"

class QAction;
class QListWidget;
class QMimeData;
class QMouseEvent;
class QDropEvent;
class QWidget;

namespace controls {
class TDreamList;
}
namespace journal {
class TGlobalFolder;
class TLabelModule;
class TSymbolModule;
class TTypeModule;
}  // namespace journal
namespace platform::ui {
class THTMLView;
}

namespace mainapp {

namespace editor {
class TDravRichText;
}

// What the coding drags need of the main window.
class ICodingWindow {
public:
    virtual ~ICodingWindow() = default;
    // True while the journal data module is open; without it the drags code nothing.
    virtual bool JournalOpen() = 0;
    // True while the journal is open and holds a dream the dream list shows.
    virtual bool HasDreams() = 0;
    // The JournalID of the current dream. REQUIRES: the journal is open.
    virtual std::int32_t CurrentDreamID() = 0;
    // True while the journal leaves hidden entries out (a guest); false while it is not open.
    virtual bool HiddenExcluded() = 0;
    // The OwnID of the personal theme called name, else 0. REQUIRES: the journal is open.
    virtual std::int32_t FindThemeID(const std::string& name) = 0;
    // The dream page shows the current dream again; nothing while the journal is not open.
    virtual void ShowDreamDescription() = 0;
    // The modules and wizards of the state restore; each nullptr before it.
    virtual journal::TSymbolModule* SymbolModule() = 0;
    virtual journal::TTypeModule* TypeModule() = 0;
    virtual journal::TLabelModule* LabelModule() = 0;
    virtual TCodingWizards Wizards() = 0;
    // The program's folders: the exercises.
    virtual journal::TGlobalFolder& GlobalFolder() = 0;
    // The widgets the drags start from and end on.
    virtual editor::TDravRichText& Editor(TEditorKind kind) = 0;
    virtual platform::ui::THTMLView& Viewer(TViewerKind kind) = 0;
    virtual QListWidget& ExerciseList() = 0;
    virtual controls::TDreamList& DreamList() = 0;
    // The menu item of that name (Advanced Mode, Confirm Symbol Drop); nullptr when there is none.
    virtual QAction* Action(const std::string& name) const = 0;
    // The analysis list's popup: the advanced one or the simple one.
    virtual void SetDreamListPopup(bool advanced) = 0;
    virtual QWidget* DialogParent() = 0;
};

class TCodingDrags : public QObject {
public:
    // The MIME type of an exercise dragged from the list: its line text as UTF-8.
    static constexpr const char* kExerciseMimeType = "application/x-dravona-exercise";

    enum class TDragState { None, Description, Viewer };

    // True when line can name an exercise: one folder of the exercise folder, so neither empty,
    // "." nor "..", and without "/", "\\" or NUL.
    static bool IsExerciseName(const std::string& line);

    // Watches the window's widgets from now on. REQUIRES: the window's widgets exist.
    explicit TCodingDrags(ICodingWindow& window);
    ~TCodingDrags() override;

    // Test hook: where the drag stands.
    TDragState DragState() const noexcept { return state_; }
    // True while a drag from the description lasts; sets the analysis list's popup accordingly.
    bool IsDescriptionDragging();
    bool IsViewerDragging() const noexcept { return state_ == TDragState::Viewer; }

    // The exercise of the list's line: its page, and its framework when the box was ticked.
    void MethodBoxDblClick();
    void ShowExercise(const std::string& indexFile);
    // Starts the drag of an exercise line (its data under kExerciseMimeType); a QDrag unless a
    // test records it instead.
    std::function<void(QMimeData* data)> StartExerciseDrag;
    // The custom dictionary's word dialog (mode 1: add) for the dropped word: the dictionary
    // commands' OpenDictionaryWord, unless a test records it instead.
    std::function<void(int mode, const std::string& word)> OpenDictionaryWord;
    // The drops over the window's modules; REQUIRES: the type and label modules exist.
    TAnalysisDrop& Drop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool DescriptionEvent(QEvent* event);
    bool ViewerEvent(QEvent* event);
    bool MethodBoxEvent(QEvent* event);
    bool AnalysisEditorEvent(QEvent* event);
    void BeginDrag(TDragState state);
    void EndDrag();
    void ShowDragCursor(const QPoint& global);
    void DreamListRMouseUp(const QPoint& global);
    void MorveViewerMouseUp();
    void DreamListDelete();
    void DreamViewerHotSpotClick(const std::string& src);
    void InsertFramework(const std::string& fileName);

    ICodingWindow& window_;
    std::unique_ptr<TAnalysisDrop> drop_;
    std::unique_ptr<ICodingWizard> wizards_[4];
    // The viewports whose events are watched.
    QObject* descriptionViewport_ = nullptr;
    QObject* viewerViewport_ = nullptr;
    QObject* methodViewport_ = nullptr;
    QObject* analysisViewport_ = nullptr;
    TDragState state_ = TDragState::None;
    QPoint leftPress_;           // where the left button went down in the description
    bool leftPressed_ = false;
    QPoint methodPress_;         // where a possible exercise drag began
    bool methodPressed_ = false;
};

}  // namespace mainapp
