// The main program's small dialogs in a real window, for the end-to-end test on a private X
// server:
//   small_dialogs <folder> mail|colours|labels|about
// The mail dialog keeps its address list and settings in <folder> (its port comes from
// DRAVONA_TEST_SMTP_PORT); the label values are those of <folder>/Labels/Labels.DAT (made when
// missing), category 7. It prints "ready" once the dialog is on the screen, then a line for
// what the dialog shows as it changes ("status TEXT", "field NAME TEXT"). Requests on its input:
//   where NAME   answers "point NAME x y", the screen position of the middle of the widget of
//                that object name, "tab:CAPTION" of a tab, or "item:TEXT" of a list line
//   paint        paints at once and answers "painted" once the X server has drawn it
//   report       answers "label NAME" for each label value of the range, then "end"
//   sending      answers "sending 1" while the mail dialog is sending, else "sending 0"
//   text NAME    answers "text NAME TEXT", the text of the label of that object name as it shows,
//                or "text NAME hidden" when no such label shows
// The About box shows the version information the build wrote into the program.
// The program ends when the dialog closes.
// The label values dialog also prints "posted NAME" for each value it writes.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/StrataTable.h"
#include "mainapp/dialogs/AboutBox.h"
#include "mainapp/dialogs/ColoringDlg.h"
#include "mainapp/dialogs/LabelForm.h"
#include "mainapp/dialogs/MailDlg.h"
#include "mainapp/dialogs/VersionInfo.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/Streams.h"
#include "platform/db/Field.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/QtText.h"
#include "tools/datagen/DataGen.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void SayPoint(const std::string& name, QWidget* w, QPoint local) {
    const QPoint at = w->mapToGlobal(local);
    Say("point " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()));
}

void Where(QWidget& dialog, const std::string& name) {
    const QString q = QString::fromStdString(name);
    if (q.startsWith("tab:")) {
        for (QTabBar* bar : dialog.findChildren<QTabBar*>())
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i) == q.mid(4)) return SayPoint(name, bar, bar->tabRect(i).center());
    } else if (q.startsWith("item:")) {
        for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
            const auto found = list->findItems(q.mid(5), Qt::MatchExactly);
            if (!found.isEmpty()) return SayPoint(name, list->viewport(), list->visualItemRect(found.front()).center());
        }
    } else if (auto* w = dialog.findChild<QWidget*>(q)) {
        return SayPoint(name, w, w->rect().center());
    }
    Say("point " + name + " none");
}

}  // namespace

int main(int argc, char** argv) {
    platform::ui::TApplication app(argc, argv);
    if (argc < 3) return 2;
    const std::string folder = std::string(argv[1]) + "/";
    const std::string kind = argv[2];
    // The user's folder, as a real user has one.
    ::mkdir(folder.c_str(), 0700);

    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<platform::TStringStream> body;
    mainapp::TLabelForm* labelForm = nullptr;
    if (kind == "mail") {
        auto mail = std::make_unique<mainapp::TMailDlg>(folder + "Addres.txt", folder + "Dravona.ini");
        body = std::make_unique<platform::TStringStream>(std::string("<P>Caf\xE9 au lait</P>\0", 20));
        mail->SetBody(body.get());
        // The status as the client's events set it, each time.
        mainapp::mail::TSmtpClient& client = mail->Client();
        QLabel* status = mail->EmailPanel();
        auto tell = [status] { Say("status " + platform::ui::FromQString(status->text())); };
        for (std::function<void()>* event : {&client.OnPrepare, &client.OnSending, &client.OnClosing, &client.OnClosed})
            *event = [shown = *event, tell] {
                shown();
                tell();
            };
        client.OnError = [shown = client.OnError, tell](const std::string& text) {
            shown(text);
            tell();
        };
        dialog = std::move(mail);
    } else if (kind == "colours") {
        auto colours = std::make_unique<mainapp::TColoringDlg>();
        colours->LoadColors(folder + "Dravona.ini");
        for (QLineEdit* field : {static_cast<QLineEdit*>(colours->PanelEdit()), static_cast<QLineEdit*>(colours->EditorEdit()),
                                 static_cast<QLineEdit*>(colours->IconbarEdit())})
            QObject::connect(field, &QLineEdit::textChanged, [field](const QString& text) {
                Say("field " + field->objectName().toStdString() + " " + text.toStdString());
            });
        dialog = std::move(colours);
    } else if (kind == "labels") {
        if (!platform::FileExists(folder + "Labels/Labels.DAT")) datagen::MakeUserTable(folder, "Labels/Labels.DAT");
        auto labels = std::make_unique<mainapp::TLabelForm>();
        labels->OpenLabels(folder + "Labels/", 7, 7);
        labels->OnIsLabelFree = [](std::int32_t, std::int32_t) { return true; };
        labelForm = labels.get();
        engine::TStrataTable& table = labels->LabelTable();
        table.AfterPost = [shown = table.AfterPost](platform::TDataSet* data) {
            if (shown) shown(data);
            Say("posted " + data->FieldByName("Name")->AsString());
        };
        dialog = std::move(labels);
    } else if (kind == "about") {
        auto about = std::make_unique<mainapp::TAboutBox>();
        std::string version, comments, distribution;
        mainapp::ReadVersionInfo(version, comments, distribution);
        about->SetVersionInfo(version, comments, distribution);
        dialog = std::move(about);
    } else {
        return 2;
    }

    QSocketNotifier input(0, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(chunk, static_cast<size_t>(n));
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string request = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (request.rfind("where ", 0) == 0) {
                // Whatever is modal now (an input box over the dialog) or the dialog.
                QWidget* top = QApplication::activeModalWidget();
                Where(top != nullptr ? *top : *dialog, request.substr(6));
            } else if (request == "paint") {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) w->repaint();
                QGuiApplication::sync();
                Say("painted");
            } else if (request.rfind("text ", 0) == 0) {
                const std::string name = request.substr(5);
                auto* label = dialog->findChild<QLabel*>(QString::fromStdString(name));
                Say("text " + name + " " +
                    (label != nullptr && label->isVisible() ? label->text().toStdString() : std::string("hidden")));
            } else if (request == "sending") {
                auto* mail = dynamic_cast<mainapp::TMailDlg*>(dialog.get());
                Say(std::string("sending ") + (mail != nullptr && mail->Sending() ? "1" : "0"));
            } else if (request == "report" && labelForm != nullptr) {
                engine::TStrataTable& table = labelForm->LabelTable();
                for (table.First(); !table.Eof(); table.Next()) Say("label " + table.FieldByName("Name")->AsString());
                Say("end");
            }
        }
    });

    QObject::connect(dialog.get(), &QDialog::finished, &app, &QApplication::quit);
    dialog->show();
    dialog->activateWindow();
    QTimer::singleShot(0, [] { Say("ready"); });
    return app.exec();
}
