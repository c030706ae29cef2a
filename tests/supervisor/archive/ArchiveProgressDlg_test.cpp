/*
 * Checks the progress windows of a backup and a restore: both are built with their own title and
 * text, and the restore's is then driven from BeginWork through SetPercent to EndWork.
 */
#include "supervisor/archive/dialogs/ZipDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "supervisor/archive/dialogs/UnZipDlg.h"

namespace {

TEST(ArchiveProgressDlgTest, WorkShowsTheWindowModallyAndTheEndHidesIt) {
    supervisor::TZipDlg zip;
    EXPECT_EQ(zip.windowTitle(), "Zip Progress");
    EXPECT_EQ(zip.Label1->text(), "Files are being copied to the archive.");
    EXPECT_FALSE(zip.isVisible());

    supervisor::TUnZipDlg window;
    EXPECT_EQ(window.windowTitle(), "Unzip Progress");
    EXPECT_EQ(window.Label1->text(), "Files are being restored from the archive.");
    // The ë goes in as the single byte EB, which is not valid UTF-8 here, so the label can match
    // U+00EB below only if the text is decoded from a single-byte code page.
    window.BeginWork("Data files for user Zo\xEB are being restored.");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &window);
    EXPECT_EQ(window.Label1->text(), QString::fromUtf8("Data files for user Zo\u00EB are being restored."));
    EXPECT_TRUE(window.Animate1->Running());
    EXPECT_EQ(window.ProgressBar1->value(), 0);
    for (int percent : {3, 40, 99, 100}) {
        window.SetPercent(percent);
        EXPECT_EQ(window.ProgressBar1->value(), percent);
    }
    window.EndWork();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Animate1->Running());
    // An application-modal window still active here would keep blocking input to the program's
    // other windows.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
