// The start-up's password query: the typed text on OK, at most 255 characters, and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "mainapp/startup/PasswordQuery.h"

namespace {

// Runs act on the modal dialog from inside its own event loop (the first turn of the loop comes
// after the dialog is shown).
void WhenModal(std::function<void(QWidget&)> act) {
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
        edit->setText(QString(256, QChar('a')));
        dialog.findChild<QPushButton*>("OKButton")->click();
    });
    std::string value;
    ASSERT_TRUE(mainapp::PasswordQuery("Database password", "Please enter your password", value));
    EXPECT_EQ(value, std::string(255, 'a'));  // the 256th character is refused
}

TEST(PasswordQuery, CancelKeepsTheValue) {
    WhenModal([](QWidget& dialog) {
        dialog.findChild<QLineEdit*>("PasswordEdit")->setText("typed");
        dialog.findChild<QPushButton*>("CancelButton")->click();
    });
    std::string value = "before";
    EXPECT_FALSE(mainapp::PasswordQuery("Database password", "Please enter your password", value));
    EXPECT_EQ(value, "before");
}

}  // namespace
