/*
 * Turns mouse and drop events of four watched viewports into media commands, analysis drops,
 * symbol drops and exercise drags. The constructor wires callbacks and wizard seats to the window
 * and installs the event filter, which hands events on by viewport. The two right-button drags
 * share state_ and one override cursor: BeginDrag sets both, ShowDragCursor changes the shape, and
 * EndDrag must undo both before a drop is carried out. The analysis drop object is built at its
 * first use, since it takes pointers to modules that have to exist by then.
 */
#include "mainapp/window/CodingDrags.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextEdit>

#include "controls/Chapter.h"
#include "controls/DreamList.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/JournalServices.h"
#include "journal/LabelModule.h"
#include "journal/PondLog.h"
#include "journal/Utilities.h"
#include "journal/analysis/TypeModule.h"
#include "journal/dialogs/HallWizard.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/dialogs/SmallDialogs.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/HTMLView.h"
#include "platform/ui/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace mainapp {

namespace {

using platform::ui::FromQString;
using platform::ui::ToQString;

// A coding wizard of the window: made at start-up, so looked up at every call.
class TWizardSeat : public ICodingWizard {
public:
    TWizardSeat(std::function<journal::THallWizard*()> wizard, std::function<std::int32_t(const std::string&)> lookup)
        : wizard_(std::move(wizard)), lookup_(std::move(lookup)) {}
    // Gives 0 while there is no wizard, because lookup_ goes through the same pointer without a
    // test of its own.
    std::int32_t Lookup(const std::string& name) override { return wizard_() ? lookup_(name) : 0; }
    // Reset, StartNew and ShowModal use the pointer untested, so the wizard must exist before they
    // are called.
    void Reset() override { wizard_()->Reset(); }
    void StartNew(const std::string& name) override { wizard_()->StartNew(name); }
    std::optional<std::int32_t> ShowModal() override {
        journal::THallWizard* wizard = wizard_();
        // A cancelled wizard gives nothing; the saved id is read only after the dialog was
        // accepted.
        if (wizard->exec() != QDialog::Accepted) return std::nullopt;
        return wizard->SavedNameID();
    }

private:
    std::function<journal::THallWizard*()> wizard_;
    std::function<std::int32_t(const std::string&)> lookup_;
};

// The selected text of an editor or viewer as the journal's text (paragraph ends as line feeds).
std::string SelectedText(const QTextEdit& edit) {
    QString text = edit.textCursor().selectedText();
    // QTextCursor::selectedText separates paragraphs with U+2029 and soft line breaks with U+2028
    // instead of line feeds. Both are replaced, so two selected paragraphs "a" and "b" come out as
    // "a", a line feed, "b".
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return FromQString(text);
}

// Climbs the parent chain, so a viewport or other child counts as inside its container, and the
// container counts as inside itself. A null widget, as widgetAt gives over a foreign window, is
// inside nothing.
bool IsInside(const QWidget* widget, const QWidget* container) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w == container) return true;
    return false;
}

}  // namespace

TCodingDrags::TCodingDrags(TDravonaApp& window) : QObject(&window), window_(window) {
    TMediaContext context;
    // Asked of the window at each use, so a local folder that is set after this constructor has
    // run is still followed.
    context.PicturesFolder = [this] { return window_.LocalFolder().Pictures(); };
    ChooseFile = [this](TMediaKind kind) -> std::optional<std::string> {
        const bool picture = kind == TMediaKind::Picture;
        const QString file = QFileDialog::getOpenFileName(
            &window_, picture ? QStringLiteral("Insert Picture") : QStringLiteral("Insert Sound"), QString(),
            picture ? QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.gif);;All files (*)")
                    : QStringLiteral("Sounds (*.wav *.mp3 *.ogg *.mid);;All files (*)"));
        // The file dialog returns an empty string on Cancel.
        if (file.isEmpty()) return std::nullopt;
        return FromQString(file);
    };
    // Calls through the public member instead of copying it, so an answer put into ChooseFile
    // later is also the one the media commands get.
    context.ChooseFile = [this](TMediaKind kind) { return ChooseFile(kind); };
    StartExerciseDrag = [this](QMimeData* data) {
        // The drag object takes over the data, and exec does not return before the drop or the
        // cancel. After that the event loop frees the drag.
        auto* drag = new QDrag(window_.form_.MethodBox);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        drag->deleteLater();
    };
    context.LogAction = [this](const std::string& text) { window_.PondLog().LogAction(text); };
    context.ConfigFile = [this] { return window_.GlobalFolder().ProgramFolder() + "Dravona.cfg"; };
    context.Parent = &window_;
    // The context is moved away here, so its callbacks have to be set above this line.
    media_ = std::make_unique<TMediaCommands>(std::move(context));
    OpenDictionaryWord = [this](int mode, const std::string& word) { window_.Commands().Dictionary().OpenDictionaryWord(mode, word); };

    // The seats stand in a fixed order: 0 character, 1 emotion, 2 object, 3 social. Drop hands
    // them out by these indexes, so the two places must agree.
    wizards_[0] = std::make_unique<TWizardSeat>([this] { return window_.modules_.CharacterWizard.get(); },
                                                [this](const std::string& n) { return window_.modules_.CharacterWizard->CharacterExists(n); });
    wizards_[1] = std::make_unique<TWizardSeat>([this] { return window_.modules_.EmotionWizard.get(); },
                                                [this](const std::string& n) { return window_.modules_.EmotionWizard->EmotionExists(n); });
    wizards_[2] = std::make_unique<TWizardSeat>([this] { return window_.modules_.ObjectWizard.get(); },
                                                [this](const std::string& n) { return window_.modules_.ObjectWizard->ObjectExists(n); });
    wizards_[3] = std::make_unique<TWizardSeat>([this] { return window_.modules_.SocialWizard.get(); },
                                                [this](const std::string& n) { return window_.modules_.SocialWizard->InteractionExists(n); });

    // On X11 a context menu opens on the press, which would end the drag at once.
    window_.form_.DBMemo1a->setContextMenuPolicy(Qt::NoContextMenu);
    window_.form_.DreamViewer->setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse and drop events of a scroll area reach its viewport and not the widget itself, so the
    // viewports are what the filter watches and compares.
    descriptionViewport_ = window_.form_.DBMemo1a->viewport();
    viewerViewport_ = window_.form_.DreamViewer->viewport();
    methodViewport_ = window_.form_.MethodBox->viewport();
    analysisViewport_ = window_.form_.DBMemo2a->viewport();
    for (QObject* viewport : {descriptionViewport_, viewerViewport_, methodViewport_, analysisViewport_})
        viewport->installEventFilter(this);
    window_.form_.MethodBox->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(window_.form_.MethodBox, &QListWidget::itemDoubleClicked, this,
                     platform::ui::Guarded([this] { MethodBoxDblClick(); }));

    window_.form_.DreamList->OnDelete = [this](QObject*, controls::TChapter*) {
        platform::ui::Guarded([this] { DreamListDelete(); })();
    };
    window_.form_.DreamViewer->OnHotSpotClick = [this](const std::string& src) {
        platform::ui::Guarded([this, src] { DreamViewerHotSpotClick(src); })();
    };
    // Links on the symbol page are followed by the symbol module; before that module exists a
    // click does nothing.
    window_.form_.MorveViewer->OnHotSpotClick = [this](const std::string& src) {
        platform::ui::Guarded([this, src] {
            if (window_.modules_.SymbolModule) window_.modules_.SymbolModule->FollowLink(src);
        })();
    };
}

// An override cursor belongs to the application and would outlast this object. EndDrag is not used
// for it, as that would also reach for the list and the window's menus.
TCodingDrags::~TCodingDrags() {
    if (state_ != TDragState::None) QGuiApplication::restoreOverrideCursor();
}

bool TCodingDrags::HasDreams() const {
    return window_.modules_.DreamModule && !window_.modules_.DreamModule->DreamTable().IsEmpty();
}

// The module is not tested here, so callers need HasDreams first, which also makes sure that there
// is a current record.
std::int32_t TCodingDrags::CurrentDreamID() const {
    return window_.modules_.DreamModule->DreamTable().FieldByName("JournalID")->AsInteger();
}

// The result tells whether the name belongs here, not whether something was inserted: an insert
// refused for lack of focus or of a dream still returns true.
bool TCodingDrags::RunCommand(const std::string& name) {
    if (name == "InsertPicture1" || name == "InsertSound1") {
        // Only into the description, and only when there is a dream to hold it.
        if (!window_.HasDreams() || !window_.form_.DBMemo1a->hasFocus() || window_.form_.DBMemo1a->isReadOnly()) return true;
        if (name == "InsertPicture1")
            media_->InsertPicture(*window_.form_.DBMemo1a);
        else
            media_->InsertSound(*window_.form_.DBMemo1a);
        return true;
    }
    // Needs neither a dream nor the focus, unlike the two inserts above.
    if (name == "CreatePicture1") {
        media_->CreatePicture();
        return true;
    }
    return false;
}

// ---- the right-button drags ----

bool TCodingDrags::IsDescriptionDragging() {
    // Besides answering, this sets the list's popup to match state_, and BeginDrag and EndDrag
    // call it for that effect alone. They must therefore change state_ first, or the popup would
    // follow the old state.
    const bool dragging = state_ == TDragState::Description;
    if (dragging)
        window_.form_.DreamList->setContextMenuPolicy(Qt::NoContextMenu);
    else
        window_.SetDreamListPopup(window_.Action("AdvancedMode1")->isChecked());
    return dragging;
}

// A drag still running is ended first, so its cursor is popped before the new one is pushed and
// the override stack holds one entry of ours at most.
void TCodingDrags::BeginDrag(TDragState state) {
    if (state_ != TDragState::None) EndDrag();
    state_ = state;
    // Pushed once for each drag. ShowDragCursor only swaps the shape, so the single restore in
    // EndDrag brings the normal cursor back.
    QGuiApplication::setOverrideCursor(QCursor(Qt::DragMoveCursor));
    IsDescriptionDragging();
}

// May be called without a drag: the early return keeps it from popping an override cursor that was
// not set here.
void TCodingDrags::EndDrag() {
    if (state_ == TDragState::None) return;
    state_ = TDragState::None;
    QGuiApplication::restoreOverrideCursor();
    IsDescriptionDragging();
}

// Assumes a running drag, as state_ picks the pair of widgets: description to analysis list, or
// else dream page to symbol page. The shape is copy over the target, move over the source and
// forbidden elsewhere.
void TCodingDrags::ShowDragCursor(const QPoint& global) {
    QWidget* under = QApplication::widgetAt(global);
    QWidget* target = state_ == TDragState::Description ? static_cast<QWidget*>(window_.form_.DreamList)
                                                        : static_cast<QWidget*>(window_.form_.MorveViewer);
    QWidget* source = state_ == TDragState::Description ? static_cast<QWidget*>(window_.form_.DBMemo1a)
                                                        : static_cast<QWidget*>(window_.form_.DreamViewer);
    const Qt::CursorShape shape = IsInside(under, target)   ? Qt::DragCopyCursor
                                  : IsInside(under, source) ? Qt::DragMoveCursor
                                                            : Qt::ForbiddenCursor;
    QGuiApplication::changeOverrideCursor(QCursor(shape));
}

bool TCodingDrags::eventFilter(QObject* watched, QEvent* event) {
    // Compared as pointers only: while the window goes, its widgets are half destroyed.
    if (watched == descriptionViewport_) return DescriptionEvent(event);
    // A handler's true keeps the event from the widget, false lets the widget treat it as usual.
    if (watched == viewerViewport_) return ViewerEvent(event);
    if (watched == methodViewport_) return MethodBoxEvent(event);
    if (watched == analysisViewport_) return AnalysisEditorEvent(event);
    return false;
}

bool TCodingDrags::DescriptionEvent(QEvent* event) {
    switch (event->type()) {
        // The second press of a quick pair arrives as a double-click and not as a press. Handling
        // both alike keeps a fast second right press from reaching the editor.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Kept in global coordinates, the same as at the release, so the two points can be
                // subtracted even if the text scrolled in between.
                leftPress_ = mouse->globalPosition().toPoint();
                leftPressed_ = true;
                return false;
            }
            if (mouse->button() != Qt::RightButton) return false;
            // Without the module, or while it excludes hidden entries, no drag starts, but the
            // press is swallowed all the same.
            if (window_.modules_.DreamModule && !window_.modules_.DreamModule->HiddenExcluded()) BeginDrag(TDragState::Description);
            return true;  // caret and selection stay as they are
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Moves outside a description drag go to the editor, so selecting text with the left
            // button keeps working.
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
                // A release counts as a click while the horizontal and vertical distance together
                // stay below the start distance. With a distance of 10, a release 3 right and 4
                // down (7) may open a link, while one 6 right and 5 down (11) was a selection.
                const bool click = leftPressed_ && (mouse->globalPosition().toPoint() - leftPress_).manhattanLength() <
                                                       QApplication::startDragDistance();
                leftPressed_ = false;
                const QString href = window_.form_.DBMemo1a->anchorAt(mouse->position().toPoint());
                if (click && !href.isEmpty()) TMediaCommands::OpenLink(FromQString(href));
                // The editor has to see the left release too, or it would not finish its own
                // selection.
                return false;
            }
            if (mouse->button() != Qt::RightButton) return false;
            if (state_ == TDragState::Description) {
                // The point is kept and the drag ended before the drop runs, so a dialog or an
                // error during the drop meets the normal cursor and an idle state.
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

// Finds the chapter under the release point and codes the description's selected text into it. Any
// step that finds nothing ends the drop without a message.
void TCodingDrags::DreamListRMouseUp(const QPoint& global) {
    if (!window_.modules_.DreamModule) return;
    QWidget* under = QApplication::widgetAt(global);
    if (!IsInside(under, window_.form_.DreamList)) return;  // released elsewhere: nothing is coded
    // The chapter lookup works in the coordinates of the list's viewport, while the release came
    // as a screen position.
    const QPoint at = window_.form_.DreamList->viewport()->mapFromGlobal(global);
    controls::TChapter* chapter = nullptr;
    if (!window_.form_.DreamList->ChapterAtPos(at.x(), at.y(), chapter) || chapter == nullptr) return;
    // The first use of Drop builds the object from both modules, so they must exist then. Once
    // drop_ is there the test is no longer needed.
    if (!drop_ && (!window_.modules_.TypeModule || !window_.modules_.LabelModule)) return;
    Drop().Drop(chapter->Title, SelectedText(*window_.form_.DBMemo1a));
}

// Built at the first call and kept. The parts hold plain pointers to the wizard seats and the
// modules, so these must stay alive as long as the object is used.
TAnalysisDrop& TCodingDrags::Drop() {
    if (!drop_) {
        TAnalysisDropParts parts;
        parts.CharacterWizard = wizards_[0].get();
        parts.EmotionWizard = wizards_[1].get();
        parts.ObjectWizard = wizards_[2].get();
        parts.SocialWizard = wizards_[3].get();
        parts.Types = window_.modules_.TypeModule.get();
        parts.Labels = window_.modules_.LabelModule.get();
        // The theme lookup and the dream id go through the window at each call, so they follow the
        // current module and record instead of those of the first drop.
        parts.FindThemeID = [this](const std::string& name) { return window_.modules_.DreamModule->FindThemeID(name); };
        // Copied once, so the journal services must have been filled in by the window's
        // RestoreState before the first drop.
        parts.List = journal::Services().DreamList;
        parts.DreamID = [this] { return CurrentDreamID(); };
        drop_ = std::make_unique<TAnalysisDrop>(std::move(parts));
    }
    return *drop_;
}

void TCodingDrags::DreamListDelete() {
    if (!window_.modules_.DreamModule) return;
    const int index = window_.form_.DreamList->ItemIndex();
    controls::TChapter* chapter = nullptr;
    // No current line, or a line that belongs to no chapter, leaves nothing to delete.
    if (index < 0 || !window_.form_.DreamList->ChapterOfItem(index, chapter) || chapter == nullptr) return;
    if (!drop_ && (!window_.modules_.TypeModule || !window_.modules_.LabelModule)) return;
    // The text is fetched before Delete is called, because the delete may change the lines of the
    // list.
    const std::string line = window_.form_.DreamList->Items().Strings(index);
    Drop().Delete(chapter->Title, chapter->ChapterID, line);
}

// Follows the same press, move and release steps as DescriptionEvent, but leaves the left button
// wholly to the viewer, which handles its own link clicks.
bool TCodingDrags::ViewerEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) return false;
            if (window_.modules_.DreamModule && !window_.modules_.DreamModule->HiddenExcluded()) BeginDrag(TDragState::Viewer);
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (state_ != TDragState::Viewer) return false;
            // The release was missed, for instance because another window took it. Without this
            // the drag cursor would stay for the whole program.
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
                // Ended before the target is looked at, so a release that misses the symbol page
                // finishes the drag as well.
                EndDrag();
                if (IsInside(QApplication::widgetAt(global), window_.form_.MorveViewer))
                    platform::ui::Guarded([this] { MorveViewerMouseUp(); })();
            }
            return true;
        }
        default:
            return false;
    }
}

// Offers the text selected on the dream page as a symbol. The question, the word dialog and the
// page rebuild are handed over as callbacks, and the menu tick for confirming goes along as the
// last argument.
void TCodingDrags::MorveViewerMouseUp() {
    TSymbolDrop drop;
    // Only Yes agrees; No or closing the box counts as a refusal.
    drop.Confirm = [this](const std::string& question) {
        return platform::ui::MessageDlg(question, platform::ui::TMsgDlgType::mtConfirmation,
                                        platform::ui::mbYes | platform::ui::mbNo, &window_) == platform::ui::mrYes;
    };
    drop.AddWord = [this](const std::string& word) { OpenDictionaryWord(1, word); };
    drop.RebuildDreamPage = [this] {
        if (window_.modules_.DreamModule) window_.modules_.DreamModule->ShowDreamDescription();
    };
    DropSymbol(drop, SelectedText(*window_.form_.DreamViewer), window_.Action("ConfirmSymbolDropping1")->isChecked());
}

void TCodingDrags::DreamViewerHotSpotClick(const std::string& src) {
    // A link to a file of the Pictures folder (or a full path) opens it; any other link is a word
    // of the dream, whose symbol is shown.
    const std::string file = window_.form_.DreamViewer->ExpandLink(src);
    // The existence of the file decides: a link that expands to a path with no file behind it is
    // still taken as a word.
    if (!file.empty() && platform::FileExists(file)) {
        journal::ShellOpen(file);
        return;
    }
    if (window_.modules_.SymbolModule) window_.modules_.SymbolModule->ShowSymbol(src);
}

// ---- exercises ----

bool TCodingDrags::MethodBoxEvent(QEvent* event) {
    // A double-click opens the exercise through itemDoubleClicked, so a drag armed by its first
    // press is called off. Returning false lets the list emit that signal.
    if (event->type() == QEvent::MouseButtonDblClick) {
        methodPressed_ = false;
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button arms a drag; a press of another one disarms it.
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
    if (!(mouse->buttons() & Qt::LeftButton)) {
        methodPressed_ = false;
        return false;
    }
    // Swallowed while the pointer is still short of the start distance, so the list does not move
    // its selection along with it.
    if ((mouse->position().toPoint() - methodPress_).manhattanLength() < QApplication::startDragDistance()) return true;
    // Disarmed before the drag starts, because its exec handles further events; one press thus
    // gives one drag at most.
    methodPressed_ = false;
    // Looked up at the press point, as the pointer may have reached the neighbouring line by now.
    QListWidgetItem* item = window_.form_.MethodBox->itemAt(methodPress_);
    // The window stores a value above 0 with lines that have a framework. Other lines, and a
    // journal without dreams, start no drag, though the move is still swallowed.
    if (item == nullptr || !HasDreams() || item->data(Qt::UserRole).toInt() <= 0) return true;
    window_.form_.MethodBox->setCurrentItem(item);
    auto* data = new QMimeData;
    data->setData(kExerciseMimeType, item->text().toUtf8());
    StartExerciseDrag(data);
    return true;
}

bool TCodingDrags::AnalysisEditorEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    // Drag-enter and drag-move events derive from QDropEvent, so this one cast fits the three
    // types let through above.
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasFormat(kExerciseMimeType)) return false;  // other drops as usual
    // Repeated for enter, move and drop, since the drag shows as refused wherever the editor does
    // not accept it.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type != QEvent::Drop) return true;
    const std::string line = FromQString(QString::fromUtf8(drop->mimeData()->data(kExerciseMimeType)));
    // The line text is the exercise's folder name: a line "Water" leads to "Water/Framework.txt"
    // below the exercise folder. That folder must end with a separator, as none is added.
    const std::string file = window_.GlobalFolder().DreamExercise() + line + "/Framework.txt";
    platform::ui::Guarded([this, file] {
        if (platform::FileExists(file))
            InsertFramework(file);
        else
            platform::ui::MessageDlg(platform::Format(SNoFrameworkFile, {file}), platform::ui::TMsgDlgType::mtError,
                                     platform::ui::mbOK, &window_);
    })();
    return true;
}

void TCodingDrags::InsertFramework(const std::string& fileName) {
    TMediaCommands::InsertFramework(*window_.form_.DBMemo2a, fileName);
}

// An exercise without an Index.html opens nothing and gives no message, unlike a dropped exercise
// whose framework is missing.
void TCodingDrags::MethodBoxDblClick() {
    QListWidgetItem* item = window_.form_.MethodBox->currentItem();
    if (item == nullptr) return;
    const std::string page = window_.GlobalFolder().DreamExercise() + FromQString(item->text()) + "/Index.html";
    if (platform::FileExists(page)) ShowExercise(page);
}

void TCodingDrags::ShowExercise(const std::string& indexFile) {
    if (!window_.modules_.DreamModule) return;
    TMethodWizard wizard(&window_);
    wizard.setObjectName("MethodWizard");
    wizard.LoadMethod(indexFile);
    wizard.exec();
    // The box is read after the dialog has closed, and the result of exec is not looked at, so a
    // tick counts however the dialog was left.
    if (wizard.CheckBox1()->isChecked() && HasDreams()) InsertFramework(wizard.FrameworkFile());
}

}  // namespace mainapp
