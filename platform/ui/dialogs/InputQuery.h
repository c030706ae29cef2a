#pragma once
// The standard text input box: a caption, a prompt and an edit preset with a value, OK and
// Cancel. Every box goes through one presenter, which tests replace to answer without a window.

#include <functional>
#include <string>

class QWidget;

namespace platform::ui {

struct TInputRequest {
    std::string Caption;  // Windows-1252
    std::string Prompt;   // Windows-1252
    QWidget* Parent = nullptr;
};

// Answers true and sets value (Windows-1252) on OK; false, value unchanged, on Cancel.
using InputPresenter = std::function<bool(const TInputRequest& request, std::string& value)>;
// Replaces the presenter; an empty one restores the real box. Answers the previous one.
InputPresenter SetInputPresenter(InputPresenter presenter);

// Shows the box with value preset; true and the typed text (characters outside Windows-1252
// replaced by their closest form) on OK, false and value unchanged on Cancel.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* parent = nullptr);

}  // namespace platform::ui
