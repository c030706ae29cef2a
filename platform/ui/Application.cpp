#include "platform/ui/Application.h"

#include "platform/core/CodePage.h"
#include "platform/ui/MessageDialogs.h"

namespace platform::ui {
namespace {

std::function<void(const std::exception&)>& Presenter() {
    static std::function<void(const std::exception&)> presenter;
    return presenter;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    platform::SetApplicationExceptionHandler([](const std::exception& e) { ShowException(e); });
}

TApplication::~TApplication() { platform::SetApplicationExceptionHandler(nullptr); }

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

}  // namespace platform::ui
