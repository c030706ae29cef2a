// The "Dream Charts" window on a user's tables, for the end-to-end test on a real X server:
//   journal_charts <ini file> <journal folder> <Hall folder> <codes folder> <year>
// After the first paint of the chart it prints "chart x y w h" (the chart's place on the screen),
// "line NAME x y" for the list lines the test clicks (screen coordinates, blanks as "_"),
// "drawn TITLE" and "ready"; each later chart prints "drawn TITLE" once it has painted. A failure
// of ShowCharts prints "failed" and its message.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "controls/lists/IntelliList.h"
#include "engine/dataset/StrataSession.h"
#include "journal/dialogs/charts/ChartForm.h"
#include "platform/ui/program/Application.h"
#include "tests/journal/programs/ProgramDriver.h"

namespace {

using programdriver::Say;
using programdriver::TPaintWatch;

std::string NoBlanks(std::string text) {
    for (char& c : text)
        if (c == ' ') c = '_';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: journal_charts INI JOURNAL HALL CODES YEAR\n");
        return 2;
    }
    platform::ui::TApplication app(argc, argv);
    engine::TStrataEngine engine;

    journal::TChartForm form;
    try {
        form.ShowCharts(argv[1], argv[2], argv[3], argv[4], std::stoi(argv[5]));
    } catch (const std::exception& e) {
        Say(std::string("failed ") + e.what());
        return 1;
    }
    controls::TIntelliList* list = form.IntelliList();
    TPaintWatch watch;
    form.ChartView()->viewport()->installEventFilter(&watch);
    auto sayDrawn = [&] { Say("drawn " + NoBlanks(form.Chart()->title().toStdString())); };
    list->OnSelChanged = [&](QObject* sender, controls::TChapter* chapter, int index) {
        form.IntelliListSelChanged(sender, chapter, index);
        watch.OnPainted = sayDrawn;
        form.ChartView()->viewport()->update();
    };
    watch.OnPainted = [&] {
        const QPoint at = form.ChartView()->mapToGlobal(QPoint(0, 0));
        Say("chart " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
            std::to_string(form.ChartView()->width()) + " " + std::to_string(form.ChartView()->height()));
        for (int index = 0; index < list->ItemCount(); ++index) {
            const QPoint centre = list->viewport()->mapToGlobal(list->ItemRect(index).center());
            Say("line " + NoBlanks(list->Items().Strings(index)) + " " + std::to_string(centre.x()) + " " +
                std::to_string(centre.y()));
        }
        sayDrawn();
        Say("ready");
    };
    form.show();
    form.activateWindow();
    return app.exec();
}
