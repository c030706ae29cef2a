#include "platform/ui/dialogs/MessageDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

#include "platform/ui/QtText.h"

namespace platform::ui {
namespace {

MessagePresenter& MessagePresenterSlot() {
    static MessagePresenter presenter;
    return presenter;
}

int ShowQtDialog(const TMessageRequest& request) {
    QMessageBox box(request.Parent);
    box.setObjectName("MessageBox");  // how a driving test finds the box and its text
    switch (request.Type) {
        case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
        case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
        case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
        case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
        case TMsgDlgType::mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setWindowTitle(request.Caption.empty() ? QApplication::applicationName() : ToQString(request.Caption));
    box.setText(ToQString(request.Text));
    const std::pair<TMsgDlgBtn, std::pair<QMessageBox::StandardButton, int>> map[] = {
        {mbYes, {QMessageBox::Yes, mrYes}},       {mbNo, {QMessageBox::No, mrNo}},
        {mbOK, {QMessageBox::Ok, mrOk}},          {mbCancel, {QMessageBox::Cancel, mrCancel}},
        {mbAbort, {QMessageBox::Abort, mrAbort}}, {mbRetry, {QMessageBox::Retry, mrRetry}},
        {mbIgnore, {QMessageBox::Ignore, mrIgnore}}, {mbAll, {QMessageBox::YesToAll, mrAll}},
    };
    QMessageBox::StandardButtons buttons;
    for (const auto& [bit, qt] : map)
        if (request.Buttons & bit) buttons |= qt.first;
    if (!buttons) buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& [bit, qt] : map)
        if (qt.first == clicked) return qt.second;
    return (request.Buttons & mbCancel) ? mrCancel : mrNone;
}

// The window a message stands over: the nearest shown one of the given widget and its parents,
// else the window the user works in. A box over a window that is not shown (a form used without
// showing it, a dialog already closed) would stand at the screen's corner, away from its window.
QWidget* ShownWindowFor(QWidget* parent) {
    for (QWidget* widget = parent; widget != nullptr; widget = widget->parentWidget())
        if (widget->isVisible()) return widget->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return parent;
}

}  // namespace

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    return std::exchange(MessagePresenterSlot(), std::move(presenter));
}

int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type, TMsgDlgButtons buttons,
               QWidget* parent) {
    TMessageRequest request{caption, text, type, buttons, ShownWindowFor(parent)};
    if (MessagePresenterSlot()) return MessagePresenterSlot()(request);
    return ShowQtDialog(request);
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* parent) {
    return MessageBox(text, std::string(), type, buttons, parent);
}

void ShowMessage(const std::string& text, QWidget* parent) {
    MessageBox(text, std::string(), TMsgDlgType::mtCustom, mbOK, parent);
}

}  // namespace platform::ui
