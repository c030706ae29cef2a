#pragma once
// TCodingDrags: the main window's pictures, sounds, links and exercises and its two right-button
// drags, wired to the window's widgets. The decisions live in TMediaCommands and TAnalysisDrop;
// this class only turns mouse events into their calls.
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
// other drop on that editor behaves as usual.

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>

#include "mainapp/commands/MediaCommands.h"
#include "mainapp/window/AnalysisDrop.h"

class QMimeData;
class QMouseEvent;
class QDropEvent;
class QWidget;

namespace mainapp {

class TDravonaApp;

class TCodingDrags : public QObject {
public:
    // The MIME type of an exercise dragged from the list: its line text as UTF-8.
    static constexpr const char* kExerciseMimeType = "application/x-dravona-exercise";

    enum class TDragState { None, Description, Viewer };

    explicit TCodingDrags(TDravonaApp& window);
    ~TCodingDrags() override;

    // The window's menu commands handled here ("InsertPicture1", "InsertSound1",
    // "CreatePicture1"); true when name is one of them. They write their own action text.
    bool RunCommand(const std::string& name);

    TDragState DragState() const noexcept { return state_; }
    // True while a drag from the description lasts; sets the analysis list's popup accordingly.
    bool IsDescriptionDragging();
    bool IsViewerDragging() const noexcept { return state_ == TDragState::Viewer; }

    // The exercise of the list's line: its page, and its framework when the box was ticked.
    void MethodBoxDblClick();
    void ShowExercise(const std::string& indexFile);
    // The open dialogs of "&Insert Picture..." and "Insert &Sound...": the chosen file, nothing on
    // Cancel. A file dialog unless a test puts its own answer here.
    std::function<std::optional<std::string>(TMediaKind kind)> ChooseFile;
    // Starts the drag of an exercise line (its data under kExerciseMimeType); a QDrag unless a
    // test records it instead.
    std::function<void(QMimeData* data)> StartExerciseDrag;
    // The custom dictionary's word dialog (mode 1: add) for the dropped word: the window's
    // OpenDictionaryWord unless a test records it instead.
    std::function<void(int mode, const std::string& word)> OpenDictionaryWord;

    TMediaCommands& Media() noexcept { return *media_; }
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
    bool HasDreams() const;
    std::int32_t CurrentDreamID() const;

    TDravonaApp& window_;
    std::unique_ptr<TMediaCommands> media_;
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
