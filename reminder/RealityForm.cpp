/*
 * Implements the check window together with the base form and shadow label it is built from. The
 * constructor places the controls at fixed positions and loads the pictures, and paintEvent then
 * draws two background tiles with the title over them. The Yes and No handlers compare the click
 * with the stored answer, show a message when the two contradict, and close. Closing hides the
 * window, so the same object can be shown again; the answer should be set before a question is
 * shown.
 */
#include "reminder/RealityForm.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>

#include "platform/core/CodePage.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"

namespace reminder {
namespace {

// The parent owns the button. The font size is in pixels so that the caption keeps fitting the
// fixed pixel geometry.
QPushButton* FlatButton(const QString& caption, QWidget* parent, int x, int y, int w, int h) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(x, y, w, h);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font("Arial");
    font.setPixelSize(16);
    font.setBold(true);
    font.setItalic(true);
    button->setFont(font);
    button->setStyleSheet("QPushButton { color: #FF00FF; border: none; background: transparent; }");
    return button;
}

}  // namespace

THiddenForm::THiddenForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void THiddenForm::SetHideTaskbarButton(bool hide) {
    hideTaskbarButton_ = hide;
    // A tool window never appears on the taskbar.
    if (!isVisible()) setWindowFlag(Qt::Tool, hide);
}

TShadowLabel::TShadowLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TShadowLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TShadowLabel::SetColors(const QColor& text, const QColor& shadow) {
    text_ = text;
    shadow_ = shadow;
    update();
}

void TShadowLabel::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void TShadowLabel::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    update();
}

void TShadowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const int flags = static_cast<int>(alignment_) | (wordWrap_ ? Qt::TextWordWrap : 0);
    // The shadow goes first so that the text drawn after it lies on top.
    painter.setPen(shadow_);
    painter.drawText(rect().translated(1, 1), flags, caption_);
    painter.setPen(text_);
    painter.drawText(rect(), flags, caption_);
}

void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, int x, int y) {
    if (bitmap.isNull()) return;
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    // The key colour is read before the loop, since the first pixel is itself made transparent
    // there. The match is exact: with a white corner 0xFFFFFFFF is cleared, while 0xFFFFFFFE stays
    // and is made fully opaque.
    const QRgb key = image.pixel(0, 0);
    for (int row = 0; row < image.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < image.width(); ++col)
            line[col] = (line[col] == key) ? qRgba(0, 0, 0, 0) : (line[col] | 0xFF000000u);
    }
    painter.drawImage(x, y, image);
}

TRealityForm::TRealityForm(QWidget* parent)
    : THiddenForm(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("RealityForm");
    setFixedSize(400, 200);
    setAutoFillBackground(false);
    // Qt does not clear the background under this attribute, so paintEvent must fill the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(QFont("Arial"));
    // Clicks outside the ellipse go to the windows below.
    setMask(QRegion(0, 0, 400, 200, QRegion::Ellipse));

    RxLabel1 = new TShadowLabel(this);
    RxLabel1->move(88, 80);
    YesBtn = FlatButton("Yes", this, 136, 136, 49, 25);
    NoBtn = FlatButton("No", this, 216, 136, 49, 25);
    CloseBtn = FlatButton("Close", this, 173, 150, 55, 25);
    // Close covers x 173 to 227 and y 150 to 174, which overlaps both Yes and No, so it must not
    // be visible together with them.
    CloseBtn->setVisible(false);
    YesBtn->setObjectName("YesBtn");
    NoBtn->setObjectName("NoBtn");
    CloseBtn->setObjectName("CloseBtn");
    connect(YesBtn, &QPushButton::clicked, this, [this]() { YesBtnClick(); });
    connect(NoBtn, &QPushButton::clicked, this, [this]() { NoBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this]() { CloseBtnClick(); });
    LoadPictures();
}

// Missing names are collected first, so that one message covers both pictures, as in "CRYSTAL and
// REALITY". The window stays usable without them.
void TRealityForm::LoadPictures() {
    std::string missing;
    const QImage crystal = platform::ui::LoadResourceImage("CRYSTAL");
    if (crystal.isNull())
        missing = "CRYSTAL";
    else
        crystal_ = crystal.scaled(200, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reality_ = platform::ui::LoadResourceImage("REALITY");
    if (reality_.isNull()) missing += missing.empty() ? "REALITY" : " and REALITY";
    if (!missing.empty())
        platform::ui::MessageDlg("The picture " + missing + " was not found in " + platform::ui::ResourceFolder() + ".",
                                 platform::ui::TMsgDlgType::mtWarning, platform::ui::mbOK);
}

void TRealityForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);  // a missing picture leaves its area black
    if (!crystal_.isNull()) {
        // Two tiles of 200 pixels side by side fill the width of 400.
        painter.drawImage(0, 0, crystal_);
        painter.drawImage(200, 0, crystal_);
    }
    DrawTransparentBitmap(painter, reality_, 56, 48);
}

// The base class handler is not called; accepting the event and hiding is all that happens.
void TRealityForm::closeEvent(QCloseEvent* event) {
    // Closing only hides the check window; the program goes on.
    event->accept();
    hide();
}

// Case does not matter, so a stored "No" contradicts this button too. Any other answer, including
// an empty one, closes without a message.
void TRealityForm::YesBtnClick() {
    if (platform::AnsiLowerCase(answer_) == "no")
        platform::ui::MessageDlg("You must be dreaming!", platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK);
    close();
}

void TRealityForm::NoBtnClick() {
    if (platform::AnsiLowerCase(answer_) == "yes")
        platform::ui::MessageDlg("You must be dreaming!", platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK);
    close();
}

void TRealityForm::CloseBtnClick() { close(); }

}  // namespace reminder
