// Tessaly, the reality-check reminder: one copy per user, living in the notification area.
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/instance/ComLineParser.h"
#include "platform/instance/SingleInstance.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/program/TestDriverLink.h"
#include "reminder/TessalyApp.h"

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    const std::vector<std::string> args(argv, argv + argc);
    std::string failure;
    try {
        if (!platform::instance::InitializeInstance("TESSALY", platform::instance::JoinCommandLine(args))) return 0;
    } catch (const platform::Exception& e) {
        failure = e.Message();
    }
    platform::ui::TApplication app(argc, argv);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", platform::Win1252ToUtf8(failure).c_str());
        platform::ui::MessageDlg(failure, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK);
        return 1;
    }
    QCoreApplication::setApplicationName("Tessaly");
    QApplication::setQuitOnLastWindowClosed(false);
    reminder::TTessalyApp form(platform::ui::FromQString(QCoreApplication::applicationFilePath()));
    try {
        platform::instance::ListenForLaterStarts([&form](const std::string& line) { form.ActivateInstance(line); });
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        platform::ui::MessageDlg(e.Message(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK);
        return 1;
    }
    // A test that drives the suite reads the reminder through its link; the runtime folder was
    // found by the single-instance guard above.
    try {
        platform::ui::TTestDriverLink::ConnectCompanion(platform::instance::InstanceRuntimeFolder(), "Tessaly", &form);
    } catch (const platform::Exception&) {
    }
    const int rc = app.exec();
    platform::instance::FinalizeInstance();
    return rc;
}
