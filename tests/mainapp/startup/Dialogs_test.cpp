// The start-up's small windows: the splash picture's order, the user list and the password query.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "mainapp/startup/Dialogs.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TTempFolder;

TEST(SplashPicture, JpegThenBitmapThenTheBanner) {
    TTempFolder folder("dravona-splash");
    // With no picture at all the result is an empty string, not an error.
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), "");
    // The pictures are added from the lowest rank to the highest and none is removed, so each new
    // file has to win over those already there. Their content is a single letter: the search goes
    // by file name and never decodes a picture.
    folder.Write("Resources/SPLASHBANNER.jpg", "x");
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), folder.path + "Resources/SPLASHBANNER.jpg");
    folder.Write("Splash.bmp", "x");
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), folder.path + "Splash.bmp");
    folder.Write("Splash.jpg", "x");
    EXPECT_EQ(mainapp::FindSplashPicture(folder.path), folder.path + "Splash.jpg");
}

// Runs act on the modal dialog from inside its own event loop (the first turn of the loop comes
// after the dialog is shown).
void WhenModal(std::function<void(QWidget&)> act) {
    // WhenModal must be called before the dialog is opened, because the opening call blocks until
    // the dialog closes. The action is captured by copy since this function has returned by the
    // time the timer fires. The action has to close the dialog, or the blocked call would not come
    // back.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

TEST(PasswordQuery, TypedTextOnOkAndAt255CharactersAtMost) {
    WhenModal([](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("PasswordEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // One character more than the limit; the edit field's maximum length also applies to text
        // set by code.
        edit->setText(QString(256, QChar('a')));
        // The click ends the modal loop and lets PasswordQuery return to the test below.
        dialog.findChild<QPushButton*>("OKButton")->click();
    });
    std::string value;
    ASSERT_TRUE(mainapp::PasswordQuery("Database password", "Please enter your password", value));
    EXPECT_EQ(value, std::string(255, 'a'));  // the 256th character is refused
}

TEST(PasswordQuery, CancelKeepsTheValue) {
    WhenModal([](QWidget& dialog) {
        // The typed text differs from the caller's value, so a query that wrote it back despite
        // Cancel would be noticed.
        dialog.findChild<QLineEdit*>("PasswordEdit")->setText("typed");
        dialog.findChild<QPushButton*>("CancelButton")->click();
    });
    std::string value = "before";
    EXPECT_FALSE(mainapp::PasswordQuery("Database password", "Please enter your password", value));
    EXPECT_EQ(value, "before");
}

TEST(UserDlg, NamesInOrderTheFirstSelected) {
    platform::TStringList users;
    users.Add("Anna");
    users.Add("bert");
    // The dialog is never shown: title, list and first selection must all be in place once the
    // constructor is done.
    mainapp::TUserDlg dialog(users);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Users");
    ASSERT_NE(dialog.findChild<QLabel*>("Label1"), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text().toStdString(), "Choose from the list:");
    ASSERT_EQ(dialog.ListBox1()->count(), 2);
    EXPECT_EQ(dialog.ListBox1()->item(0)->text().toStdString(), "Anna");
    EXPECT_EQ(dialog.Selected(), "Anna");
}

}  // namespace
