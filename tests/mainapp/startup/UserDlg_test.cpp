// The start-up's user list: the names in order, the first selected.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include "mainapp/startup/UserDlg.h"

namespace {

TEST(UserDlg, NamesInOrderTheFirstSelected) {
    platform::TStringList users;
    users.Add("Anna");
    users.Add("bert");
    mainapp::TUserDlg dialog(users);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Users");
    // findChild returns null when no label has this object name, so the test must stop here before
    // the next line dereferences it.
    ASSERT_NE(dialog.findChild<QLabel*>("Label1"), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text().toStdString(), "Choose from the list:");
    ASSERT_EQ(dialog.ListBox1()->count(), 2);
    EXPECT_EQ(dialog.ListBox1()->item(0)->text().toStdString(), "Anna");
    // Nothing is clicked or selected beforehand, so this reads the selection the dialog starts
    // with.
    EXPECT_EQ(dialog.Selected(), "Anna");
}

}  // namespace
