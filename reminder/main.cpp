// Tessaly, the reality-check reminder: one copy per user, living in the notification area.
#include <QCoreApplication>

#include <memory>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/process/HugePageHeap.h"
#include "platform/instance/SingleInstance.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/program/ProgramStart.h"
#include "platform/ui/QtText.h"
#include "reminder/TessalyApp.h"

int main(int argc, char** argv) {
    platform::UseHugePagesForTheHeap();
    int rc = 0;
    const std::unique_ptr<platform::ui::TApplication> app =
        platform::ui::StartFirstCopy(argc, argv, "TESSALY", "Tessaly", rc);
    if (!app) return rc;
    QApplication::setQuitOnLastWindowClosed(false);
    reminder::TTessalyApp form(platform::ui::FromQString(QCoreApplication::applicationFilePath()));
    try {
        platform::instance::ListenForLaterStarts([&form](const std::string& line) { form.ActivateInstance(line); });
    } catch (const platform::Exception& e) {
        platform::ui::ReportStartFailure(e.Message());
        return 1;
    }
    // A test that drives the suite reads the reminder through its link; the runtime folder was
    // found by the single-instance guard above.
    platform::ui::ConnectCompanionToTestDriver("Tessaly", &form);
    rc = app->exec();
    platform::instance::FinalizeInstance();
    return rc;
}
