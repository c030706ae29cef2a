/*
 * Gives page windows their browse cursor and a right-aligned closing button.
 */
#include "mainapp/dialogs/PageWindowParts.h"

#include <QBoxLayout>
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include "platform/ui/Resources.h"

namespace mainapp {

void SetBrowseCursor(QWidget& viewer) {
    const QImage picture = platform::ui::LoadResourceImage("BROWSECURSOR");
    // Without the picture the viewer keeps the cursor it has. The hot spot is pixel (1, 1), near
    // the top left corner.
    if (!picture.isNull()) viewer.setCursor(QCursor(QPixmap::fromImage(picture), 1, 1));
}

QPushButton* AddCloseButton(QDialog& dialog, QBoxLayout& layout, const char* caption) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* button = new QPushButton(QString::fromLatin1(caption), &dialog);
    button->setDefault(true);
    // The button only accepts the dialog, so closing runs through its done().
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(button);
    layout.addLayout(row);
    return button;
}

}  // namespace mainapp
