#include "platform/ui/Application.h"

#include <QString>

#include <cstdio>
#include <mutex>

#include "platform/core/CodePage.h"
#include "platform/ui/MessageDialogs.h"

namespace platform::ui {
namespace {

// Notices that only say what a session without a screen, a sound server or a runtime folder lacks:
// the window system plugins without a real display cannot raise or mask windows, without a sound
// server the suite stays silent, as it should, and without XDG_RUNTIME_DIR Qt takes a folder of
// its own. They would alarm a user of an ordinary headless run and are kept off the terminal;
// every other message goes where it went before.
QtMessageHandler gPreviousHandler = nullptr;

bool IsHeadlessNotice(QtMsgType type, const QString& message) {
    if (type != QtWarningMsg) return false;
    return message.startsWith(QLatin1String("This plugin does not support")) ||
           message.startsWith(QLatin1String("PulseAudioService: pa_context_connect() failed")) ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void FilterHeadlessNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsHeadlessNotice(type, message)) return;
    if (gPreviousHandler != nullptr)
        gPreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Installed before the application object is made, which already warns about the runtime folder.
int& InstallHeadlessFilter(int& argc) {
    gPreviousHandler = qInstallMessageHandler(FilterHeadlessNotices);
    return argc;
}

// The application object that takes posted tasks, while it lives: a thread that posts holds the
// mutex, so the object cannot go meanwhile.
std::mutex gPostMutex;
QObject* gPostReceiver = nullptr;

std::function<void(const std::exception&)>& Presenter() {
    static std::function<void(const std::exception&)> presenter;
    return presenter;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(InstallHeadlessFilter(argc), argv) {
    platform::SetApplicationExceptionHandler([](const std::exception& e) { ShowException(e); });
    std::lock_guard lock(gPostMutex);
    gPostReceiver = this;
}

TApplication::~TApplication() {
    {
        std::lock_guard lock(gPostMutex);
        if (gPostReceiver == this) gPostReceiver = nullptr;
    }
    qInstallMessageHandler(gPreviousHandler);
    gPreviousHandler = nullptr;
    platform::SetApplicationExceptionHandler(nullptr);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        platform::HandleCurrentException();
    }
    return false;
}

void TApplication::ShowException(const std::exception& e) {
    if (dynamic_cast<const platform::EAbort*>(&e) != nullptr) return;
    if (Presenter()) {
        Presenter()(e);
        return;
    }
    const auto* own = dynamic_cast<const platform::Exception*>(&e);
    MessageDlg(own != nullptr ? own->Message() : Utf8ToWin1252(e.what()), TMsgDlgType::mtError, mbOK);
}

void TApplication::SetExceptionPresenter(std::function<void(const std::exception&)> presenter) {
    Presenter() = std::move(presenter);
}

void TApplication::PostToUiThread(std::function<void()> task) {
    if (!task) return;
    std::lock_guard lock(gPostMutex);
    if (gPostReceiver == nullptr) return;
    QMetaObject::invokeMethod(
        gPostReceiver,
        [task = std::move(task)] {
            try {
                task();
            } catch (...) {
                platform::HandleCurrentException();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace platform::ui
