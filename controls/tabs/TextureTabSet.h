#pragma once
// A vertical strip of tabs drawn like book tabs standing out from a page. Each tab has a
// caption written top to bottom, a colour and optionally a background texture; the strip's
// background (the wall) is a colour or a wallpaper; the book shadow is blended into the
// textures once, when they change, and every tab casts a darker shadow on the wall. Clicking a
// tab, an arrow key or a caption's first letter switches tabs and tells the owner through
// OnTabSwitch (with the old and the new index, before the switch).
//
// On displays of 8 bits per pixel or fewer the strip is drawn plain: a checker of the wall
// colour, coloured tabs with frame lines. Tab lengths are given at 96 dots per inch; on any
// other screen they are 120/96 as long. The screen's dots per inch and depth come from
// replaceable functions (tests set them).

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlEvents.h"
#include "controls/tabs/BitmapFade.h"
#include "platform/core/Color.h"

namespace controls {

class TCustomTextureTabSet;

class TTabItem {
public:
    std::string Caption;
    std::string Hint;  // kept for the owner; not drawn
    platform::TColor BgColor = platform::clNavy;

    const QImage& Background() const noexcept { return background_; }
    // Copies the picture; the shaded texture follows at the next RebuildTextures.
    void SetBackground(const QImage& picture) { background_ = picture; }
    // The background blended with the book shadow.
    const QImage& ShadedTexture() const noexcept { return shaded_; }

    int Jump() const noexcept { return jump_; }
    // Extra space above this tab (and so above every later one); a negative value is ignored.
    void SetJump(int jump) noexcept {
        if (jump >= 0) jump_ = jump;
    }
    std::string DisplayName() const { return Caption.empty() ? "TTabItem" : Caption; }

private:
    friend class TCustomTextureTabSet;
    QImage background_;
    QImage shaded_;
    int jump_ = 0;
};

class TTabItemCollection {
public:
    explicit TTabItemCollection(TCustomTextureTabSet* owner) : owner_(owner) {}
    TTabItem* Add();
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    // The tab at index (others raise EListError).
    TTabItem* GetItem(int index) const;
    void Clear() { items_.clear(); }
    TCustomTextureTabSet* Owner() const noexcept { return owner_; }

private:
    TCustomTextureTabSet* owner_;
    std::vector<std::unique_ptr<TTabItem>> items_;
};

using TTabSwitchEvent = std::function<void(QObject* sender, int oldTab, int newTab)>;

class TCustomTextureTabSet : public QWidget {
public:
    explicit TCustomTextureTabSet(QWidget* parent = nullptr);
    ~TCustomTextureTabSet() override;

    TTabItemCollection& Tabs() noexcept { return tabs_; }

    int TabLength() const noexcept { return tabLength_; }
    void SetTabLength(int length);
    int TabHeight() const noexcept { return tabHeight_; }
    void SetTabHeight(int height);
    int TabDistance() const noexcept { return tabDistance_; }
    void SetTabDistance(int distance);

    int TabIndex() const noexcept { return tabIndex_; }
    // -1 (no tab) up to the tab count - 1; others raise platform::Exception "Invalid TabIndex!"
    // and change nothing. OnTabSwitch fires before the change; the strip is not repainted.
    void SetTabIndex(int index);

    bool Textured() const noexcept { return textured_; }
    // Stays False on displays of 8 bits per pixel or fewer.
    void SetTextured(bool textured);
    platform::TColor WallColor() const noexcept { return wallColor_; }
    void SetWallColor(platform::TColor color);

    const QImage& BookShadow() const noexcept { return bookShadow_; }
    void SetBookShadow(const QImage& picture);
    const QImage& TabShadow() const noexcept { return tabShadow_; }
    void SetTabShadow(const QImage& picture);
    const QImage& WallPaper() const noexcept { return wallPaper_; }
    void SetWallPaper(const QImage& picture);
    // The prepared wall: the wallpaper shaded, with the tabs' shadows.
    const QImage& WallBuffer() const noexcept { return wallBuffer_; }

    // After the owner has set everything up: Textured again (so palette displays go plain) and
    // all textures prepared.
    void Loaded();

    // The tab's rectangle; empty for an index outside the tabs.
    QRect TabRect(int index) const;
    // Selects the tab at a point of the strip; true when the tab changed.
    bool ClickTab(int x, int y);
    void RebuildTextures();
    void PrepareTab(TTabItem& tab);
    void PrepareWall();
    void PrepareWallShadows();
    // Source blended with the book shadow into dest (the two may be one picture).
    void ApplyBookShadow(const QImage& source, QImage& dest, bool strong);

    // The strip as it is drawn, without the focus rectangle.
    QImage RenderFrame() const;

    TTabSwitchEvent OnTabSwitch;
    TMouseEvent OnMouseDown;
    TKeyEvent OnKeyDown;

    // The screen's dots per inch and bits per pixel.
    static std::function<int()> ScreenDpi;
    static std::function<int()> ScreenDepth;

    static constexpr int TopMargin = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawTextured(QImage& frame) const;
    void DrawPlain(QImage& frame) const;
    void DrawCaption(QImage& frame, const QRect& r, const std::string& caption, bool opaque, platform::TColor background) const;
    int EffectiveTabLength() const;

    TTabItemCollection tabs_;
    int tabLength_ = 65;
    int tabHeight_ = 25;
    int tabDistance_ = 3;
    bool textured_ = true;
    platform::TColor wallColor_ = platform::clSilver;
    QImage bookShadow_;
    QImage wallPaper_;
    QImage wallBuffer_;
    QImage tabShadow_;
    TBitmapFade fade_;
    int tabIndex_ = -1;
    bool paintErrorReported_ = false;
};

class TTextureTabSet : public TCustomTextureTabSet {
public:
    using TCustomTextureTabSet::TCustomTextureTabSet;
};

}  // namespace controls
