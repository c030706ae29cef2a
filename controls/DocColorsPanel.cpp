/*
 * Lets the user choose which colours of a document style to override and previews them. SetStyles
 * stores the two texts and ParseStyles turns them into ticks, label colours and a background;
 * GetStyles goes back through BuildStyles, which reads the widgets. Between the two, background_
 * and labelColors_ hold the shown colours, and a click on a box changes them through
 * OverrideClicked and OnPickColor.
 */
#include "controls/DocColorsPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include "platform/core/ScopeExit.h"
#include "platform/ui/QtText.h"

namespace controls {

namespace {

// The preview box paints its whole area with the panel's background colour.
class TPreviewBox : public QWidget {
public:
    // Keeps the pointer, not the colour, so the colour must outlive the box; a change to it shows
    // after the next update().
    TPreviewBox(QWidget* parent, const QColor* color) : QWidget(parent), color_(color) {
        setFont(QFont("Arial"));
        setMinimumSize(150, 110);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), *color_);
    }

private:
    const QColor* color_;
};

QColor ButtonFace() { return QPalette().color(QPalette::Button); }

platform::TColor ToTColor(const QColor& color) { return platform::RGBColor(color.red(), color.green(), color.blue()); }

// Red is the low byte: 0x000066CC gives red 204, green 102, blue 0.
QColor ToRgbQColor(platform::TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

}  // namespace

TCustomDocColorsPanel::TCustomDocColorsPanel(QWidget* parent) : QFrame(parent), background_(ButtonFace()) {
    resize(321, 201);
    auto* grid = new QGridLayout(this);
    const char* captions[dcCount] = {"Override background", "Override text", "Override link",
                                     "Override active link", "Override visited link"};
    for (int i = 0; i < dcCount; ++i) {
        auto* box = new QCheckBox(captions[i], this);
        boxes_[static_cast<std::size_t>(i)] = box;
        grid->addWidget(box, i, 0);
        const auto which = static_cast<TDocColor>(i);
        connect(box, &QCheckBox::clicked, this, [this, which](bool checked) { OverrideClicked(which, checked); });
    }
    useImage_ = new QCheckBox("Use image:", this);
    grid->addWidget(useImage_, dcCount, 0);
    imageEdit_ = new QLineEdit(this);
    imageEdit_->setReadOnly(true);
    // The field is read-only; eventFilter turns a click on it into a file choice.
    imageEdit_->installEventFilter(this);
    grid->addWidget(imageEdit_, dcCount, 1);
    preview_ = new TPreviewBox(this, &background_);
    auto* previewLayout = new QVBoxLayout(preview_);
    // The background has no label, so its caption is null and the label loops start at dcText.
    const char* texts[dcCount] = {nullptr, "Normal text", "Unvisited link", "Active link", "Visited link"};
    for (int i = dcText; i < dcCount; ++i) {
        auto* label = new QLabel(texts[i], preview_);
        label->setFont(QFont("Times New Roman"));
        labels_[static_cast<std::size_t>(i)] = label;
        previewLayout->addWidget(label);
    }
    grid->addWidget(preview_, 0, 1, dcCount, 1);
    // Default pickers, which can be replaced by assigning the callbacks. The colour picker returns
    // false on cancel and leaves its argument alone; the image picker returns an empty string.
    OnPickColor = [this](QColor& color) {
        const QColor chosen = QColorDialog::getColor(color, this);
        if (!chosen.isValid()) return false;
        color = chosen;
        return true;
    };
    OnPickImage = [this] {
        const QString file = QFileDialog::getOpenFileName(this, "Background image");
        return file.isEmpty() ? std::string() : platform::ui::FromQString(file);
    };
    // Has to follow the creation of the labels, because SetLabelColor dereferences them.
    for (int i = dcText; i < dcCount; ++i) SetLabelColor(static_cast<TDocColor>(i), Qt::black);
}

// Only hides the widgets; a path already in the field is still returned by GetStyles.
void TCustomDocColorsPanel::SetShowImage(bool value) {
    showImage_ = value;
    useImage_->setVisible(value);
    imageEdit_->setVisible(value);
}

// Not for dcBackground, which has no label; callers handle that colour through background_ and a
// repaint of the preview.
void TCustomDocColorsPanel::SetLabelColor(TDocColor which, const QColor& color) {
    labelColors_[static_cast<std::size_t>(which)] = color;
    QLabel* label = labels_[static_cast<std::size_t>(which)];
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor TCustomDocColorsPanel::ShownColor(TDocColor which) const {
    return which == dcBackground ? background_ : labelColors_[static_cast<std::size_t>(which)];
}

void TCustomDocColorsPanel::SetStyles(const std::string& colorStyle, const std::string& imageStyle) {
    colorStyle_ = colorStyle;
    imageStyle_ = imageStyle;
    ParseStyles();
}

// Rebuilds both texts from the widgets first, so attributes that ParseColorStyle ignored are not
// carried over.
void TCustomDocColorsPanel::GetStyles(std::string& colorStyle, std::string& imageStyle) {
    BuildStyles();
    colorStyle = colorStyle_;
    imageStyle = imageStyle_;
}

void TCustomDocColorsPanel::ParseStyles() {
    updating_ = true;
    // Clears the flag on every way out, also when ParseColorStyle raises on a bad digit; otherwise
    // clicks would stay ignored.
    platform::TScopeExit done{[this] { updating_ = false; }};
    // Everything returns to its default first, so a colour missing from the new text does not keep
    // its previous value.
    background_ = ButtonFace();
    for (int i = 0; i < dcCount; ++i) {
        boxes_[static_cast<std::size_t>(i)]->setChecked(false);
        if (i != dcBackground) SetLabelColor(static_cast<TDocColor>(i), Qt::black);
    }
    preview_->update();
    const TDocColorOverrides overrides = ParseColorStyle(colorStyle_);
    for (int i = 0; i < dcCount; ++i) {
        const auto& color = overrides[static_cast<std::size_t>(i)];
        if (!color) continue;
        if (i == dcBackground) {
            background_ = ToRgbQColor(*color);
            preview_->update();
        } else {
            SetLabelColor(static_cast<TDocColor>(i), ToRgbQColor(*color));
        }
        boxes_[static_cast<std::size_t>(i)]->setChecked(true);
    }
    // Texts of up to four characters, the empty one included, mean no image; "a.gif" with five is
    // kept.
    if (imageStyle_ == "None" || imageStyle_.size() <= 4) {
        imageStyle_.clear();
        useImage_->setChecked(false);
    } else {
        useImage_->setChecked(true);
    }
    imageEdit_->setText(platform::ui::ToQString(imageStyle_));
}

// The tick alone decides whether a colour is written, even one still at its default: a ticked link
// box showing black gives LINK="#000000".
void TCustomDocColorsPanel::BuildStyles() {
    TDocColorOverrides overrides;
    for (int i = 0; i < dcCount; ++i)
        if (boxes_[static_cast<std::size_t>(i)]->isChecked())
            overrides[static_cast<std::size_t>(i)] = ToTColor(ShownColor(static_cast<TDocColor>(i)));
    colorStyle_ = BuildColorStyle(overrides);
    imageStyle_ = platform::ui::FromQString(imageEdit_->text());
}

void TCustomDocColorsPanel::OverrideClicked(TDocColor which, bool checked) {
    if (updating_) return;
    // Unticking restores the default colour, so a later tick offers the picker that default and
    // not the earlier choice.
    if (!checked) {
        if (which == dcBackground) {
            background_ = ButtonFace();
            preview_->update();
        } else {
            SetLabelColor(which, Qt::black);
        }
        return;
    }
    QColor color = ShownColor(which);
    // Without a picked colour the box stays ticked and the shown colour stays as it was.
    if (!OnPickColor || !OnPickColor(color)) return;
    if (which == dcBackground) {
        background_ = color;
        preview_->update();
    } else {
        SetLabelColor(which, color);
    }
}

bool TCustomDocColorsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imageEdit_ && event->type() == QEvent::MouseButtonRelease && !updating_) {
        // An empty result means nothing was chosen and keeps the present path. Returning true
        // stops the release from reaching the line edit.
        const std::string file = OnPickImage ? OnPickImage() : std::string();
        if (!file.empty()) imageEdit_->setText(platform::ui::ToQString(file));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace controls
