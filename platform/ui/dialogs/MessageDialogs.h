#pragma once
// The standard message dialogs of the suite: a text, an icon by kind and a set of buttons.
//
// Every dialog goes through one presenter, which tests replace to answer without a window.
//
// A small family: the types here (kinds, buttons, results, the request a presenter gets) are only
// the arguments and results of the dialog functions.

#include <functional>
#include <string>

class QWidget;

namespace platform::ui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, combinable as a bit set.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Modal results.
enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8
};

struct TMessageRequest {
    std::string Caption;  // Windows-1252; empty means the application's name
    std::string Text;     // Windows-1252
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    // The window the box stands over: the nearest shown one of the caller's widget and its
    // parents, else the active window (nullptr when none).
    QWidget* Parent = nullptr;
};

using MessagePresenter = std::function<int(const TMessageRequest&)>;
// Replaces the presenter; an empty one restores the real dialogs. Answers the previous one.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// Shows the dialog and answers the modal result of the button pressed.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* parent = nullptr);
int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type, TMsgDlgButtons buttons,
               QWidget* parent = nullptr);
void ShowMessage(const std::string& text, QWidget* parent = nullptr);

}  // namespace platform::ui
