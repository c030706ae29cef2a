// Quick Preview and Print over a fake window without the journal: nothing is asked of the grids,
// no preview opens and nothing is written. (With the journal, in the real window:
// MainWindowPrint_test.cpp and GuiExportPreview_test.cpp.)
#include "mainapp/commands/ExportCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"

namespace {

class TFakeExportWindow : public mainapp::IExportWindow {
public:
    bool JournalOpen() override { return false; }
    void SaveAll() override {}
    journal::TSymbolModule* SymbolModule() override { return nullptr; }
    journal::TLocalFolder& LocalFolder() override { return folder_; }
    mainapp::TNotebookPage NotebookPage() override { return mainapp::TNotebookPage::Diary; }
    std::vector<std::int32_t> SelectedEntries(bool diary) override {
        asked.push_back(diary);
        return {1};
    }
    QWidget* DialogParent() override { return nullptr; }

    std::vector<bool> asked;

private:
    journal::TLocalFolder folder_;
};

TEST(ExportCommands, WithoutTheJournalNoPreviewOpensAndNoEntryIsAsked) {
    TFakeExportWindow window;
    mainapp::TExportCommands commands(window);
    std::vector<std::string> logged;
    mainapp::TCommandTable table([&](const std::string& text) { logged.push_back(text); });
    commands.AddTo(table);
    int previews = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* open = QApplication::activeModalWidget()) {
            ++previews;
            open->close();
        }
    });
    watch.start(5);
    table.Run("Export1");
    table.Run("Print1");
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(window.asked, std::vector<bool>{});
    EXPECT_EQ(logged, (std::vector<std::string>{"Launching preview window", "Launching preview window"}));
}

}  // namespace
