#include "supervisor/window/TestDriver.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/core/files/FolderReplacement.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/program/ProgramStart.h"
#include "platform/ui/program/TestDriverLink.h"
#include "supervisor/window/DravUserApp.h"

namespace supervisor {

namespace {

using TLink = QPointer<platform::ui::TTestDriverLink>;

// Tells NOTICE on LINK while the test keeps it.
void Tell(const TLink& link, const std::string& notice) {
    if (!link.isNull()) link->Tell(notice);
}

// Tells of every window shown, hidden or made the active one (keys typed go to it).
class TWindowNotices : public QObject {
public:
    TWindowNotices(TLink link, QObject* parent) : QObject(parent), link_(std::move(link)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const char* notice = event->type() == QEvent::Show             ? "shown "
                             : event->type() == QEvent::Hide           ? "hidden "
                             : event->type() == QEvent::WindowActivate ? "active "
                                                                       : nullptr;
        if (notice != nullptr && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->windowTitle().isEmpty())
                Tell(link_, notice + widget->windowTitle().toStdString() + " #" + std::to_string(widget->winId()));
        }
        return false;
    }

private:
    TLink link_;
};

// "<x> <y>": the screen position of the middle of the visible widget of that object name; "none"
// when no window shows one.
std::string Where(const std::string& name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        QWidget* widget = window->objectName().toStdString() == name
                              ? window
                              : window->findChild<QWidget*>(QString::fromStdString(name));
        if (widget == nullptr || !widget->isVisible()) continue;
        const QPoint middle = widget->mapToGlobal(widget->rect().center());
        return std::to_string(middle.x()) + " " + std::to_string(middle.y());
    }
    return "none";
}

// A restore that reaches STEP is killed there, after telling the test.
void KillAtStep(const std::string& step, const TLink& link) {
    platform::TFolderReplaceFaults faults;
    faults.AtStep = [step, link](const std::string& reached) {
        if (reached != step) return;
        Tell(link, "step " + reached);
        std::raise(SIGKILL);
    };
    platform::SetFolderReplaceFaults(std::move(faults));
}

}  // namespace

void LinkToTestDriver(TDravUserApp& form) {
    const TLink link = platform::ui::ConnectCompanionToTestDriver("Supervisor", &form);
    if (const char* step = std::getenv("SUPERVISOR_TEST_KILL_AT"); step != nullptr && *step != '\0')
        KillAtStep(step, link);
    if (link.isNull()) return;
    link->AddAnswer("at", [](const std::string& name) { return Where(name); });
    platform::ui::SetMessagePresenter([link](const platform::ui::TMessageRequest& request) {
        Tell(link, "message " + platform::Win1252ToUtf8(request.Text));
        // The real dialog, by the standard presenter, then this one again.
        platform::ui::MessagePresenter self = platform::ui::SetMessagePresenter({});
        const int answer = platform::ui::MessageBox(request.Text, request.Caption, request.Type, request.Buttons, request.Parent);
        platform::ui::SetMessagePresenter(std::move(self));
        return answer;
    });
    form.UsersListed = [&form, link] {
        std::string names;
        for (const std::string& name : form.Users()) names += (names.empty() ? "" : ",") + platform::Win1252ToUtf8(name);
        Tell(link, "users " + names);
    };
    form.UsersListed();  // the list the window was made with
    qApp->installEventFilter(new TWindowNotices(link, link.data()));
}

}  // namespace supervisor
