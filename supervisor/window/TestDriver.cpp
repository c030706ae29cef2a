#include "supervisor/window/TestDriver.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/core/CodePage.h"
#include "platform/core/files/FolderReplacement.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "supervisor/window/DravUserApp.h"

namespace supervisor {

namespace {

void Tell(std::string line) {
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Tells of every window shown, hidden or made the active one (keys typed go to it), and paints
// on request.
class TDriverListener : public QObject {
public:
    explicit TDriverListener(QObject* parent) : QObject(parent), input_(0, QSocketNotifier::Read) {
        connect(&input_, &QSocketNotifier::activated, this, [this] { ReadRequests(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const char* notice = event->type() == QEvent::Show             ? "shown "
                             : event->type() == QEvent::Hide           ? "hidden "
                             : event->type() == QEvent::WindowActivate ? "active "
                                                                       : nullptr;
        if (notice != nullptr && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->windowTitle().isEmpty())
                Tell(notice + widget->windowTitle().toStdString() + " #" + std::to_string(widget->winId()));
        }
        return false;
    }

private:
    // "at <name> <x> <y>": the screen position of the middle of the visible widget of that object
    // name; "at <name> none" when no window shows one.
    static void TellWhere(const std::string& name) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            QWidget* widget = window->objectName().toStdString() == name
                                  ? window
                                  : window->findChild<QWidget*>(QString::fromStdString(name));
            if (widget == nullptr || !widget->isVisible()) continue;
            const QPoint middle = widget->mapToGlobal(widget->rect().center());
            Tell("at " + name + " " + std::to_string(middle.x()) + " " + std::to_string(middle.y()));
            return;
        }
        Tell("at " + name + " none");
    }

    void ReadRequests() {
        char chunk[256];
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) {
            input_.setEnabled(false);
            return;
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
        for (auto nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
            const std::string request = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (request.rfind("at ", 0) == 0) {
                TellWhere(request.substr(3));
                continue;
            }
            if (request != "paint") continue;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible()) window->repaint();
            QGuiApplication::sync();
            Tell("painted");
        }
    }

    QSocketNotifier input_;
    std::string pending_;
};

}  // namespace

QObject* ListenToTestDriver(TDravUserApp& form) {
    const char* driver = std::getenv("SUPERVISOR_TEST_DRIVER");
    if (driver == nullptr || *driver == '\0') return nullptr;
    platform::ui::SetMessagePresenter([](const platform::ui::TMessageRequest& request) {
        Tell("message " + platform::Win1252ToUtf8(request.Text));
        // The real dialog, by the standard presenter, then this one again.
        platform::ui::MessagePresenter self = platform::ui::SetMessagePresenter({});
        const int answer = platform::ui::MessageBox(request.Text, request.Caption, request.Type, request.Buttons, request.Parent);
        platform::ui::SetMessagePresenter(std::move(self));
        return answer;
    });
    form.UsersListed = [&form] {
        std::string names;
        for (const std::string& name : form.Users()) names += (names.empty() ? "" : ",") + platform::Win1252ToUtf8(name);
        Tell("users " + names);
    };
    form.UsersListed();  // the list the window was made with
    if (const char* step = std::getenv("SUPERVISOR_TEST_KILL_AT"); step != nullptr && *step != '\0') {
        platform::TFolderReplaceFaults faults;
        faults.AtStep = [wanted = std::string(step)](const std::string& reached) {
            if (reached != wanted) return;
            Tell("step " + reached);
            std::raise(SIGKILL);
        };
        platform::SetFolderReplaceFaults(std::move(faults));
    }
    auto* listener = new TDriverListener(qApp);
    qApp->installEventFilter(listener);
    return listener;
}

}  // namespace supervisor
