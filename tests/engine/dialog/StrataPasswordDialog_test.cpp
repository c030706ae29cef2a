// The password dialog, driven as a user would while a session asks for a table's password.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dialog/StrataPasswordDialog.h"

namespace {

using engine::TStrataPasswordDialog;

// Replaces the whole text. QLineEdit's setText emits textChanged but not textEdited, so button
// states that follow the text must hang on the former to change here.
void Type(TStrataPasswordDialog& dialog, const char* text) { dialog.Edit->setText(QString::fromLatin1(text)); }

void PressEnter(TStrataPasswordDialog& dialog) {
    // sendEvent delivers the key before it returns, so the event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog.Edit, &press);
}

// The three buttons whose state varies with the edit and with earlier additions.
struct Enabled {
    bool Add, Remove, OK;
};

Enabled ButtonsOf(const TStrataPasswordDialog& dialog) {
    return {dialog.AddButton->isEnabled(), dialog.RemoveButton->isEnabled(), dialog.OKButton->isEnabled()};
}

bool operator==(const Enabled& a, const Enabled& b) {
    return a.Add == b.Add && a.Remove == b.Remove && a.OK == b.OK;
}

// Puts the dialog behind the session's password request for each test and takes it out again
// afterwards. The engine object is a member with an initializer, so it exists before SetUp and
// outlasts TearDown.
class GuiStrataPasswordDialog : public ::testing::Test {
protected:
    void SetUp() override { engine::InstallPasswordDialog(); }
    void TearDown() override { engine::SetPasswordDialogRoutine({}); }

    std::unique_ptr<engine::TStrataEngine> engine_ = std::make_unique<engine::TStrataEngine>();
};

TEST_F(GuiStrataPasswordDialog, EdgeCasesThroughTheSessionsPasswordRequest) {
    struct Case {
        const char* what;
        std::vector<std::string> known;                     // the session's list before
        std::function<void(TStrataPasswordDialog&)> user;   // what the user does
        bool answer;                                        // PasswordRequest's answer
        std::vector<std::string> listed, notListed;         // the list afterwards
    };
    const std::vector<Case> cases = {
        {"typing a password and pressing Enter adds it and confirms",
         {},
         [](TStrataPasswordDialog& d) {
             Type(d, "Moonrise");
             // Enter alone does the work of Add and OK: neither button is clicked.
             PressEnter(d);
         },
         true,
         {"Moonrise"},
         {}},
        {"two passwords added, OK with an empty edit",
         {},
         [](TStrataPasswordDialog& d) {
             Type(d, "one");
             d.AddButton->click();
             // Adding empties the edit, ready for the next password; OK stays available because
             // something has been added.
             EXPECT_TRUE(d.Edit->text().isEmpty());
             Type(d, "two");
             d.AddButton->click();
             EXPECT_TRUE(d.OKButton->isEnabled());
             d.OKButton->click();
         },
         true,
         {"one", "two"},
         {}},
        {"Cancel keeps what add and remove did",
         {"old"},
         [](TStrataPasswordDialog& d) {
             Type(d, "kept");
             d.AddButton->click();
             Type(d, "old");
             // Remove takes the password from the edit, not from a selection. Add and Remove act
             // on the session at once, so Cancel changes only the answer.
             d.RemoveButton->click();
             d.CancelButton->click();
         },
         false,
         {"kept"},
         {"old"}},
        {"emptying the edit disables add, remove and (before an add) OK",
         {},
         [](TStrataPasswordDialog& d) {
             // The extra parentheses keep the commas inside the braces from splitting the macro's
             // argument.
             EXPECT_TRUE((ButtonsOf(d) == Enabled{false, false, false}));
             Type(d, "x");
             EXPECT_TRUE((ButtonsOf(d) == Enabled{true, true, true}));
             Type(d, "");
             EXPECT_TRUE((ButtonsOf(d) == Enabled{false, false, false}));
             Type(d, "added");
             d.AddButton->click();
             Type(d, "y");
             Type(d, "");
             // The edit is empty as it was at the start, but "added" went in meanwhile, so OK
             // alone stays enabled.
             EXPECT_TRUE((ButtonsOf(d) == Enabled{false, false, true}));
             d.CancelButton->click();
         },
         false,
         {"added"},
         {"y", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::TStrataSession& session = engine::DefaultSession();
        // The cases share the default session, so each starts by clearing what the one before
        // left.
        session.RemoveAllPasswords();
        for (const std::string& p : c.known) session.AddPassword(p);
        bool shown = false;
        // The password request below blocks in the dialog's modal loop, so the user's part is
        // queued first and runs once that loop turns. The captured locals are still alive then, as
        // the request has not returned.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TStrataPasswordDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda; shown then stays false and is checked after
            // the request.
            ASSERT_NE(dialog, nullptr);
            shown = true;
            EXPECT_EQ(dialog->Session, &session);
            EXPECT_EQ(dialog->focusWidget(), dialog->Edit);
            c.user(*dialog);
            if (dialog->isVisible()) dialog->reject();  // never leave the test waiting
        });
        EXPECT_EQ(engine::TStrataSession::PasswordRequestRoutine(&session), c.answer);
        EXPECT_TRUE(shown);
        for (const std::string& p : c.listed) EXPECT_TRUE(session.Handle()->HasPassword(p)) << p;
        for (const std::string& p : c.notListed) EXPECT_FALSE(session.Handle()->HasPassword(p)) << p;
    }
}

TEST_F(GuiStrataPasswordDialog, CaptionsAndLayout) {
    // Built without a session and never shown, so these are the states the constructor sets.
    TStrataPasswordDialog dialog;
    EXPECT_EQ(dialog.objectName(), "StrataPasswordDialog");
    EXPECT_EQ(dialog.windowTitle(), "Enter password");
    EXPECT_EQ(dialog.size(), QSize(273, 132));
    EXPECT_EQ(dialog.GroupBox1->title(), "Password");
    EXPECT_EQ(dialog.GroupBox1->geometry(), QRect(8, 8, 257, 81));
    EXPECT_EQ(dialog.Edit->parentWidget(), dialog.GroupBox1);
    // Geometry is relative to the parent: the edit's (16, 18) counts from the group box's corner,
    // not the dialog's.
    EXPECT_EQ(dialog.Edit->geometry(), QRect(16, 18, 225, 21));
    EXPECT_EQ(dialog.Edit->echoMode(), QLineEdit::Password);
    struct Button {
        QPushButton* button;
        const char* caption;
        QWidget* parent;
        QRect geometry;
        bool enabled;
    };
    // Only "Remove all" and "Cancel" start enabled, as the others need text or an earlier
    // addition.
    const std::vector<Button> buttons = {
        {dialog.AddButton, "&Add", dialog.GroupBox1, QRect(16, 46, 65, 25), false},
        {dialog.RemoveButton, "&Remove", dialog.GroupBox1, QRect(88, 46, 65, 25), false},
        {dialog.RemoveAllButton, "Re&move all", dialog.GroupBox1, QRect(160, 46, 81, 25), true},
        {dialog.OKButton, "&OK", &dialog, QRect(109, 98, 75, 25), false},
        {dialog.CancelButton, "Cancel", &dialog, QRect(190, 98, 75, 25), true},
    };
    for (const Button& b : buttons) {
        // text() keeps the ampersand that marks the shortcut letter, so the captions are compared
        // with it.
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->parentWidget(), b.parent) << b.caption;
        EXPECT_EQ(b.button->geometry(), b.geometry) << b.caption;
        EXPECT_EQ(b.button->isEnabled(), b.enabled) << b.caption;
    }
    EXPECT_TRUE(dialog.OKButton->isDefault());
    // Tab order: edit, add, remove, remove all, OK, Cancel.
    std::vector<QWidget*> order{dialog.Edit};
    // Five steps from the edit give six widgets. nextInFocusChain also returns widgets that take
    // no focus, so nothing else may stand between these in the chain.
    for (int i = 0; i < 5; ++i) order.push_back(order.back()->nextInFocusChain());
    EXPECT_EQ(order, (std::vector<QWidget*>{dialog.Edit, dialog.AddButton, dialog.RemoveButton,
                                            dialog.RemoveAllButton, dialog.OKButton, dialog.CancelButton}));
}

}  // namespace
