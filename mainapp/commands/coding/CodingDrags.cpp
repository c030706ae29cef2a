/*
 * Turns mouse and drop events of the main window into coding operations. One event filter watches
 * four viewports: right-button drags from the description and the dream page are tracked by hand
 * through state_ and an override cursor, while exercises travel from their list to the analysis
 * editor as a real Qt drag. A release over the dream list goes to TAnalysisDrop, and one over the
 * dictionary viewer goes to DropSymbol. Every tracked drag must pass through BeginDrag and
 * EndDrag, which keep the state, the application's cursor stack and the dream list's context menu
 * in step. Double-clicks on exercises, clicks on links and the list's delete request are handled
 * here as well.
 */
#include "mainapp/commands/coding/CodingDrags.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextEdit>

#include "controls/lists/Chapter.h"
#include "controls/lists/DreamList.h"
#include "journal/JournalServices.h"
#include "journal/LabelModule.h"
#include "journal/PondLog.h"
#include "journal/ProgramStart.h"
#include "journal/analysis/TypeModule.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/coding/MediaCommands.h"
#include "mainapp/dialogs/MethodWizard.h"
#include "mainapp/editor/DravRichText.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"
#include "platform/ui/QtText.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/program/Application.h"

namespace mainapp {

namespace {

using platform::ui::FromQString;
using platform::ui::ToQString;

// A coding wizard of the window: made at start-up, so looked up at every call.
class TWizardSeat : public ICodingWizard {
public:
    // Takes the lookup as a separate function because each kind of wizard has its own method for
    // it, such as CharacterExists or EmotionExists.
    TWizardSeat(std::function<journal::THallWizard*()> wizard, std::function<std::int32_t(const std::string&)> lookup)
        : wizard_(std::move(wizard)), lookup_(std::move(lookup)) {}
    std::int32_t Lookup(const std::string& name) override { return wizard_() ? lookup_(name) : 0; }
    void Reset() override { wizard_()->Reset(); }
    void StartNew(const std::string& name) override { wizard_()->StartNew(name); }
    std::optional<std::int32_t> ShowModal() override {
        journal::THallWizard* wizard = wizard_();
        // exec blocks until the dialog closes; the saved ID is read only after an accepted run, so
        // a cancel gives no value and the caller codes nothing.
        if (wizard->exec() != QDialog::Accepted) return std::nullopt;
        return wizard->SavedNameID();
    }

private:
    std::function<journal::THallWizard*()> wizard_;
    std::function<std::int32_t(const std::string&)> lookup_;
};

// The selected text of an editor or viewer as the journal's text (paragraph ends as line feeds).
std::string SelectedText(const QTextEdit& edit) {
    // Qt marks the breaks in a selection with U+2029 and U+2028 instead of line feeds. Without the
    // two replacements a selection over two paragraphs would carry those characters into the coded
    // name.
    QString text = edit.textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return FromQString(text);
}

// widgetAt returns the innermost widget, for a list or viewer usually its viewport, so the parents
// are climbed until the container is met. A null widget, as when the pointer is outside the
// program's windows, gives false.
bool IsInside(const QWidget* widget, const QWidget* container) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w == container) return true;
    return false;
}

}  // namespace

TCodingDrags::TCodingDrags(ICodingWindow& window) : window_(window) {
    // The drag takes ownership of data through setMimeData. exec returns only when the drag has
    // ended, so the drop on the analysis editor is handled while this call is still running.
    StartExerciseDrag = [this](QMimeData* data) {
        auto* drag = new QDrag(&window_.ExerciseList());
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        drag->deleteLater();
    };

    // The order of the four seats is fixed by Drop, which takes them by index: 0 character, 1
    // emotion, 2 object, 3 social.
    wizards_[0] = std::make_unique<TWizardSeat>([this] { return window_.Wizards().Character; },
                                                [this](const std::string& n) { return window_.Wizards().Character->CharacterExists(n); });
    wizards_[1] = std::make_unique<TWizardSeat>([this] { return window_.Wizards().Emotion; },
                                                [this](const std::string& n) { return window_.Wizards().Emotion->EmotionExists(n); });
    wizards_[2] = std::make_unique<TWizardSeat>([this] { return window_.Wizards().Object; },
                                                [this](const std::string& n) { return window_.Wizards().Object->ObjectExists(n); });
    wizards_[3] = std::make_unique<TWizardSeat>([this] { return window_.Wizards().Social; },
                                                [this](const std::string& n) { return window_.Wizards().Social->InteractionExists(n); });

    // On X11 a context menu opens on the press, which would end the drag at once.
    window_.Editor(TEditorKind::Description).setContextMenuPolicy(Qt::NoContextMenu);
    window_.Viewer(TViewerKind::Dream).setContextMenuPolicy(Qt::NoContextMenu);
    // A scroll area receives its mouse and drop events on its viewport, so the filter has to sit
    // there and not on the editor or list itself. The pointers are kept so that eventFilter can
    // tell the sources apart without asking the window.
    descriptionViewport_ = window_.Editor(TEditorKind::Description).viewport();
    viewerViewport_ = window_.Viewer(TViewerKind::Dream).viewport();
    methodViewport_ = window_.ExerciseList().viewport();
    analysisViewport_ = window_.Editor(TEditorKind::Analysis).viewport();
    for (QObject* viewport : {descriptionViewport_, viewerViewport_, methodViewport_, analysisViewport_})
        viewport->installEventFilter(this);
    window_.ExerciseList().setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(&window_.ExerciseList(), &QListWidget::itemDoubleClicked, this,
                     platform::ui::Guarded([this] { MethodBoxDblClick(); }));

    window_.DreamList().OnDelete = [this](QObject*, controls::TChapter*) {
        platform::ui::Guarded([this] { DreamListDelete(); })();
    };
    window_.Viewer(TViewerKind::Dream).OnHotSpotClick = [this](const std::string& src) {
        platform::ui::Guarded([this, src] { DreamViewerHotSpotClick(src); })();
    };
    // The module is asked for at each click, so a click before it exists does nothing.
    window_.Viewer(TViewerKind::Dictionary).OnHotSpotClick = [this](const std::string& src) {
        platform::ui::Guarded([this, src] {
            if (window_.SymbolModule()) window_.SymbolModule()->FollowLink(src);
        })();
    };
}

// The override cursor belongs to the whole application and would outlive this object. It is
// restored directly because EndDrag would also reach for the window's dream list and action.
TCodingDrags::~TCodingDrags() {
    if (state_ != TDragState::None) QGuiApplication::restoreOverrideCursor();
}

// ---- the right-button drags ----

bool TCodingDrags::IsDescriptionDragging() {
    // More than a query: it also sets the dream list's context menu to match the state. During a
    // description drag the menu is off, so that the right button released over the list drops
    // words instead of opening it; otherwise the menu follows the AdvancedMode1 action. BeginDrag
    // and EndDrag call it for this effect and ignore the result, and state_ must be set before the
    // call.
    const bool dragging = state_ == TDragState::Description;
    if (dragging)
        window_.DreamList().setContextMenuPolicy(Qt::NoContextMenu);
    else
        window_.SetDreamListPopup(window_.Action("AdvancedMode1")->isChecked());
    return dragging;
}

void TCodingDrags::BeginDrag(TDragState state) {
    // A drag still open is closed first, because override cursors are stacked: a second push with
    // a single restore would leave the drag cursor on screen.
    if (state_ != TDragState::None) EndDrag();
    state_ = state;
    QGuiApplication::setOverrideCursor(QCursor(Qt::DragMoveCursor));
    IsDescriptionDragging();
}

void TCodingDrags::EndDrag() {
    // Without a drag there is no cursor of ours on the stack, and a restore would take off someone
    // else's.
    if (state_ == TDragState::None) return;
    state_ = TDragState::None;
    QGuiApplication::restoreOverrideCursor();
    IsDescriptionDragging();
}

// The pressed viewport keeps receiving moves while the button is down, even outside its bounds, so
// the widget under the pointer is found from the global position. The copy cursor shows over the
// target, the move cursor over the source and the forbidden one elsewhere.
void TCodingDrags::ShowDragCursor(const QPoint& global) {
    QWidget* under = QApplication::widgetAt(global);
    QWidget* target = state_ == TDragState::Description ? static_cast<QWidget*>(&window_.DreamList())
                                                        : static_cast<QWidget*>(&window_.Viewer(TViewerKind::Dictionary));
    QWidget* source = state_ == TDragState::Description ? static_cast<QWidget*>(&window_.Editor(TEditorKind::Description))
                                                        : static_cast<QWidget*>(&window_.Viewer(TViewerKind::Dream));
    const Qt::CursorShape shape = IsInside(under, target)   ? Qt::DragCopyCursor
                                  : IsInside(under, source) ? Qt::DragMoveCursor
                                                            : Qt::ForbiddenCursor;
    // Replaces the cursor on top of the stack instead of pushing another, so the one restore in
    // EndDrag is enough however many moves there were.
    QGuiApplication::changeOverrideCursor(QCursor(shape));
}

// True keeps the event from the viewport; false lets the widget handle it as usual.
bool TCodingDrags::eventFilter(QObject* watched, QEvent* event) {
    // Compared as pointers only: while the window goes, its widgets are half destroyed.
    if (watched == descriptionViewport_) return DescriptionEvent(event);
    if (watched == viewerViewport_) return ViewerEvent(event);
    if (watched == methodViewport_) return MethodBoxEvent(event);
    if (watched == analysisViewport_) return AnalysisEditorEvent(event);
    return false;
}

// The left button is only observed, to recognise clicks on links, and its events always go on to
// the editor. The right button is taken over completely, even when no drag may begin. A quick
// second press arrives as a double-click event, so both kinds are treated as a press.
bool TCodingDrags::DescriptionEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                leftPress_ = mouse->globalPosition().toPoint();
                leftPressed_ = true;
                return false;
            }
            if (mouse->button() != Qt::RightButton) return false;
            // No drag begins while the journal is closed or HiddenExcluded answers true; the press
            // is swallowed all the same.
            if (window_.JournalOpen() && !window_.HiddenExcluded()) BeginDrag(TDragState::Description);
            return true;  // caret and selection stay as they are
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (state_ != TDragState::Description) return false;
            if (!(mouse->buttons() & Qt::RightButton)) {
                EndDrag();  // the button went up elsewhere
                return false;
            }
            ShowDragCursor(mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // A click is a release close to its press. With a drag distance of 10, a pointer
                // that moved 3 across and 4 down counts 7 and opens the link, while 6 and 5 count
                // 11 and are taken as a selection.
                const bool click = leftPressed_ && (mouse->globalPosition().toPoint() - leftPress_).manhattanLength() <
                                                       QApplication::startDragDistance();
                leftPressed_ = false;
                const QString href = window_.Editor(TEditorKind::Description).anchorAt(mouse->position().toPoint());
                if (click && !href.isEmpty()) TMediaCommands::OpenLink(FromQString(href));
                return false;
            }
            if (mouse->button() != Qt::RightButton) return false;
            if (state_ == TDragState::Description) {
                // The position is copied before the drag ends, and the drag ends before the drop
                // runs: the drop may open a modal wizard, which must not appear under the drag
                // cursor or with state_ still set.
                const QPoint global = mouse->globalPosition().toPoint();
                EndDrag();
                platform::ui::Guarded([this, global] { DreamListRMouseUp(global); })();
            }
            return true;
        }
        default:
            return false;
    }
}

void TCodingDrags::DreamListRMouseUp(const QPoint& global) {
    if (!window_.JournalOpen()) return;
    QWidget* under = QApplication::widgetAt(global);
    if (!IsInside(under, &window_.DreamList())) return;  // released elsewhere: nothing is coded
    // ChapterAtPos is given viewport coordinates, so the screen position is converted first. A
    // point on no chapter ends the drop.
    const QPoint at = window_.DreamList().viewport()->mapFromGlobal(global);
    controls::TChapter* chapter = nullptr;
    if (!window_.DreamList().ChapterAtPos(at.x(), at.y(), chapter) || chapter == nullptr) return;
    // The two modules are needed only until the drop object exists, since it keeps the pointers it
    // was made with.
    if (!drop_ && (!window_.TypeModule() || !window_.LabelModule())) return;
    Drop().Drop(chapter->Title, SelectedText(window_.Editor(TEditorKind::Description)));
}

// Made at the first use, so that the modules and the journal's list are there to be copied into
// the parts; callers check the modules beforehand. The current dream and the theme IDs go through
// callbacks and are asked of the window anew each time.
TAnalysisDrop& TCodingDrags::Drop() {
    if (!drop_) {
        TAnalysisDropParts parts;
        parts.CharacterWizard = wizards_[0].get();
        parts.EmotionWizard = wizards_[1].get();
        parts.ObjectWizard = wizards_[2].get();
        parts.SocialWizard = wizards_[3].get();
        parts.Types = window_.TypeModule();
        parts.Labels = window_.LabelModule();
        parts.FindThemeID = [this](const std::string& name) { return window_.FindThemeID(name); };
        parts.List = journal::Services().DreamList;
        parts.DreamID = [this] { return window_.CurrentDreamID(); };
        drop_ = std::make_unique<TAnalysisDrop>(std::move(parts));
    }
    return *drop_;
}

void TCodingDrags::DreamListDelete() {
    if (!window_.JournalOpen()) return;
    const int index = window_.DreamList().ItemIndex();
    controls::TChapter* chapter = nullptr;
    // A negative index means that no line is selected. A line that belongs to no chapter is left
    // alone too, as the chapter's title decides what is removed.
    if (index < 0 || !window_.DreamList().ChapterOfItem(index, chapter) || chapter == nullptr) return;
    if (!drop_ && (!window_.TypeModule() || !window_.LabelModule())) return;
    // The text is copied before Delete, which rebuilds the list's lines.
    const std::string line = window_.DreamList().Items().Strings(index);
    Drop().Delete(chapter->Title, chapter->ChapterID, line);
}

// Follows the same course as DescriptionEvent for the right button, with its own state, so a move
// or release in one source never acts on a drag begun in the other. The left button is left to the
// viewer.
bool TCodingDrags::ViewerEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) return false;
            if (window_.JournalOpen() && !window_.HiddenExcluded()) BeginDrag(TDragState::Viewer);
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (state_ != TDragState::Viewer) return false;
            // The release went to another widget, so the drag is closed here without a drop;
            // otherwise the cursor would stay changed.
            if (!(mouse->buttons() & Qt::RightButton)) {
                EndDrag();
                return false;
            }
            ShowDragCursor(mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) return false;
            if (state_ == TDragState::Viewer) {
                const QPoint global = mouse->globalPosition().toPoint();
                EndDrag();
                // Tested after EndDrag, so a release anywhere else still restores the cursor and
                // simply adds no word.
                if (IsInside(QApplication::widgetAt(global), &window_.Viewer(TViewerKind::Dictionary)))
                    platform::ui::Guarded([this] { MorveViewerMouseUp(); })();
            }
            return true;
        }
        default:
            return false;
    }
}

// Supplies DropSymbol with its window-bound callbacks. They capture only this and are called
// before DropSymbol returns, so the local drop outlives their use. Any answer other than Yes,
// closing the box included, stops the drop.
void TCodingDrags::MorveViewerMouseUp() {
    TSymbolDrop drop;
    drop.Confirm = [this](const std::string& question) {
        return platform::ui::MessageDlg(question, platform::ui::TMsgDlgType::mtConfirmation,
                                        platform::ui::mbYes | platform::ui::mbNo, window_.DialogParent()) == platform::ui::mrYes;
    };
    drop.AddWord = [this](const std::string& word) { OpenDictionaryWord(1, word); };
    drop.RebuildDreamPage = [this] {
        window_.ShowDreamDescription();
    };
    DropSymbol(drop, SelectedText(window_.Viewer(TViewerKind::Dream)), window_.Action("ConfirmSymbolDropping1")->isChecked());
}

void TCodingDrags::DreamViewerHotSpotClick(const std::string& src) {
    // A link to a file of the Pictures folder (or a full path) opens it; any other link is a word
    // of the dream, whose symbol is shown.
    const std::string file = window_.Viewer(TViewerKind::Dream).ExpandLink(src);
    if (!file.empty() && platform::FileExists(file)) {
        journal::ShellOpen(file);
        return;
    }
    // The link is passed on as it was written, not in its expanded form, since here it names a
    // word and not a path.
    if (window_.SymbolModule()) window_.SymbolModule()->ShowSymbol(src);
}

// ---- exercises ----

bool TCodingDrags::MethodBoxEvent(QEvent* event) {
    // The press is remembered and a drag starts only once the pointer has moved far enough. A
    // double-click clears the remembered press, so a small movement during it does not start a
    // drag while the exercise is being opened.
    if (event->type() == QEvent::MouseButtonDblClick) {
        methodPressed_ = false;
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        methodPressed_ = mouse->button() == Qt::LeftButton;
        methodPress_ = mouse->position().toPoint();
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        methodPressed_ = false;
        return false;
    }
    if (event->type() != QEvent::MouseMove || !methodPressed_) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The release was missed, so the remembered press no longer counts.
    if (!(mouse->buttons() & Qt::LeftButton)) {
        methodPressed_ = false;
        return false;
    }
    // Small moves are swallowed, which keeps the list from changing its selection by dragging
    // while it is still open whether a drag will follow.
    if ((mouse->position().toPoint() - methodPress_).manhattanLength() < QApplication::startDragDistance()) return true;
    // Cleared before the drag runs, because the release then goes to the drag and not to this
    // viewport; a press left set would start another drag at the next move.
    methodPressed_ = false;
    // The item is taken where the button went down, not where the pointer is now, which may
    // already be the neighbouring line. A line whose user data is missing reads as 0 and cannot be
    // dragged.
    QListWidgetItem* item = window_.ExerciseList().itemAt(methodPress_);
    if (item == nullptr || !window_.HasDreams() || item->data(Qt::UserRole).toInt() <= 0) return true;
    window_.ExerciseList().setCurrentItem(item);
    auto* data = new QMimeData;
    // The line's text travels as UTF-8 under the private format, and AnalysisEditorEvent decodes
    // it the same way.
    data->setData(kExerciseMimeType, item->text().toUtf8());
    StartExerciseDrag(data);
    return true;
}

// Enter and move events are answered as well as the drop, since Qt delivers a drop only where the
// drag was accepted before. All three classes derive from QDropEvent, so one cast serves them.
bool TCodingDrags::AnalysisEditorEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasFormat(kExerciseMimeType)) return false;  // other drops as usual
    const std::string line = FromQString(QString::fromUtf8(drop->mimeData()->data(kExerciseMimeType)));
    // Refused as Insert Picture refuses a text that may not be written; the cursor says so.
    if (window_.Editor(TEditorKind::Analysis).isReadOnly() || !IsExerciseName(line)) {
        // Refused but still reported as handled: with false the editor would get the event and
        // could answer it in its own way.
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // Enter and move only announce that a drop is possible; the text is inserted once, at the drop
    // itself.
    if (type != QEvent::Drop) return true;
    // No separator is added after the folder, so DreamExercise must end with one. For a line
    // "Dialog" the file is Framework.txt in the folder's subfolder Dialog.
    const std::string file = window_.GlobalFolder().DreamExercise() + line + "/Framework.txt";
    platform::ui::Guarded([this, file] {
        if (platform::FileExists(file))
            InsertFramework(file);
        else
            platform::ui::MessageDlg(platform::Format(SNoFrameworkFile, {file}), platform::ui::TMsgDlgType::mtError,
                                     platform::ui::mbOK, window_.DialogParent());
    })();
    return true;
}

// Accepts a line only as a single folder name, because it is joined into a path: "Dialog" passes,
// while "..", "a/b" and an empty line do not. The explicit length 3 makes the zero character part
// of the set; without it the set would end before that character.
bool TCodingDrags::IsExerciseName(const std::string& line) {
    return !line.empty() && line != "." && line != ".." && line.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void TCodingDrags::InsertFramework(const std::string& fileName) {
    TMediaCommands::InsertFramework(window_.Editor(TEditorKind::Analysis), fileName);
}

void TCodingDrags::MethodBoxDblClick() {
    QListWidgetItem* item = window_.ExerciseList().currentItem();
    if (item == nullptr) return;
    const std::string page = window_.GlobalFolder().DreamExercise() + FromQString(item->text()) + "/Index.html";
    // An exercise without an index page is passed over without a message, unlike a missing
    // framework file at a drop.
    if (platform::FileExists(page)) ShowExercise(page);
}

// The wizard is a local object, so its check box and framework file can still be read after exec
// has returned. The check box alone decides on the insertion, however the dialog was closed; with
// no dreams nothing is inserted.
void TCodingDrags::ShowExercise(const std::string& indexFile) {
    if (!window_.JournalOpen()) return;
    TMethodWizard wizard(window_.DialogParent());
    wizard.setObjectName("MethodWizard");
    wizard.LoadMethod(indexFile);
    wizard.exec();
    if (wizard.CheckBox1()->isChecked() && window_.HasDreams()) InsertFramework(wizard.FrameworkFile());
}

}  // namespace mainapp
