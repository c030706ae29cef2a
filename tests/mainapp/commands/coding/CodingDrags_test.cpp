// The coding drags over a fake window with real widgets offscreen: an exercise dropped on the
// analysis editor puts its framework there (a missing one is named), and without the journal a
// right press starts no drag, an exercise line starts none and the Delete key codes nothing.
// (With the journal, in the real window: MainWindowMedia_test.cpp and GuiCodingDrags_test.cpp.)
#include "mainapp/commands/coding/CodingDrags.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "controls/lists/DreamList.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/coding/MediaCommands.h"
#include "mainapp/editor/DravRichText.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/mainapp/support/ExerciseDrop.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TCodingDrags;

class TFakeCodingWindow : public mainapp::ICodingWindow {
public:
    explicit TFakeCodingWindow(const std::string& programFolder) {
        platform::SetProgramFolder(programFolder);
        global_.ReadSearchPaths();
        for (auto& editor : editors_) editor.setReadOnly(false);
        advanced_.setCheckable(true);
        confirm_.setCheckable(true);
    }
    ~TFakeCodingWindow() override { platform::SetProgramFolder(""); }
    bool JournalOpen() override { return false; }
    bool HasDreams() override { return false; }
    std::int32_t CurrentDreamID() override { return 0; }
    bool HiddenExcluded() override { return false; }
    std::int32_t FindThemeID(const std::string&) override { return 0; }
    void ShowDreamDescription() override {}
    journal::TSymbolModule* SymbolModule() override { return nullptr; }
    journal::TTypeModule* TypeModule() override { return nullptr; }
    journal::TLabelModule* LabelModule() override { return nullptr; }
    mainapp::TCodingWizards Wizards() override { return {}; }
    journal::TGlobalFolder& GlobalFolder() override { return global_; }
    mainapp::editor::TDravRichText& Editor(mainapp::TEditorKind kind) override {
        return editors_[static_cast<int>(kind)];
    }
    platform::ui::THTMLView& Viewer(mainapp::TViewerKind kind) override {
        return kind == mainapp::TViewerKind::Dream ? dreamViewer_ : dictionaryViewer_;
    }
    QListWidget& ExerciseList() override { return exercises_; }
    controls::TDreamList& DreamList() override { return list_; }
    QAction* Action(const std::string& name) const override {
        return name == "AdvancedMode1" ? &advanced_ : name == "ConfirmSymbolDropping1" ? &confirm_ : nullptr;
    }
    void SetDreamListPopup(bool advanced) override { popups.push_back(advanced); }
    QWidget* DialogParent() override { return nullptr; }

    std::vector<bool> popups;

private:
    journal::TGlobalFolder global_;
    mainapp::editor::TDravRichText editors_[3];
    platform::ui::THTMLView dreamViewer_, dictionaryViewer_;
    QListWidget exercises_;
    controls::TDreamList list_;
    mutable QAction advanced_, confirm_;
};

class CodingDragsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            messages_.push_back(r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
    }
    void TearDown() override { platform::ui::SetMessagePresenter(previous_); }
    // Drops the exercise line on the analysis editor; true when the drop was taken.
    static bool DropExercise(TFakeCodingWindow& window, const std::string& line) {
        return mainapptest::DropExercise(window.Editor(mainapp::TEditorKind::Analysis).viewport(), line);
    }

    testsupport::TTempFolder folder_{"dravona-coding-drags"};
    std::vector<std::string> messages_;

private:
    platform::ui::MessagePresenter previous_;
};

TEST_F(CodingDragsTest, AnExerciseDroppedOnTheAnalysisEditorGivesItsFramework) {
    folder_.Write("Exercises/Dream/Map of Feelings/Framework.txt", "Feelings:\r\nPlaces:\r\n");
    TFakeCodingWindow window(folder_.path);
    TCodingDrags drags(window);
    mainapp::editor::TDravRichText& analysis = window.Editor(mainapp::TEditorKind::Analysis);
    EXPECT_TRUE(DropExercise(window, "Map of Feelings"));
    EXPECT_EQ(analysis.toPlainText().toStdString(), "Feelings:\nPlaces:\n");
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_TRUE(DropExercise(window, "Quiet Return"));
    EXPECT_EQ(messages_, std::vector<std::string>{"Could not find the framework file " + folder_.path +
                                                  "Exercises/Dream/Quiet Return/Framework.txt."});
    EXPECT_EQ(analysis.toPlainText().toStdString(), "Feelings:\nPlaces:\n");
}

// A drop the analysis editor may not take does nothing at all: on a read-only editor (a guest's),
// and with a line that names no folder of the exercise folder, whatever lies where it leads.
TEST_F(CodingDragsTest, AnExerciseDropIsRefusedOnAReadOnlyEditorAndOutsideTheExercises) {
    folder_.Write("Exercises/Dream/Map of Feelings/Framework.txt", "Feelings:\r\n");
    folder_.Write("Exercises/Framework.txt", "Outside:\r\n");
    folder_.Write("Framework.txt", "Further out:\r\n");
    TFakeCodingWindow window(folder_.path);
    TCodingDrags drags(window);
    mainapp::editor::TDravRichText& analysis = window.Editor(mainapp::TEditorKind::Analysis);
    analysis.setPlainText("Notes");
    analysis.setReadOnly(true);
    EXPECT_FALSE(DropExercise(window, "Map of Feelings"));
    analysis.setReadOnly(false);
    for (const char* line : {"..", "../..", ".", "", "../Dream/Map of Feelings", "..\\..", "/tmp"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(TCodingDrags::IsExerciseName(line));
        EXPECT_FALSE(DropExercise(window, line));
    }
    EXPECT_EQ(analysis.toPlainText().toStdString(), "Notes");
    EXPECT_EQ(messages_, std::vector<std::string>{});
    for (const char* line : {"Map of Feelings", "..Dots", "a.b"}) EXPECT_TRUE(TCodingDrags::IsExerciseName(line)) << line;
    // The exercise window's framework goes nowhere near a read-only editor either.
    analysis.setReadOnly(true);
    mainapp::TMediaCommands::InsertFramework(analysis, folder_.path + "Exercises/Dream/Map of Feelings/Framework.txt");
    EXPECT_EQ(analysis.toPlainText().toStdString(), "Notes");
}

TEST_F(CodingDragsTest, WithoutTheJournalNoDragStartsAndNothingIsCoded) {
    TFakeCodingWindow window(folder_.path);
    TCodingDrags drags(window);
    int exerciseDrags = 0;
    drags.StartExerciseDrag = [&](QMimeData* data) {
        ++exerciseDrags;
        delete data;
    };
    std::vector<std::string> words;
    drags.OpenDictionaryWord = [&](int, const std::string& word) { words.push_back(word); };
    const auto press = [](QWidget* viewport, Qt::MouseButton button, QEvent::Type type, Qt::MouseButtons buttons,
                          QPoint at = {5, 5}) {
        QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        return QCoreApplication::sendEvent(viewport, &event);
    };
    // A right press on the description or the dream page is theirs (caret and selection stay), but
    // starts nothing.
    for (QWidget* viewport : {window.Editor(mainapp::TEditorKind::Description).viewport(),
                              window.Viewer(mainapp::TViewerKind::Dream).viewport()}) {
        press(viewport, Qt::RightButton, QEvent::MouseButtonPress, Qt::RightButton);
        EXPECT_EQ(drags.DragState(), TCodingDrags::TDragState::None);
        press(viewport, Qt::RightButton, QEvent::MouseButtonRelease, Qt::NoButton);
    }
    // An exercise line with a framework starts no drag without dreams to put it into.
    window.ExerciseList().addItem("Map of Feelings");
    window.ExerciseList().item(0)->setData(Qt::UserRole, 1);
    QWidget* list = window.ExerciseList().viewport();
    const QPoint line = window.ExerciseList().visualItemRect(window.ExerciseList().item(0)).center();
    press(list, Qt::LeftButton, QEvent::MouseButtonPress, Qt::LeftButton, line);
    press(list, Qt::NoButton, QEvent::MouseMove, Qt::LeftButton, line + QPoint(40, 0));
    EXPECT_EQ(exerciseDrags, 0);
    // The Delete key of the analysis list codes nothing.
    window.DreamList().OnDelete(nullptr, nullptr);
    EXPECT_EQ(words, std::vector<std::string>{});
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

}  // namespace
