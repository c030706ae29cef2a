// The Analysis page's exercises, the description's picture command and the dream page's links in
// the main window after a real start-up in this process: the exercise drag from the list, its drop
// on the analysis editor, the exercise window's framework, the conditions of "&Insert Picture...",
// and a click on the dream page (a file of the Pictures folder opens, a word shows its symbol).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/lists/DreamList.h"
#include "journal/DreamModule.h"
#include "journal/PondLog.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/commands/coding/CodingDrags.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/text/Paths.h"
#include "platform/core/process/Process.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"
#include "tests/mainapp/support/ExerciseDrop.h"
#include "tests/mainapp/support/InProcessProgramTest.h"
#include "tests/support/NextModal.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/Protect.h"

namespace {

using mainapp::TCodingDrags;
using mainapp::TDravonaApp;

const char* const kOneDream = "@DREAM 2024-03-01 07:00\ntitle: Harbour\n\nA walk along the harbour.\n\n";

class MainWindowMedia : public mainapptest::TInProcessProgramTest {
protected:
    MainWindowMedia() : TInProcessProgramTest("dravona-media") {}
    // A program folder with the built program's shared tables and two exercises of its own:
    // "Alpha" with a framework, "Beta" without.
    void MakeUser(const std::string& entries) {
        folder_.Write("Exercises/Dream/Alpha/Index.html", "<HTML><HEAD><TITLE>Alpha</TITLE></HEAD><BODY>A</BODY></HTML>");
        folder_.Write("Exercises/Dream/Alpha/Framework.txt", "Figure:\r\nAnswer:");
        folder_.Write("Exercises/Dream/Beta/Index.html", "<HTML><HEAD><TITLE>Beta</TITLE></HEAD><BODY>B</BODY></HTML>");
        TInProcessProgramTest::MakeUser(entries, {"Database", "Database template", "Resources", "Manual"});
    }

    // Starts the window and records exercise drags and file choices instead of running them.
    void StartWindow() {
        window_ = std::make_unique<TDravonaApp>();
        ASSERT_TRUE(window_->Startup());
        window_->Commands().Coding().StartExerciseDrag = [this](QMimeData* data) {
            drags_.push_back(data->data(TCodingDrags::kExerciseMimeType).toStdString());
            delete data;
        };
        window_->Commands().Media().ChooseFile = [this](mainapp::TMediaKind) -> std::optional<std::string> {
            ++chosen_;
            return std::nullopt;
        };
        methodBox_ = window_->findChild<QListWidget*>("MethodBox");
        analysis_ = window_->findChild<mainapp::editor::TDravRichText*>("DBMemo2a");
        description_ = window_->findChild<mainapp::editor::TDravRichText*>("DBMemo1a");
    }

    // A left press on the line's centre, then a move of dx pixels with the button held.
    void PressAndMove(int row, int dx) {
        QWidget* viewport = methodBox_->viewport();
        const QPoint at = methodBox_->visualItemRect(methodBox_->item(row)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &press);
        const QPoint to = at + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport, &release);
    }

    // An exercise line dragged onto the analysis editor and dropped; whether the editor took it.
    bool DropExercise(const std::string& line, const char* format = TCodingDrags::kExerciseMimeType) {
        return mainapptest::DropExercise(analysis_->viewport(), line, format);
    }

    std::string Exercises() const { return folder_.path + "Exercises/Dream/"; }

    std::unique_ptr<TDravonaApp> window_;
    QListWidget* methodBox_ = nullptr;
    mainapp::editor::TDravRichText* analysis_ = nullptr;
    mainapp::editor::TDravRichText* description_ = nullptr;
    std::vector<std::string> drags_;
    int chosen_ = 0;
};

TEST_F(MainWindowMedia, OnlyAFrameworkLineDragsAndOnlyPastTheThreshold) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    ASSERT_EQ(methodBox_->count(), 2);
    EXPECT_EQ(methodBox_->item(0)->text(), "Alpha");
    EXPECT_EQ(methodBox_->item(0)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(methodBox_->item(1)->data(Qt::UserRole).toInt(), 0);
    const int threshold = QApplication::startDragDistance();
    PressAndMove(0, threshold - 1);
    EXPECT_TRUE(drags_.empty());
    PressAndMove(1, threshold + 5);  // no framework: object 0
    EXPECT_TRUE(drags_.empty());
    PressAndMove(0, threshold + 1);
    EXPECT_EQ(drags_, std::vector<std::string>{"Alpha"});
}

TEST_F(MainWindowMedia, WithoutDreamsNoExerciseDragsAndNoPictureIsAskedFor) {
    MakeUser("");
    StartWindow();
    window_->show();
    PressAndMove(0, QApplication::startDragDistance() + 5);
    EXPECT_TRUE(drags_.empty());
    description_->setFocus();
    window_->Action("InsertPicture1")->trigger();
    EXPECT_EQ(chosen_, 0);
}

TEST_F(MainWindowMedia, APictureIsAskedForOnlyWithTheDescriptionFocused) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // The items are chosen from the File menu, which sets them as it opens.
    auto* file = window_->findChild<QMenu*>("File1");
    window_->Commands().Pages().MainTabSetTabSwitch(0, 1);
    analysis_->setFocus();
    ASSERT_TRUE(analysis_->hasFocus());
    emit file->aboutToShow();
    window_->Action("InsertPicture1")->trigger();
    window_->Action("InsertSound1")->trigger();
    EXPECT_EQ(chosen_, 0);
    // Not even the action text is written.
    EXPECT_NE(window_->PondLog().LastAction(), "Inserting picture");
    EXPECT_NE(window_->PondLog().LastAction(), "Inserting sound");
    window_->Commands().Pages().MainTabSetTabSwitch(1, 0);
    description_->setFocus();
    ASSERT_TRUE(description_->hasFocus());
    emit file->aboutToShow();
    window_->Action("InsertPicture1")->trigger();
    EXPECT_EQ(window_->PondLog().LastAction(), "Inserting picture");
    window_->Action("InsertSound1")->trigger();
    EXPECT_EQ(window_->PondLog().LastAction(), "Inserting sound");
    EXPECT_EQ(chosen_, 2);
}

TEST_F(MainWindowMedia, ADroppedFrameworkGoesInAndAMissingOneIsNamed) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    window_->Commands().Pages().MainTabSetTabSwitch(0, 1);  // the Analysis page
    analysis_->setPlainText("Notes");
    analysis_->moveCursor(QTextCursor::End);
    EXPECT_TRUE(DropExercise("Alpha"));
    EXPECT_EQ(analysis_->toPlainText(), "NotesFigure:\nAnswer:");
    EXPECT_TRUE(messages_.empty());
    // Any other drop is the editor's own: plain text goes in as text.
    analysis_->setPlainText("Notes");
    analysis_->moveCursor(QTextCursor::End);
    ASSERT_TRUE(DropExercise("Alpha", "text/plain"));
    EXPECT_TRUE(analysis_->toPlainText().contains("Alpha"));
    EXPECT_FALSE(analysis_->toPlainText().contains("Figure:"));
    analysis_->setPlainText("Notes");
    analysis_->moveCursor(QTextCursor::End);
    ASSERT_TRUE(DropExercise("Alpha"));
    // Removed after the list was filled.
    std::remove((Exercises() + "Alpha/Framework.txt").c_str());
    EXPECT_TRUE(DropExercise("Alpha"));
    EXPECT_EQ(messages_, std::vector<std::string>{"Could not find the framework file " + Exercises() +
                                                  "Alpha/Framework.txt."});
    EXPECT_EQ(analysis_->toPlainText(), "NotesFigure:\nAnswer:");
}

TEST_F(MainWindowMedia, TheExerciseWindowWithItsBoxTickedInsertsTheFramework) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    analysis_->setPlainText("");
    for (bool tick : {false, true}) {
        QTimer::singleShot(0, [tick] {
            auto* wizard = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(wizard, nullptr);
            wizard->findChild<QCheckBox*>("CheckBox1")->setChecked(tick);
            wizard->accept();
        });
        methodBox_->setCurrentRow(0);
        window_->Commands().Coding().MethodBoxDblClick();
        EXPECT_EQ(analysis_->toPlainText(), tick ? "Figure:\nAnswer:" : "") << tick;
    }
}

TEST_F(MainWindowMedia, ADreamPageWordShowsItsSymbolAndAPicturesFileOpens) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    const std::string opened = folder_.path + "opened";
    const std::string previousOpener = platform::DocumentOpener();
    platform::SetDocumentOpener(
        folder_.Script("opener", "printf '%s\n' \"$1\" >> '" + folder_.path + "log'; touch '" + opened + "'"));
    // A file named like the word in the working directory is no link target: only the Pictures
    // folder is.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    folder_.Write("work/DOG", "not a picture");
    ASSERT_EQ(::chdir((folder_.path + "work").c_str()), 0);
    window_->Commands().Pages().MainTabSetTabSwitch(0, 2);  // the Symbol page
    auto* viewer = window_->findChild<platform::ui::THTMLView*>("DreamViewer");
    ASSERT_NE(viewer, nullptr);
    auto* dictionary = window_->findChild<platform::ui::THTMLView*>("MorveViewer");
    ASSERT_FALSE(dictionary->toPlainText().contains("DOG", Qt::CaseInsensitive));
    viewer->OnHotSpotClick("DOG");
    EXPECT_TRUE(dictionary->toPlainText().contains("DOG", Qt::CaseInsensitive));
    // A sound of the Pictures folder, by name and by full path, opens with the desktop's program.
    const std::string sound = folder_.path + "Dreamers/Ann/Pictures/owl.wav";
    folder_.Write("Dreamers/Ann/Pictures/owl.wav", "RIFF....WAVE");
    viewer->OnHotSpotClick("owl.wav");
    EXPECT_TRUE(QTest::qWaitFor([&] { return folder_.Exists("opened"); }, 20000));
    EXPECT_EQ(folder_.Read("log"), sound + "\n");
    ::chdir(cwd);
    platform::SetDocumentOpener(previousOpener);
    EXPECT_TRUE(messages_.empty());
}

// A right button pressed and released on a viewport, without moving.
void RightClick(QWidget* viewport, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::RightButton, Qt::RightButton, {});
    QApplication::sendEvent(viewport, &press);
}

TEST_F(MainWindowMedia, ARightPressStartsADragThatKeepsTheSelectionAndTakesTheListsPopup) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    TCodingDrags& drags = window_->Commands().Coding();
    auto* list = window_->findChild<controls::TDreamList*>("DreamList");
    QTextCursor selection = description_->textCursor();
    selection.setPosition(2);
    selection.setPosition(6, QTextCursor::KeepAnchor);
    description_->setTextCursor(selection);
    const QString selected = description_->textCursor().selectedText();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(description_->contextMenuPolicy(), Qt::NoContextMenu);
    RightClick(description_->viewport(), QPoint(5, 5));
    EXPECT_EQ(drags.DragState(), TCodingDrags::TDragState::Description);
    EXPECT_EQ(description_->textCursor().selectedText(), selected);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::NoContextMenu);
    // Released over the editor itself: the drag ends, nothing is coded, the popup is back.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), description_->viewport()->mapToGlobal(QPointF(5, 5)),
                        Qt::RightButton, Qt::NoButton, {});
    QApplication::sendEvent(description_->viewport(), &release);
    EXPECT_EQ(drags.DragState(), TCodingDrags::TDragState::None);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The dream page's drag, ended by a move after the button went up elsewhere.
    auto* viewer = window_->findChild<QWidget*>("DreamViewer");
    auto* viewerViewport = static_cast<QAbstractScrollArea*>(viewer)->viewport();
    RightClick(viewerViewport, QPoint(5, 5));
    EXPECT_EQ(drags.DragState(), TCodingDrags::TDragState::Viewer);
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 8), viewerViewport->mapToGlobal(QPointF(8, 8)), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(viewerViewport, &move);
    EXPECT_EQ(drags.DragState(), TCodingDrags::TDragState::None);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Insert Picture and Insert Sound are enabled only where they act: with the cursor in the
// description of a dream, and that description writable. A disabled item's command does not run.
TEST_F(MainWindowMedia, InsertPictureAndSoundAreEnabledOnlyWhereTheyAct) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* file = window_->findChild<QMenu*>("File1");
    ASSERT_NE(file, nullptr);
    QAction* picture = window_->Action("InsertPicture1");
    QAction* sound = window_->Action("InsertSound1");
    struct TCase {
        const char* Where;
        std::function<void()> Focus;
        bool Enabled;
    };
    auto* grid = window_->findChild<QWidget*>("DreamGrid");
    const TCase cases[] = {
        {"the description", [&] { description_->setFocus(); }, true},
        {"the dream grid", [&] { grid->setFocus(); }, false},
        {"the analysis", [&] {
             window_->Commands().Pages().MainTabSetTabSwitch(0, 1);
             analysis_->setFocus();
         }, false},
        {"the description again", [&] {
             window_->Commands().Pages().MainTabSetTabSwitch(1, 0);
             description_->setFocus();
         }, true},
        {"a read-only description", [&] {
             description_->setReadOnly(true);
             description_->setFocus();
         }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        c.Focus();
        emit file->aboutToShow();
        EXPECT_EQ(picture->isEnabled(), c.Enabled);
        EXPECT_EQ(sound->isEnabled(), c.Enabled);
    }
    // The items stay as the menu left them; a shortcut's way through the command table meets the
    // rule too.
    window_->Commands().Run("InsertSound1");
    window_->Commands().Run("InsertPicture1");
    EXPECT_EQ(chosen_, 0);
    description_->setReadOnly(false);
    window_->Commands().Run("InsertSound1");
    EXPECT_EQ(chosen_, 1);
}

// The open dialogs of Insert Picture and Insert Sound start in the user's Pictures folder and
// offer bitmaps, respectively wave and MIDI files, and every file.
TEST_F(MainWindowMedia, TheInsertDialogsOfferTheirTypesAndStartInThePicturesFolder) {
    MakeUser(kOneDream);
    StartWindow();
    testsupport::TTempHome home(folder_.path);
    mainapp::TMediaCommands media(*window_);  // with the program's own dialogs
    std::vector<std::string> folders;
    std::vector<QStringList> filters;
    for (mainapp::TMediaKind kind : {mainapp::TMediaKind::Picture, mainapp::TMediaKind::Sound}) {
        testsupport::OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            folders.push_back(dialog.directory().absolutePath().toStdString());
            filters.push_back(dialog.nameFilters());
            dialog.reject();
        });
        EXPECT_EQ(media.ChooseFile(kind), std::nullopt);
    }
    const std::string pictures = folder_.path + "Dreamers/Ann/Pictures";
    EXPECT_EQ(folders, (std::vector<std::string>{pictures, pictures}));
    EXPECT_EQ(filters, (std::vector<QStringList>{{"Bitmap Files (*.bmp)", "All Files (*)"},
                                                 {"Wave Files (*.wav)", "MIDI Files (*.mid)", "All Files (*)"}}));
}

TEST_F(MainWindowMedia, AGuestsRightPressStartsNoDrag) {
    MakeUser(kOneDream);
    datagen::ProtectJournal(folder_.path + "Dreamers/Ann/", "table word");
    datagen::WriteGuestPassword(folder_.path + "Dreamers/Ann/Dravona.ini", "guest", "table word");
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* query = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (query == nullptr || query->objectName() != "PasswordQuery") return;
        query->findChild<QLineEdit*>("PasswordEdit")->setText("guest");
        query->findChild<QPushButton*>("OKButton")->click();
    });
    poll.start();
    StartWindow();
    poll.stop();
    ASSERT_TRUE(window_->DreamModule()->HiddenExcluded());
    window_->show();
    RightClick(description_->viewport(), QPoint(5, 5));
    EXPECT_EQ(window_->Commands().Coding().DragState(), TCodingDrags::TDragState::None);
    auto* viewer = window_->findChild<QAbstractScrollArea*>("DreamViewer");
    RightClick(viewer->viewport(), QPoint(5, 5));
    EXPECT_EQ(window_->Commands().Coding().DragState(), TCodingDrags::TDragState::None);
}

TEST_F(MainWindowMedia, AClickOnASoundLinkInTheDescriptionOpensItButADragDoesNot) {
    MakeUser(kOneDream);
    StartWindow();
    window_->show();
    const std::string previousOpener = platform::DocumentOpener();
    platform::SetDocumentOpener(
        folder_.Script("opener", "printf '%s\n' \"$1\" >> '" + folder_.path + "log'; touch '" + folder_.path + "opened'"));
    folder_.Write("music/owl.wav", "RIFF....WAVE");
    window_->Commands().Media().ChooseFile = [this](mainapp::TMediaKind) -> std::optional<std::string> {
        return folder_.path + "music/owl.wav";
    };
    description_->setReadOnly(false);
    description_->setPlainText("");
    window_->Commands().Media().InsertSound(*description_);
    const std::string sound = folder_.path + "Dreamers/Ann/Pictures/owl.wav";
    ASSERT_TRUE(folder_.Exists("Dreamers/Ann/Pictures/owl.wav"));
    QTextCursor start(description_->document());
    const QPoint onLink = description_->cursorRect(start).center() + QPoint(4, 0);
    ASSERT_EQ(description_->anchorAt(onLink).toStdString(), sound);
    QWidget* viewport = description_->viewport();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, {});
        QApplication::sendEvent(viewport, &event);
    };
    // Pressed on the link and released far away: a selection, no opening.
    send(QEvent::MouseButtonPress, onLink, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, onLink + QPoint(QApplication::startDragDistance() + 30, 0), Qt::LeftButton, Qt::NoButton);
    // A click.
    send(QEvent::MouseButtonPress, onLink, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, onLink, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return folder_.Exists("opened"); }, 20000));
    EXPECT_EQ(folder_.Read("log"), sound + "\n");
    platform::SetDocumentOpener(previousOpener);
}

}  // namespace
