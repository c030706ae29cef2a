// The archive dialogs: the backup's save dialog starts in the folder remembered for the user, else
// where the suite's save dialogs start (the documents folder, never the folder the program was
// started from), with the user's name and the date proposed.
#include "supervisor/archive/dialogs/FileDialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include <ctime>
#include <memory>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"

namespace {

// What the dialog shows once it runs: its folder and its name field; then it is cancelled.
struct TShown {
    QString Folder, Name;
};
TShown RunAndCancel(QFileDialog& dialog, const std::string& initial, const std::string& proposed) {
    TShown shown;
    QTimer::singleShot(0, &dialog, [&] {
        shown.Folder = dialog.directory().absolutePath();
        if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) shown.Name = edit->text();
        dialog.reject();
    });
    EXPECT_EQ(supervisor::ChooserOf(&dialog)(initial, proposed), "");
    return shown;
}

TEST(ArchiveFileDialogs, TheBackupStartsInTheDocumentsWithTheUsersNameAndDateProposed) {
    testsupport::TTempFolder temp("archive_dialogs");
    testsupport::TTempHome home(temp.path);
    std::unique_ptr<QFileDialog> save(supervisor::MakeArchiveDialog(nullptr, QFileDialog::AcceptSave));
    const TShown fresh = RunAndCancel(*save, "", "Anna 2024-05-31.zip");
    EXPECT_EQ(fresh.Folder.toStdString(), home.Documents());
    EXPECT_EQ(fresh.Name.toStdString(), "Anna 2024-05-31.zip");

    QDir().mkpath(QString::fromStdString(temp.path + "backups"));
    const TShown remembered = RunAndCancel(*save, temp.path + "backups/", "Anna 2024-05-31.zip");
    EXPECT_EQ(remembered.Folder.toStdString() + "/", temp.path + "backups/");
}

TEST(ArchiveFileDialogs, TheProposedNameIsTheUsersNameAndTodaysDate) {
    const std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_EQ(supervisor::ProposedBackupName("Anna"), "Anna " + std::string(today) + ".zip");
}

}  // namespace
