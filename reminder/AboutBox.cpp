/*
 * Builds a fixed-size window whose constructor tries once to load a picture and whose paint
 * handler stretches that picture over the window, or fills it with a plain colour when none was
 * loaded.
 */
#include "reminder/AboutBox.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "platform/ui/Resources.h"
#include "reminder/JpegImage.h"

namespace reminder {

TAboutBox::TAboutBox(QWidget* parent) : THiddenForm(parent, Qt::Dialog) {
    setObjectName("AboutBox");
    setWindowTitle("About Tessaly");
    setFixedSize(400, 300);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // rectangle itself, with or without a picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const std::string path = platform::ui::FindResourceFile("ABOUT", {"jpg", "jpeg"});
    if (!path.empty()) picture_ = LoadJpegFile(path);

    auto* label = new QLabel("Tessaly, the reality-check reminder of the Dravona suite 3.1", this);
    QFont small("Arial");
    small.setPixelSize(13);
    label->setFont(small);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->move(8, 8);
    // The size comes from the text in the font set above, so this must follow setFont.
    label->adjustSize();

    auto* close = new QPushButton("Close", this);
    QFont big("Arial");
    big.setPixelSize(16);
    close->setFont(big);
    close->setFlat(true);
    close->setStyleSheet("QPushButton { color: black; border: none; background: transparent; }");
    close->setGeometry(320, 264, 64, 25);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), QColor(0x20, 0x30, 0x60));
    else
        painter.drawImage(rect(), picture_);
}

}  // namespace reminder
