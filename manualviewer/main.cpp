// Leafshow, the viewer of the suite's manuals. Several copies may run at once.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "manualviewer/LeafshowApp.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/program/ProgramStart.h"
#include "platform/ui/QtText.h"

namespace {

void TellTestDriver(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// With LEAFSHOW_TEST_DRIVER set, a test driving the viewer on its display is told on the
// standard output the file of every page shown ("page <file>"), and a line "paint" on the
// standard input makes the viewer paint its window at once, wait until the X server has drawn
// it and answer "painted": the test then reads a screen that shows everything it caused.
std::unique_ptr<QSocketNotifier> ListenToTestDriver(manualviewer::TLeafshowApp& form) {
    const char* driver = std::getenv("LEAFSHOW_TEST_DRIVER");
    if (driver == nullptr || *driver == '\0') return nullptr;
    form.PageShown = [](const std::string& file) { TellTestDriver("page " + file); };
    auto input = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
    auto pending = std::make_shared<std::string>();
    QSocketNotifier* notifier = input.get();
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, notifier, pending] {
        char chunk[256];
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(chunk, static_cast<size_t>(n));
        for (auto nl = pending->find('\n'); nl != std::string::npos; nl = pending->find('\n')) {
            const std::string request = pending->substr(0, nl);
            pending->erase(0, nl + 1);
            if (request != "paint") continue;
            form.repaint();
            QGuiApplication::sync();
            TellTestDriver("painted");
        }
    });
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    platform::ui::TApplication app(argc, argv);
    QCoreApplication::setApplicationName("Leafshow");
    manualviewer::TLeafshowApp form(platform::ui::FromQString(QCoreApplication::applicationFilePath()));
    const std::unique_ptr<QSocketNotifier> testDriver = ListenToTestDriver(form);
    form.show();
    // A test that drives the suite reads the viewer through its link.
    platform::ui::ConnectCompanionToTestDriver("Leafshow", &form);
    return app.exec();
}
