/*
 * Builds a fixed-size modal password window in code and lets it edit a session's password list
 * directly. ShowPasswordDialog creates the window on the stack, hands it the session and blocks in
 * exec until accept or reject. Typing drives EditChange, which decides which buttons are enabled.
 * The click handlers change the list at once, so nothing is left to apply or undo at closing
 * except text still in the edit, which OK adds.
 */
#include "engine/dialog/StrataPasswordDialog.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "engine/dataset/StrataSession.h"
#include "platform/ui/QtText.h"

namespace engine {

namespace {

// The parent owns and deletes the button, and left and top count from the parent's corner. An "&"
// in the caption makes the next letter its Alt shortcut.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top,
                        int width, int height) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, width, height);
    return button;
}

}  // namespace

TStrataPasswordDialog::TStrataPasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StrataPasswordDialog"));
    setWindowTitle(QStringLiteral("Enter password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(273, 132);

    GroupBox1 = new QGroupBox(QStringLiteral("Password"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 257, 81);

    Edit = new QLineEdit(GroupBox1);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setGeometry(16, 18, 225, 21);
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"

    AddButton = MakeButton(GroupBox1, "AddButton", "&Add", 16, 46, 65, 25);
    AddButton->setEnabled(false);
    RemoveButton = MakeButton(GroupBox1, "RemoveButton", "&Remove", 88, 46, 65, 25);
    RemoveButton->setEnabled(false);
    // Stays enabled with an empty edit, since it needs no typed text. Its shortcut is M because
    // Remove already takes R.
    RemoveAllButton = MakeButton(GroupBox1, "RemoveAllButton", "Re&move all", 160, 46, 81, 25);

    OKButton = MakeButton(this, "OKButton", "&OK", 109, 98, 75, 25);
    OKButton->setDefault(true);
    OKButton->setEnabled(false);
    CancelButton = MakeButton(this, "CancelButton", "Cancel", 190, 98, 75, 25);

    setTabOrder(Edit, AddButton);
    setTabOrder(AddButton, RemoveButton);
    setTabOrder(RemoveButton, RemoveAllButton);
    setTabOrder(RemoveAllButton, OKButton);
    setTabOrder(OKButton, CancelButton);

    connect(Edit, &QLineEdit::textChanged, this, [this] { EditChange(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
    connect(RemoveAllButton, &QPushButton::clicked, this, [this] { RemoveAllButtonClick(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    Edit->setFocus();
}

void TStrataPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising; the
    // window then stays where the user put it.
    if (!event->spontaneous()) {
        // On a 1920x1040 area at 0,0 the centres are (959, 519) and (136, 65), so the window moves
        // to (823, 454).
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        Edit->setFocus();
    }
}

void TStrataPasswordDialog::EditChange() {
    const bool hasText = !Edit->text().isEmpty();
    AddButton->setEnabled(hasText);
    RemoveButton->setEnabled(hasText);
    OKButton->setEnabled(hasText || PasswordsChanged);
}

void TStrataPasswordDialog::AddButtonClick() {
    if (Session) Session->AddPassword(platform::ui::FromQString(Edit->text()));
    // Must be set before EditChange runs below, which then keeps OK enabled although the edit is
    // empty.
    PasswordsChanged = true;
    Edit->clear();
    EditChange();  // clear() of an empty edit sends no change
    Edit->setFocus();
}

void TStrataPasswordDialog::RemoveButtonClick() {
    if (Session) Session->RemovePassword(platform::ui::FromQString(Edit->text()));
    // The button is enabled only with text present, so clearing sends textChanged and EditChange
    // runs without a call here.
    Edit->clear();
    Edit->setFocus();
}

void TStrataPasswordDialog::RemoveAllButtonClick() {
    if (Session) Session->RemoveAllPasswords();
    Edit->setFocus();
}

void TStrataPasswordDialog::OKButtonClick() {
    // Empty when OK only confirms passwords added earlier.
    const std::string password = platform::ui::FromQString(Edit->text());
    if (Session && !password.empty()) Session->AddPassword(password);
    accept();
}

// Closing the window by its title bar or Escape rejects too, giving false.
bool ShowPasswordDialog(TStrataSession& session) {
    TStrataPasswordDialog dialog;
    dialog.Session = &session;
    return dialog.exec() == QDialog::Accepted;
}

void InstallPasswordDialog() { SetPasswordDialogRoutine(&ShowPasswordDialog); }

}  // namespace engine
