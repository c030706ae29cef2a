// The character wizard and the characters overview on a user's Hall folder, for the end-to-end
// test on a real X server:
//   journal_hall <Hall folder>
// Shows the character wizard as the "&Character..." wizard command does (new name, first page) and
// prints "wizard" once it has painted. When the wizard closes it prints "saved <NameID>" (or
// "cancelled"), then shows the characters overview as the "&Character..." overview command does
// and, after its first paint, prints "cell <name>|<coding>" for every Coding cell drawn, the
// cell's place on the screen as "box x y w h", the caption as "caption <text>", and "ready".
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPoint>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "controls/grid/ViewGrid.h"
#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataSession.h"
#include "journal/analysis/HallTypes.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dialogs/hall/ScalesDlg.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/program/Application.h"
#include "tests/journal/programs/ProgramDriver.h"

namespace {

using programdriver::Say;
using programdriver::TPaintWatch;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: journal_hall HALL\n");
        return 2;
    }
    platform::ui::TApplication app(argc, argv);
    engine::TStrataEngine engine;
    const std::string hall = argv[1];

    journal::TCharacterWizard wizard;
    wizard.OpenTables(hall);
    wizard.SetMode(journal::kWizardNew);
    wizard.Reset();
    TPaintWatch watch(100);
    wizard.installEventFilter(&watch);
    watch.OnPainted = [&] { Say("wizard"); };
    wizard.NameEdit()->setFocus();
    if (wizard.exec() == QDialog::Accepted)
        Say("saved " + std::to_string(wizard.SavedNameID()));
    else
        Say("cancelled");

    journal::TScalesDlg overview;
    overview.SetWizards(&wizard, nullptr, nullptr);
    overview.OpenTables(hall);
    overview.ShowOverview(journal::kHallCharacter);
    controls::TViewGridPanel* grid = overview.Grid();
    std::set<std::string> cells;
    auto draw = grid->OnDrawCell;
    grid->OnDrawCell = [&](QObject* sender, platform::TField* field, const QRect& rect, const std::string& text,
                           bool& handled) {
        draw(sender, field, rect, text, handled);
        if (field != nullptr && field->FieldName() == "Coding") {
            const std::string name = field->DataSet()->FieldByName("Name")->AsString();
            const std::string cell = "cell " + name + "|" +
                                     overview.Overview().CodingText(field->DataSet()->FieldByName("NameID")->AsInteger());
            if (cells.insert(cell).second) {
                Say(cell);
                const QPoint at = grid->Grid()->viewport()->mapToGlobal(rect.topLeft());
                Say("box " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(rect.width()) +
                    " " + std::to_string(rect.height()));
            }
        }
    };
    TPaintWatch gridWatch(100);
    overview.installEventFilter(&gridWatch);
    gridWatch.OnPainted = [&] {
        Say("caption " + overview.windowTitle().toStdString());
        Say("ready");
    };
    overview.show();
    overview.activateWindow();
    return app.exec();
}
