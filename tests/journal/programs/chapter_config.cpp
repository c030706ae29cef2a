// The chapter configuration command on a real X server, for the end-to-end test:
//   chapter_config <journal folder>
// Shows TChapterConfigDlg on the analysis list (section 2, list 2) with the suite's real input
// box and messages. It prints "at NAME x y" (the centre of each button, screen coordinates),
// then "ready"; after every change of the list "list A+,B,..." (+: checked) with "row NAME x y"
// for the centre of each line. On OK it refills the list from Chapter.DAT, rebuilds the
// add-field menu and prints "menu CAPTION..." per item, then "closed ok" (or "closed cancel").
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>

#include "engine/dataset/StrataSession.h"
#include "journal/ChapterModule.h"
#include "journal/CustomSerialDBControl.h"
#include "journal/dialogs/ChapterConfigDlg.h"
#include "journal/dialogs/InstallUiHooks.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/QtText.h"
#include "tests/journal/support/MenuTree.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Centre(QWidget* widget, const QRect& rect) {
    const QPoint at = widget->mapToGlobal(rect.center());
    return std::to_string(at.x()) + " " + std::to_string(at.y());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chapter_config JOURNAL\n");
        return 2;
    }
    platform::ui::TApplication app(argc, argv);
    engine::TStrataEngine engine;
    journal::InstallUiHooks();
    journal_test::TMenuNode analysisMain("AnalysisField1"), analysisPopup("AddAnalysisField1");
    journal::Services().Menus["AnalysisField1"] = &analysisMain;
    journal::Services().Menus["AddAnalysisField1"] = &analysisPopup;

    journal::TChapterModule module;
    module.OpenTables(argv[1]);
    journal::TCustomSerialDBControl analysis;
    module.FillSerialControl(analysis, 2, 2);

    journal::TChapterConfigDlg dialog(module);
    dialog.LoadItems(analysis.ItemList(), 2, 2);
    QListWidget* list = dialog.ListBox();
    bool reportPending = false;
    auto report = [&] {
        if (reportPending) return;
        reportPending = true;
        QTimer::singleShot(0, [&] {
            reportPending = false;
            std::string lines;
            for (int i = 0; i < list->count(); ++i) {
                lines += (i ? "," : "") + list->item(i)->text().toStdString() +
                         (list->item(i)->checkState() == Qt::Checked ? "+" : "");
                Say("row " + list->item(i)->text().toStdString() + " " +
                    Centre(list->viewport(), list->visualItemRect(list->item(i))));
            }
            Say("list " + lines);
        });
    };
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, report);
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, report);
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged, report);
    QObject::connect(&dialog, &QDialog::finished, [&](int result) {
        if (result == QDialog::Accepted) {
            module.FillSerialControl(analysis, 2, 2);
            module.BuildAddChapterMenus(analysis, 2);
            for (int i = 0; i < analysisMain.Count(); ++i) Say("menu " + analysisMain.Items(i)->Caption());
        }
        Say(result == QDialog::Accepted ? "closed ok" : "closed cancel");
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    dialog.show();
    QTimer::singleShot(0, [&] {
        for (QPushButton* button : {dialog.NewBtn(), dialog.UpBtn(), dialog.OKBtn(), dialog.CancelBtn()})
            Say("at " + button->objectName().toStdString() + " " + Centre(button, button->rect()));
        report();
        QTimer::singleShot(0, [] { Say("ready"); });
    });
    app.exec();
    return 0;
}
