// The dream grid of the main window, on the journal module, for the end-to-end test on a real
// X server:
//   journal_grid <journal folder> <labels folder> <codes folder> <Resources folder> <typed password>
// The guest record stands for the guest password "visitor" with the database password "moon".
// After the first complete paint it prints one line per painted cell of the icon columns
// ("cell TITLE COLUMN x y w h" in screen coordinates, TITLE with blanks as "_"), "rows N" and
// "ready"; a failed open prints "failed".
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <map>
#include <string>

#include "controls/grid/ViewGrid.h"
#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/dialogs/GridCanvas.h"
#include "journal/dialogs/JournalTimer.h"
#include "platform/db/Field.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/Resources.h"
#include "tests/journal/programs/ProgramDriver.h"

namespace {

using programdriver::Say;
using programdriver::TPaintWatch;

class TGuestRecord : public journal::IPasswordChecker {
public:
    std::optional<std::string> GuestDatabasePassword(const std::string& typed) override {
        if (typed == "visitor") return std::string("moon");
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: journal_grid JOURNAL LABELS CODES RESOURCES PASSWORD\n");
        return 2;
    }
    platform::ui::TApplication app(argc, argv);
    platform::ui::SetResourceFolder(std::string(argv[4]) + "/");
    engine::TStrataEngine engine;

    TGuestRecord guestRecord;
    const std::string typed = argv[5];
    journal::Services().PasswordChecker = &guestRecord;
    journal::Services().PasswordQuery = [typed, asked = false](const std::string&, const std::string&,
                                                              std::string& value) mutable {
        if (asked) return false;  // one answer only: a wrong one ends the open
        asked = true;
        value = typed;
        return true;
    };

    journal::TJournalTimer timer;
    auto module = std::make_unique<journal::TDreamModule>(nullptr, std::string(), &timer);
    if (!module->OpenTables(argv[1], argv[2], argv[3])) {
        Say("failed");
        return 1;
    }

    QWidget window;
    window.setWindowTitle("Journal grid");
    window.resize(420, 200);
    auto* panel = new controls::TViewGridPanel(&window);
    panel->setGeometry(10, 10, 400, 180);
    panel->SetName("DreamGrid");
    panel->SetSections({{"Date", "Date", 90}, {"Title", "Title", 150}, {"Lucid", "Lucid", 40},
                        {"Inc", "Incubated", 40}, {"Psi", "Psi", 40}});
    panel->SetDataField("JournalID");
    panel->SetDataSource(&module->DreamSource());

    journal::TGridCanvas canvas;
    std::map<std::string, std::string> cells;  // "TITLE COLUMN" -> "x y w h"
    panel->OnDrawCell = [&](QObject*, platform::TField* field, const QRect& rect, const std::string&, bool& handled) {
        if (field == nullptr) return;
        const std::string name = field->FieldName();
        if (name != "Lucid" && name != "Incubated" && name != "Psi") return;
        canvas.SetPainter(panel->GetCanvas());
        const journal::TCellRect cell = journal::TGridCanvas::ToCellRect(rect);
        if (name == "Lucid") module->DrawLucidityCell(canvas, cell);
        else if (name == "Incubated") module->DrawIncubatedCell(canvas, cell);
        else module->DrawPsiCell(canvas, cell);
        canvas.SetPainter(nullptr);
        handled = true;
        std::string title = module->DreamTable().FieldByName("Title")->AsString();
        for (char& c : title)
            if (c == ' ') c = '_';
        const QPoint at = panel->Grid()->viewport()->mapToGlobal(rect.topLeft());
        cells[title + " " + name] = std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                                    std::to_string(rect.width()) + " " + std::to_string(rect.height());
    };

    TPaintWatch watch;
    watch.OnPainted = [&] {
        for (const auto& [key, box] : cells) Say("cell " + key + " " + box);
        Say("rows " + std::to_string(module->DreamTable().RecordCount()));
        Say("ready");
    };
    panel->Grid()->viewport()->installEventFilter(&watch);
    window.show();
    const int result = app.exec();
    panel->SetDataSource(nullptr);
    module.reset();
    return result;
}
