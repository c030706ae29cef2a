// Supervisor, the administration program: users, backup and restore. With "NEWUSER" (the main
// program's first start) it runs only the new-user wizard and ends.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "engine/dialog/StrataPasswordDialog.h"
#include "platform/core/CodePage.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageDialogs.h"
#include "supervisor/CommandLine.h"
#include "supervisor/DravUserApp.h"

namespace {

// With SUPERVISOR_TEST_DRIVER set, a test driving the program on its display is told on the
// standard output the text of every message before it is shown ("message <text>", line breaks
// as blanks), so it knows which box to answer.
void ListenToTestDriver() {
    const char* driver = std::getenv("SUPERVISOR_TEST_DRIVER");
    if (driver == nullptr || *driver == '\0') return;
    platform::ui::SetMessagePresenter([](const platform::ui::TMessageRequest& request) {
        std::string line = platform::Win1252ToUtf8(request.Text);
        for (char& c : line)
            if (c == '\r' || c == '\n') c = ' ';
        std::fputs(("message " + line + "\n").c_str(), stdout);
        std::fflush(stdout);
        // The real dialog, by the standard presenter, then this one again.
        platform::ui::MessagePresenter self = platform::ui::SetMessagePresenter({});
        const int answer = platform::ui::MessageBox(request.Text, request.Caption, request.Type, request.Buttons, request.Parent);
        platform::ui::SetMessagePresenter(std::move(self));
        return answer;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    platform::ui::TApplication app(argc, argv);
    QCoreApplication::setApplicationName("Supervisor");
    engine::InstallPasswordDialog();
    ListenToTestDriver();
    try {
        supervisor::TDravUserApp form;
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
