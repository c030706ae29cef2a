// The picture dialog of the textured tab set shows the picture it is given and closes with its
// button.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "controls/tabs/BmpDlg.h"

namespace {

TEST(GuiBmpDlg, ShowsThePictureAndClosesWithOk) {
    controls::TBmpDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "BmpDlg");
    QImage picture(12, 7, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    dialog.SetPicture(picture);
    EXPECT_EQ(dialog.Image1->pixmap().size(), QSize(12, 7));
    auto* close = dialog.findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    dialog.show();
    close->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
