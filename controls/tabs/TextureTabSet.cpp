/*
 * Prepares textures when pictures change, so that painting only has to read them. PrepareTab
 * shades a tab's background, PrepareWall makes a fresh wall buffer from the wallpaper, and
 * PrepareWallShadows then tiles that buffer and draws the tab shadows into it, so these last two
 * run in that order. A paint builds the whole frame off screen through DrawTextured or DrawPlain.
 * TabRect gives the tab positions for drawing, wall shadows and clicks alike. Mouse and keys both
 * end in SetTabIndex and ask for the repaint themselves.
 */
#include "controls/tabs/TextureTabSet.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <exception>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"

namespace controls {

using platform::ui::ToQColor;

// The collection owns the tab. The vector holds pointers, so the returned one stays valid while
// more tabs are added, until Clear.
TTabItem* TTabItemCollection::Add() {
    items_.push_back(std::make_unique<TTabItem>());
    return items_.back().get();
}

TTabItem* TTabItemCollection::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + platform::IntToStr(index) + ")");
    return items_[static_cast<size_t>(index)].get();
}

std::function<int()> TCustomTextureTabSet::ScreenDpi = [] { return platform::ui::ScreenDpi(); };
std::function<int()> TCustomTextureTabSet::ScreenDepth = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
};

namespace {

// The caption font: always this, whatever the strip's own font.
QFont CaptionFont() {
    QFont font("Arial");
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

// The picture repeated downwards from the top until it is height pixels high.
QImage TiledDown(const QImage& picture, int height) {
    if (picture.isNull() || picture.height() >= height) return picture;
    QImage out(picture.width(), height, picture.format());
    QPainter p(&out);
    // The last copy is cut off at the bottom: a picture 100 high fills 250 with two and a half
    // copies.
    for (int y = 0; y < height; y += picture.height()) p.drawImage(0, y, picture);
    return out;
}

}  // namespace

TCustomTextureTabSet::TCustomTextureTabSet(QWidget* parent) : QWidget(parent), tabs_(this) {
    resize(25, 200);
    setFocusPolicy(Qt::StrongFocus);
    // Each paint covers the whole widget with the frame, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCustomTextureTabSet::~TCustomTextureTabSet() = default;

void TCustomTextureTabSet::SetTabLength(int length) {
    tabLength_ = length;
    update();
}

void TCustomTextureTabSet::SetTabHeight(int height) {
    tabHeight_ = height;
    update();
}

void TCustomTextureTabSet::SetTabDistance(int distance) {
    tabDistance_ = distance;
    update();
}

void TCustomTextureTabSet::SetTabIndex(int index) {
    if (index == tabIndex_) return;
    if (index < -1 || index >= tabs_.Count()) throw platform::Exception("Invalid TabIndex!");
    // The assignment comes last, so a handler that throws leaves the old index in place. Choosing
    // the current index again never gets here and fires nothing.
    if (OnTabSwitch) OnTabSwitch(this, tabIndex_, index);
    tabIndex_ = index;
}

void TCustomTextureTabSet::SetTextured(bool textured) {
    const bool value = ScreenDepth() > 8 ? textured : false;
    if (value == textured_) return;
    textured_ = value;
    update();
}

void TCustomTextureTabSet::SetWallColor(platform::TColor color) {
    wallColor_ = color;
    update();
}

void TCustomTextureTabSet::SetBookShadow(const QImage& picture) {
    bookShadow_ = picture;
    RebuildTextures();
}

void TCustomTextureTabSet::SetTabShadow(const QImage& picture) {
    tabShadow_ = picture;
    RebuildTextures();
}

void TCustomTextureTabSet::SetWallPaper(const QImage& picture) {
    wallPaper_ = picture;
    PrepareWall();
    PrepareWallShadows();
}

void TCustomTextureTabSet::Loaded() {
    const bool wanted = textured_;
    textured_ = !wanted;  // so the setter sees a change and decides afresh
    // On a palette display a wanted true was just flipped to false, which equals the setter's own
    // answer, so the strip ends up plain.
    SetTextured(wanted);
    RebuildTextures();
}

int TCustomTextureTabSet::EffectiveTabLength() const {
    if (ScreenDpi() == 96) return tabLength_;
    // The default 65 becomes 81.25, rounded to 81.
    return static_cast<int>(std::nearbyint(tabLength_ * 120.0 / 96.0));
}

QRect TCustomTextureTabSet::TabRect(int index) const {
    if (index < 0 || index >= tabs_.Count()) return {};
    const int length = EffectiveTabLength();
    int jumps = 0;
    // Jumps add up from the first tab. With length 65, distance 3 and no jumps, tab 1 starts at 68
    // + 3 = 71; a jump of 10 on it moves it, and the tabs after it, down by 10.
    for (int i = 0; i <= index; ++i) jumps += tabs_.GetItem(i)->Jump();
    const int top = index * (length + tabDistance_) + TopMargin + jumps;
    return QRect(0, top, tabHeight_, length);
}

bool TCustomTextureTabSet::ClickTab(int x, int y) {
    if (x > tabHeight_ || y < TopMargin) return false;
    for (int i = 0; i < tabs_.Count(); ++i) {
        const QRect r = TabRect(i);
        // Strictly inside: a click on a tab's top or bottom edge selects nothing.
        if (r.top() < y && y < r.top() + r.height()) {
            // The current tab counts as no change, so OnTabSwitch stays silent and the caller does
            // not repaint.
            if (i == tabIndex_) return false;
            SetTabIndex(i);
            return true;
        }
    }
    return false;
}

// Brings the book shadow to the exact size of source, because Fade does nothing when sizes differ.
// Without a book shadow dest is left untouched, so callers put the unshaded picture there first.
void TCustomTextureTabSet::ApplyBookShadow(const QImage& source, QImage& dest, bool strong) {
    if (bookShadow_.isNull() || source.isNull()) return;
    QImage shade(source.width(), bookShadow_.height(), QImage::Format_RGB32);
    // White is neutral in the blend: B 255 makes the burn equal to A, so columns right of the book
    // shadow keep their colour unless strong darkens them, as from 200 to 140.
    shade.fill(Qt::white);
    {
        QPainter p(&shade);
        p.drawImage(0, 0, bookShadow_);
    }
    const QImage tile = shade;
    if (source.height() > shade.height()) {
        QImage tall(source.width(), source.height(), QImage::Format_RGB32);
        QPainter p(&tall);
        // A source 250 high and a shadow 100 high give full tiles at 0 and 100 and a whole tile
        // squeezed into the last 50 rows.
        for (int y = 0; y < tall.height(); y += tile.height()) {
            if (y + tile.height() <= tall.height())
                p.drawImage(0, y, tile);
            else  // the last tile squeezed into what is left
                p.drawImage(QRect(0, y, tile.width(), tall.height() - y), tile);
        }
        p.end();
        shade = tall;
    } else if (source.height() < shade.height()) {
        shade = shade.copy(0, 0, shade.width(), source.height());
    }
    QImage result(source.size(), QImage::Format_RGB888);
    fade_.Fade(source, shade, 0.55, strong ? 0.3 : 0.0, result);
    dest = result;
}

void TCustomTextureTabSet::PrepareTab(TTabItem& tab) {
    if (tab.background_.isNull()) return;
    // Starts from the unshaded background each time, so repeated calls do not darken the tab
    // further.
    tab.shaded_ = tab.background_;
    ApplyBookShadow(tab.shaded_, tab.shaded_, false);
}

void TCustomTextureTabSet::PrepareWall() {
    if (wallPaper_.isNull()) return;
    wallBuffer_ = wallPaper_;
    ApplyBookShadow(wallBuffer_, wallBuffer_, false);
}

// Makes a second, darker wall and copies from it the area of each tab, moved 3 down and widened by
// 3, so a dark edge shows below and to the right of the tab. The shadows are fixed at the tab
// positions of this moment.
void TCustomTextureTabSet::PrepareWallShadows() {
    if (tabs_.Count() == 0 || wallPaper_.isNull()) return;
    QImage dark = wallPaper_;
    ApplyBookShadow(dark, dark, true);
    wallBuffer_ = TiledDown(wallBuffer_, height()).convertToFormat(QImage::Format_RGB32);
    // Both walls must be tiled alike, since the copy below uses the same coordinates in each.
    dark = TiledDown(dark, height());
    QPainter p(&wallBuffer_);
    for (int i = 0; i < tabs_.Count(); ++i) {
        QRect r = TabRect(i).translated(0, 3);
        r.setWidth(r.width() + 3);
        p.drawImage(r.topLeft(), dark, r);
    }
}

void TCustomTextureTabSet::RebuildTextures() {
    for (int i = 0; i < tabs_.Count(); ++i) PrepareTab(*tabs_.GetItem(i));
    PrepareWall();
    PrepareWallShadows();
    update();
}

void TCustomTextureTabSet::DrawCaption(QImage& frame, const QRect& r, const std::string& caption, bool,
                                       platform::TColor) const {
    QPainter p(&frame);
    // Set before the transform, so the clip is in frame coordinates and cuts a long caption at the
    // tab's edge.
    p.setClipRect(r);
    p.setFont(CaptionFont());
    p.setPen(Qt::white);
    // The caption reads from top to bottom, the tops of its letters facing right, its top at
    // x 20.
    p.translate(20, r.top() + 10);
    // After the turn, text x runs down the frame and text y runs left, so the 10000 is room along
    // the tab and the letters extend left from x 20.
    p.rotate(90);
    p.drawText(QRect(0, 0, 10000, 100), Qt::AlignLeft | Qt::AlignTop, platform::ui::ToQString(caption));
}

void TCustomTextureTabSet::DrawTextured(QImage& frame) const {
    {
        QPainter p(&frame);
        p.fillRect(frame.rect(), ToQColor(wallColor_));
        if (!wallPaper_.isNull()) p.drawImage(0, 0, wallBuffer_);
        for (int i = 0; i < tabs_.Count(); ++i) {
            const TTabItem& tab = *tabs_.GetItem(i);
            const QRect r = TabRect(i);
            // The current tab shows its unshaded background, scaled to the tab, and so stands out
            // from the others, whose shaded texture is cut at its own size. Without a book shadow
            // or a prepared texture the background serves for every tab.
            if (tab.background_.isNull())
                p.fillRect(r, ToQColor(tab.BgColor));
            else if (bookShadow_.isNull() || i == tabIndex_ || tab.shaded_.isNull())
                p.drawImage(r, tab.background_);
            else
                p.drawImage(r.topLeft(), tab.shaded_, QRect(0, 0, r.width(), r.height()));
        }
    }
    // A second pass, because DrawCaption opens its own painter on the frame and a picture takes
    // only one at a time.
    for (int i = 0; i < tabs_.Count(); ++i) DrawCaption(frame, TabRect(i), tabs_.GetItem(i)->Caption, false, 0);
}

void TCustomTextureTabSet::DrawPlain(QImage& frame) const {
    const QRgb wall = ToQColor(wallColor_).rgb();
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) line[x] = (x % 2) == (y % 2) ? white : wall;
    }
    QPainter p(&frame);
    p.setPen(ToQColor(platform::clBtnShadow));
    p.drawLine(0, 0, 0, frame.height() - 1);
    p.setPen(ToQColor(platform::clWindowFrame));
    p.drawLine(1, 0, 1, frame.height() - 1);
    for (int i = 0; i < tabs_.Count(); ++i) {
        const TTabItem& tab = *tabs_.GetItem(i);
        QRect r = TabRect(i);
        // Other tabs leave the two page lines at x 0 and 1 visible; the current one covers them
        // and seems joined to the page.
        if (i != tabIndex_) r.setLeft(r.left() + 2);
        p.fillRect(r, ToQColor(tab.BgColor));
        p.end();
        DrawCaption(frame, r, tab.Caption, true, tab.BgColor);
        p.begin(&frame);
        // The frame lines use the full rectangle again, not the narrowed one.
        r = TabRect(i);
        const int right = r.left() + r.width() - 1, bottom = r.top() + r.height() - 1;
        p.setPen(ToQColor(platform::clWindowFrame));
        p.drawLine(r.left(), r.top(), right, r.top());
        p.drawLine(right, r.top(), right, bottom);
        p.setPen(ToQColor(platform::clBtnHighlight));
        p.drawLine(right, bottom, r.left(), bottom);
    }
}

QImage TCustomTextureTabSet::RenderFrame() const {
    // A picture with a zero side would be null and could not be painted on.
    QImage frame(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    if (textured_)
        DrawTextured(frame);
    else
        DrawPlain(frame);
    return frame;
}

void TCustomTextureTabSet::paintEvent(QPaintEvent*) {
    try {
        QImage frame = RenderFrame();
        if (tabIndex_ >= 0) {
            QPainter p(&frame);
            // White combined by exclusive-or inverts the pixels beneath, so the dots show on any
            // tab colour.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            QPen pen(Qt::white, 1, Qt::DotLine);
            pen.setCosmetic(true);
            p.setPen(pen);
            const QRect r = TabRect(tabIndex_).adjusted(2, 2, -2, -2);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        QPainter(this).drawImage(0, 0, frame);
    } catch (...) {
        if (!paintErrorReported_) {
            paintErrorReported_ = true;
            // The report waits for the event loop, so the handler runs outside the paint, and it
            // is dropped if the strip is destroyed first. The flag is never reset, so an error
            // that returns with each repaint is reported once.
            QTimer::singleShot(0, this, [error = std::current_exception()] {
                try {
                    std::rethrow_exception(error);
                } catch (...) {
                    platform::HandleCurrentException();
                }
            });
        }
    }
}

void TCustomTextureTabSet::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(this, MouseButtonOf(event->button()), event->modifiers(), at.x(), at.y());
    const bool changed = ClickTab(at.x(), at.y());
    // Taking the focus repaints through focusInEvent; an update is needed here only when the strip
    // already has it.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    else if (changed)
        update();
}

void TCustomTextureTabSet::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if (OnKeyDown) OnKeyDown(this, key, event->modifiers());
    const int count = tabs_.Count();
    // A handler that sets the key to 0 keeps it from the strip.
    if (key == 0 || count == 0) return;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Wraps around at both ends; from -1, Down goes to the first tab and Up to the last.
        SetTabIndex(tabIndex_ + 1 >= count ? 0 : tabIndex_ + 1);
        update();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        SetTabIndex(tabIndex_ - 1 < 0 ? count - 1 : tabIndex_ - 1);
        update();
        return;
    default: break;
    }
    // A letter: the key's character, upper-cased by the fixed table.
    const std::string text = platform::ui::FromQString(event->text());
    // Drops keys that give no text, such as Shift, and text longer than one byte.
    if (text.size() != 1) return;
    const unsigned char letter = platform::AnsiUpperChar(static_cast<unsigned char>(text[0]));
    const bool accepted = (letter >= 'A' && letter <= 'Z') || (letter >= 0xC0 && letter <= 0xDE && letter != 0xD7);
    if (!accepted) return;
    for (int i = 0; i < count; ++i) {
        const std::string& caption = tabs_.GetItem(i)->Caption;
        if (caption.empty() || static_cast<unsigned char>(caption[0]) != letter) continue;
        if (i != tabIndex_) {
            SetTabIndex(i);
            update();
        }
        // The first matching caption ends the search, even when it is already current.
        return;
    }
}

void TCustomTextureTabSet::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TCustomTextureTabSet::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TCustomTextureTabSet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a strip taller than the buffer needs more wall. It is rebuilt from the wallpaper, so
    // tiling and shadows start afresh.
    if (!wallPaper_.isNull() && wallBuffer_.height() < height()) {
        PrepareWall();
        PrepareWallShadows();
        update();
    }
}

void TCustomTextureTabSet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new colour scheme may mean a new display depth: decide on the textures again.
    if (event->type() == QEvent::PaletteChange) SetTextured(true);
}

}  // namespace controls
