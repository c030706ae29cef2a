#include "platform/ui/program/Application.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <mutex>

#include "platform/core/CodePage.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace platform::ui {
namespace {

// Notices that only say what a session without a screen, a sound server or a runtime folder lacks:
// the window system plugins without a real display cannot raise or mask windows, without a sound
// server the suite stays silent, as it should, and without XDG_RUNTIME_DIR Qt takes a folder of
// its own. They would alarm a user of an ordinary headless run and are kept off the terminal;
// every other message goes where it went before.
QtMessageHandler gPreviousHandler = nullptr;
// The program's name as started (argv[0] without its folder), for the one line of a start
// without a display.
std::string gProgramName;

bool IsHeadlessNotice(QtMsgType type, const QString& message) {
    if (type != QtWarningMsg) return false;
    return message.startsWith(QLatin1String("This plugin does not support")) ||
           message.startsWith(QLatin1String("PulseAudioService: pa_context_connect() failed")) ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Without a display Qt's window system plugin cannot start: it warns that it could not connect
// and then aborts the program with advice about reinstalling it. The programs say instead, in one
// line, what is missing and how to run them without a screen, and end with exit code 1.
bool IsNoDisplayNotice(QtMsgType type, const QString& message) {
    if (type == QtFatalMsg) return message.contains(QLatin1String("no Qt platform plugin could be initialized"));
    return message.startsWith(QLatin1String("could not connect to display")) ||
           message.startsWith(QLatin1String("Could not load the Qt platform plugin"));
}

[[noreturn]] void EndWithoutDisplay() {
    const char* display = std::getenv("DISPLAY");
    const std::string found = display == nullptr || *display == '\0'
                                  ? std::string("DISPLAY is not set")
                                  : "no X server answers on DISPLAY " + std::string(display);
    std::fprintf(stderr,
                 "%s needs a graphical display and found none (%s): run it on a desktop, or on a virtual display "
                 "with xvfb-run, e.g. xvfb-run -a scripts/run %s\n",
                 gProgramName.c_str(), found.c_str(), gProgramName.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void FilterHeadlessNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsHeadlessNotice(type, message)) return;
    if (IsNoDisplayNotice(type, message)) {
        if (type == QtFatalMsg) EndWithoutDisplay();
        return;
    }
    if (gPreviousHandler != nullptr)
        gPreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Installed before the application object is made, which already warns about the runtime folder.
int& InstallHeadlessFilter(int& argc, char** argv) {
    gProgramName = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "The program";
    if (const std::size_t slash = gProgramName.find_last_of('/'); slash != std::string::npos)
        gProgramName.erase(0, slash + 1);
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

TApplication::TApplication(int& argc, char** argv) : QApplication(InstallHeadlessFilter(argc, argv), argv) {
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
