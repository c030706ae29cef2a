/*
 * Settles the single-copy guard before any Qt object is made, and carries a guard failure as text
 * until an application object exists to show it.
 */
#include "platform/ui/program/ProgramStart.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/instance/ComLineParser.h"
#include "platform/instance/SingleInstance.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/program/TestDriverLink.h"

namespace platform::ui {

std::unique_ptr<TApplication> StartFirstCopy(int& argc, char** argv, const std::string& guardName,
                                             const char* applicationName, int& exitCode) {
    // Copied before TApplication is made, because QApplication removes the options it recognises
    // from argc and argv.
    const std::vector<std::string> args(argv, argv + argc);
    std::string failure;
    try {
        if (!platform::instance::InitializeInstance(guardName, platform::instance::JoinCommandLine(args))) {
            exitCode = 0;
            return nullptr;
        }
    } catch (const platform::Exception& e) {
        // Only kept here, since the message dialog needs the application object made below;
        // exceptions of other types pass to the caller.
        failure = e.Message();
    }
    auto app = std::make_unique<TApplication>(argc, argv);
    if (!failure.empty()) {
        ReportStartFailure(failure);
        exitCode = 1;
        return nullptr;
    }
    QCoreApplication::setApplicationName(applicationName);
    return app;
}

void ReportStartFailure(const std::string& text) {
    // Written before the dialog, so the text is out even while the dialog waits for an answer.
    std::fprintf(stderr, "%s\n", platform::Win1252ToUtf8(text).c_str());
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

TTestDriverLink* ConnectCompanionToTestDriver(const std::string& program, QObject* parent) {
    try {
        return TTestDriverLink::ConnectCompanion(platform::instance::InstanceRuntimeFolder(), program, parent);
    } catch (const std::exception&) {
        // Callers cannot tell this failure from a test that is not listening.
        return nullptr;
    }
}

}  // namespace platform::ui
