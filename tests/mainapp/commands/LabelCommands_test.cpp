// The label commands over a fake window without the journal: no label form opens, nothing is
// attached and no chapter is added, whatever item runs; a value counts as free only when the
// search side can say no dream carries it. (With the journal: LabelSearchCommands_test.cpp.)
#include "mainapp/commands/LabelCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/lists/DreamList.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/editor/DravRichText.h"
#include "platform/core/text/StringList.h"

namespace {

class TFakeLabelWindow : public mainapp::ILabelWindow {
public:
    bool JournalOpen() override { return false; }
    bool HiddenExcluded() override { return false; }
    bool HasDreams() override { return false; }
    std::int32_t CurrentDreamID() override { return 0; }
    void RefreshThemes() override {}
    // Asked only while the journal is open.
    journal::TCustomSerialDBControl& ChapterSerial(mainapp::TEditorKind) override { std::abort(); }
    journal::TLabelModule* LabelModule() override { return nullptr; }
    search::TDravSearchMed* SearchMediator() override { return nullptr; }
    journal::TLocalFolder& LocalFolder() override { return folder_; }
    platform::TStringList& LabelHolder() override { return holder_; }
    controls::TDreamList& DreamList() override { return list_; }
    mainapp::editor::TDravRichText& Editor(mainapp::TEditorKind kind) override {
        return editors_[static_cast<int>(kind)];
    }
    QWidget* DialogParent() override { return nullptr; }

private:
    journal::TLocalFolder folder_;
    platform::TStringList holder_;
    controls::TDreamList list_;
    mainapp::editor::TDravRichText editors_[3];
};

TEST(LabelCommandsOverAFakeWindow, WithoutTheJournalNoFormOpensAndNothingChanges) {
    TFakeLabelWindow window;
    mainapp::TLabelCommands labels(window);
    std::vector<std::string> logged;
    mainapp::TCommandTable table([&](const std::string& text) { logged.push_back(text); });
    labels.AddTo(table);
    // A form that showed would be counted and closed from inside its own loop.
    int forms = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (mainapp::LabelForm != nullptr || mainapp::LabelConfigDlg != nullptr || mainapp::ChapterConfigDlg != nullptr) {
            ++forms;
            if (auto* open = QApplication::activeModalWidget()) open->close();
        }
    });
    watch.start(5);
    for (const char* item : {"PersonalTheme1", "PersonalTheme2", "PersonalTheme3", "UsedAnchor1", "MissedAnchor2",
                             "ThemeValues1", "AnchorValues1", "LabelCategories1", "Properties1", "AnalysisChapters1",
                             "Properties2", "DiaryChapters1", "Properties3"})
        table.Run(item);
    using journal::TMenuClick;
    for (TMenuClick click : {TMenuClick::AnalysisField, TMenuClick::DiaryField, TMenuClick::CustomLabel,
                             TMenuClick::LabelValues, TMenuClick::None})
        labels.RunJournalItem(click, 3, "Colours");
    EXPECT_EQ(labels.ShowLabelValues("Themes", -20, true, -20), 0);
    EXPECT_EQ(forms, 0);
    EXPECT_EQ(logged.size(), 13u);  // each item still writes its action text
    EXPECT_EQ(window.DreamList().ItemCount(), 0);
    EXPECT_EQ(mainapp::LabelForm, nullptr);
    EXPECT_EQ(mainapp::CategoryModule, nullptr);
    EXPECT_EQ(mainapp::ChapterModule, nullptr);
}

TEST(LabelCommandsOverAFakeWindow, WithoutTheSearchSideEveryValueIsKept) {
    TFakeLabelWindow window;
    mainapp::TLabelCommands labels(window);
    for (std::int32_t type : {-20, -50, 3}) EXPECT_FALSE(labels.IsLabelFree(type, 1)) << type;
}

}  // namespace
