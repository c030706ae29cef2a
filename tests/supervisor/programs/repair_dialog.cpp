// The repair dialog on a real X server, for the end-to-end test:
//   repair_dialog <user folder ending with "/">
// Shows TRepairDlg on the user's folder with the suite's real message dialogs. It prints
// "at NAME x y" (the centre of each button, screen coordinates), then "ready"; "status TEXT" for
// each table the run reaches, "message TEXT" just before a message dialog is shown (its line breaks as " | "), and
// "closed" when the dialog is closed.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>

#include "engine/dataset/StrataSession.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/repair/dialogs/RepairDlg.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Centre(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return std::to_string(at.x()) + " " + std::to_string(at.y());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: repair_dialog USERFOLDER\n");
        return 2;
    }
    platform::ui::TApplication app(argc, argv);
    QApplication::setApplicationName("Supervisor");
    engine::TStrataEngine engine;

    supervisor::TRepairDlg dialog;
    dialog.SetUserFolder(argv[1]);
    const auto showStatus = dialog.Repair().OnStatus;
    dialog.Repair().OnStatus = [&](const std::string& status) {
        showStatus(status);
        Say("status " + status);
    };
    // Every message is announced, then shown by the real dialog.
    platform::ui::SetMessagePresenter([](const platform::ui::TMessageRequest& request) {
        std::string text = request.Text;
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " | ");
        Say("message " + text);
        const platform::ui::MessagePresenter mine = platform::ui::SetMessagePresenter({});
        const int result = platform::ui::MessageBox(request.Text, request.Caption, request.Type, request.Buttons,
                                                    request.Parent);
        platform::ui::SetMessagePresenter(mine);
        return result;
    });
    QObject::connect(&dialog, &QDialog::finished, [&](int) {
        Say("closed");
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    dialog.show();
    QTimer::singleShot(0, [&] {
        for (QPushButton* button : {dialog.RepairBtn(), dialog.CloseBtn()})
            Say("at " + button->objectName().toStdString() + " " + Centre(button));
        QTimer::singleShot(0, [] { Say("ready"); });
    });
    app.exec();
    return 0;
}
