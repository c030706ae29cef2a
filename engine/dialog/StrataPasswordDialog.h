#pragma once
// TStrataPasswordDialog: asks the user for the passwords of a scrambled table.
//
// A session without an OnPassword handler shows it when a table's password is not among its
// passwords. The user adds passwords to the session's list, removes one or all of them, and
// confirms (the table tries the list again) or cancels (the open ends with 0x2902). Whatever the
// add and remove buttons did stays in the list, also after Cancel. The typed text is shown as
// "*" and never reaches a log.
//
// InstallPasswordDialog registers ShowPasswordDialog as the dialog every session asks through
// (the engine itself shows no window); a windowed program calls it once at start.

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace engine {

class TStrataSession;

class TStrataPasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit TStrataPasswordDialog(QWidget* parent = nullptr);

    // The components, as the form lays them out.
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* Edit = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* RemoveAllButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Set once a password was added with the add button.
    bool PasswordsChanged = false;
    // The session whose password list the dialog edits; must be set before it is shown.
    TStrataSession* Session = nullptr;

    // Add and remove are enabled exactly when the edit holds text; OK when it holds text or a
    // password was added.
    void EditChange();
    // Adds the edit's text to the session's passwords, empties and focuses the edit.
    void AddButtonClick();
    // Removes the edit's text from the session's passwords, empties and focuses the edit.
    void RemoveButtonClick();
    // Empties the session's password list and focuses the edit.
    void RemoveAllButtonClick();
    // Adds the edit's text (an empty text adds nothing) and closes with OK.
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the dialog modally for session; true when it closed with OK.
bool ShowPasswordDialog(TStrataSession& session);
// Makes ShowPasswordDialog the dialog of every session's password request.
void InstallPasswordDialog();

}  // namespace engine
