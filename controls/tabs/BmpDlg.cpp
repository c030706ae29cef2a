/*
 * Stacks a picture label over a centred button that accepts the dialog; SetPicture can be called
 * again to replace the picture shown.
 */
#include "controls/tabs/BmpDlg.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace controls {

TBmpDlg::TBmpDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("BmpDlg");
    auto* layout = new QVBoxLayout(this);
    // Owned by the dialog as its Qt child.
    Image1 = new QLabel(this);
    layout->addWidget(Image1);
    auto* close = new QPushButton("Close", this);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TBmpDlg::SetPicture(const QImage& picture) { Image1->setPixmap(QPixmap::fromImage(picture)); }

}  // namespace controls
