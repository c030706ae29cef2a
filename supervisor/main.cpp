// Supervisor, the administration program: users, backup and restore. With "NEWUSER" (the main
// program's first start) it runs only the new-user wizard and ends.
#include <QCoreApplication>

#include <exception>
#include <string>
#include <vector>

#include "engine/dialog/StrataPasswordDialog.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/ui/program/Application.h"
#include "supervisor/window/CommandLine.h"
#include "supervisor/window/DravUserApp.h"
#include "supervisor/window/TestDriver.h"

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    const std::vector<std::string> args(argv, argv + argc);
    platform::ui::TApplication app(argc, argv);
    QCoreApplication::setApplicationName("Supervisor");
    engine::InstallPasswordDialog();
    try {
        supervisor::TDravUserApp form;
        // A test that drives the suite reads the program through its link.
        supervisor::LinkToTestDriver(form);
        if (supervisor::GetCommandWord(args) == supervisor::kNewUserWord) {
            // The first start of the suite: the wizard alone, its own modal loop, no main window.
            // The main program waits for this run and then looks for users itself, so the run
            // ends normally whatever happened.
            try {
                form.AddUser(true);
            } catch (const std::exception& e) {
                platform::ui::TApplication::ShowException(e);
            }
            return 0;
        }
        form.show();
        return app.exec();
    } catch (const std::exception& e) {
        platform::ui::TApplication::ShowException(e);
        return 1;
    }
}
