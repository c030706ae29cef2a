// Dravona, the dream journal: one copy per user.
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/StrataSession.h"
#include "journal/dialogs/InstallUiHooks.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/CodePage.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/instance/ComLineParser.h"
#include "platform/instance/SingleInstance.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/program/ProgramStart.h"
#include "platform/ui/program/TestDriverLink.h"

namespace {

// The journal's questions to the user interface: the suite's standard dialogs, and the event
// pump for long work.
void InstallUiHooks() {
    journal::InstallUiHooks();
    journal::UiHooks().ProcessMessages = [](bool userInput) {
        QCoreApplication::processEvents(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    };
}

// A later start brings the running copy to the front: unminimised (a maximised window stays
// maximised), raised, and the modal dialog in front of it when one is open.
void ActivateInstance(QWidget& window) {
    if (window.isMinimized()) window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    QWidget* front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &window;
    front->raise();
    front->activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    platform::ui::TTestDriverLink::Mark("start");
    // The command line as given, before the application object takes its own options out of it.
    const std::vector<std::string> args(argv, argv + argc);
    int rc = 0;
    {
        const std::unique_ptr<platform::ui::TApplication> app =
            platform::ui::StartFirstCopy(argc, argv, "DRAVONA_30", "Dravona", rc);
        if (!app) return rc;
        InstallUiHooks();
        platform::instance::TComLineParser parser;
        std::vector<std::string> win1252Args;
        for (const std::string& a : args) win1252Args.push_back(platform::Utf8ToWin1252(a));
        parser.FromArgs(win1252Args);
        {
            // The engine's session ends before the application object.
            engine::TStrataEngine engine;
            auto window = std::make_unique<mainapp::TDravonaApp>(parser.Files());
            try {
                platform::instance::ListenForLaterStarts([&window](const std::string&) { ActivateInstance(*window); });
                if (window->Startup() && window->DreamModule() != nullptr) {
                    window->show();
                    window->NotifyShown();
                    rc = app->exec();
                }
            } catch (const std::exception& e) {
                // A failed start-up shows its error and ends the program; nothing is written.
                platform::ui::TApplication::ShowException(e);
                rc = 1;
            }
            window.reset();
        }
        journal::UiHooks() = journal::TUiHooks{};
    }
    platform::instance::FinalizeInstance();
    return rc;
}
