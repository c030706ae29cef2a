/*
 * Asks the user for a line of text, through a presenter when one is set and otherwise through Qt's
 * input dialog. The presenter is process-wide, so a replacement stays in force until the previous
 * one, which SetInputPresenter returns, is put back.
 */
#include "platform/ui/dialogs/InputQuery.h"

#include <QInputDialog>
#include <utility>

#include "platform/core/CodePage.h"
#include "platform/ui/QtText.h"

namespace platform::ui {

namespace {

InputPresenter& InputPresenterSlot() {
    static InputPresenter presenter;
    return presenter;
}

}  // namespace

InputPresenter SetInputPresenter(InputPresenter presenter) { return std::exchange(InputPresenterSlot(), std::move(presenter)); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* parent) {
    TInputRequest request{caption, prompt, parent};
    // The presenter writes to the caller's value directly, and its text is not converted here.
    if (InputPresenterSlot()) return InputPresenterSlot()(request, value);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, ToQString(caption), ToQString(prompt), QLineEdit::Normal,
                                               ToQString(value), &ok);
    if (!ok) return false;
    value = platform::Utf16ToWin1252(text.toStdU16String(), platform::TUnmapped::Transliterate);
    return true;
}

}  // namespace platform::ui
