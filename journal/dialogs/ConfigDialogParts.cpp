/*
 * Builds the widgets shared by the list configuration dialogs and reports their failed writes.
 * Buttons come from ConfigButton, which fixes caption, object name and Return behaviour in one
 * place; the builders hand back plain pointers, and the widgets belong to their Qt parents. Cancel
 * is connected here, while OK is left for the dialog to wire.
 */
#include "journal/dialogs/ConfigDialogParts.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

#include "journal/shared/UiHooks.h"
#include "platform/ui/NamedButton.h"
#include "platform/ui/QtText.h"

namespace journal {

QPushButton* ConfigButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = platform::ui::NamedButton(parent, platform::ui::ToQString(caption), name);
    // In a QDialog a push button is auto-default unless told otherwise and would take Return while
    // focused.
    button->setAutoDefault(false);
    return button;
}

QLabel* ListCaption(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("Label1");
    QFont font("Arial");
    font.setPixelSize(13);
    label->setFont(font);
    return label;
}

TListCommandButtons MakeListCommandButtons(QWidget* parent, QVBoxLayout& column) {
    const TListCommandButtons buttons{ConfigButton("NewBtn", "New", parent), ConfigButton("RenameBtn", "Rename", parent),
                                      ConfigButton("UpBtn", "Up", parent), ConfigButton("DownBtn", "Down", parent),
                                      ConfigButton("DeleteBtn", "Delete", parent)};
    for (QPushButton* b : {buttons.New, buttons.Rename, buttons.Up, buttons.Down, buttons.Delete}) column.addWidget(b);
    column.addStretch();
    return buttons;
}

TOKCancelPanel MakeOKCancelPanel(QDialog& dialog) {
    auto* panel = new QWidget(&dialog);
    panel->setObjectName("BottomPanel");
    auto* ok = ConfigButton("OKBtn", "OK", panel);
    ok->setDefault(true);
    auto* cancel = ConfigButton("CancelBtn", "Cancel", panel);
    auto* layout = new QHBoxLayout(panel);
    layout->addStretch();
    layout->addWidget(ok);
    layout->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return {panel, ok, cancel};
}

// Only std::exception is caught; anything else thrown by write still reaches the caller.
void ShowWriteFailure(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& e) {
        // The hook can be unset, so it is tested before the call.
        if (UiHooks().ShowMessage) UiHooks().ShowMessage(e.what(), true);
    }
}

}  // namespace journal
