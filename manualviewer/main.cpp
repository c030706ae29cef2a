// Leafshow, the viewer of the suite's manuals. Several copies may run at once.
#include <QCoreApplication>

#include <memory>
#include <string>

#include "manualviewer/LeafshowApp.h"
#include "platform/core/CodePage.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/program/ProgramStart.h"
#include "platform/ui/program/TestDriverLink.h"
#include "platform/ui/QtText.h"

namespace {

// A test that drives the suite reads the viewer through its link. Besides the link's own
// questions, "page" answers the file of the page the view showed last (empty before the first;
// in UTF-8, as the link sends every text), so the test knows when the viewer has handled a key.
// Linked before the window shows, the first page is answered too.
void LinkToTestDriver(manualviewer::TLeafshowApp& form) {
    platform::ui::TTestDriverLink* link = platform::ui::ConnectCompanionToTestDriver("Leafshow", &form);
    if (link == nullptr) return;
    auto shown = std::make_shared<std::string>();
    form.PageShown = [shown](const std::string& file) { *shown = platform::Win1252ToUtf8(file); };
    link->AddAnswer("page", [shown](const std::string&) { return *shown; });
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    platform::ui::TApplication app(argc, argv);
    QCoreApplication::setApplicationName("Leafshow");
    manualviewer::TLeafshowApp form(platform::ui::FromQString(QCoreApplication::applicationFilePath()));
    LinkToTestDriver(form);
    form.show();
    return app.exec();
}
