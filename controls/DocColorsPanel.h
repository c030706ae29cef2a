#pragma once
// TCustomDocColorsPanel edits the colour part of a document style (DocColors.h): five override
// check boxes with a colour picker, an optional background image row and a small preview of the
// page's background, normal text and the three kinds of link. TDocColorsPanel is the same panel
// as the styles dialog places it.
//
// SetStyles shows a style's texts; GetStyles builds them again from the controls. Unchecking an
// override returns its colour to the default (button face for the background, black for text).

#include <QFrame>

#include <array>
#include <functional>
#include <string>

#include "controls/DocColors.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace controls {

class TCustomDocColorsPanel : public QFrame {
public:
    explicit TCustomDocColorsPanel(QWidget* parent = nullptr);

    // Shows colorStyle and imageStyle; raises platform::EConvertError for a colour of the right
    // length that is not hexadecimal (the panel then shows the overrides read before it).
    void SetStyles(const std::string& colorStyle, const std::string& imageStyle);
    void GetStyles(std::string& colorStyle, std::string& imageStyle);

    bool ShowImage() const noexcept { return showImage_; }
    void SetShowImage(bool value);

    // Asks the user for a colour, starting from color; true with the choice on OK. The default
    // is the colour dialog; tests replace it.
    std::function<bool(QColor& color)> OnPickColor;
    // Asks for the background image; empty when cancelled. The default is the open-file dialog.
    std::function<std::string()> OnPickImage;

    QCheckBox* OverrideBox(TDocColor which) const { return boxes_[static_cast<std::size_t>(which)]; }
    QCheckBox* UseImageBox() const noexcept { return useImage_; }
    QLineEdit* ImageEdit() const noexcept { return imageEdit_; }
    QColor BackgroundColor() const noexcept { return background_; }
    // The colour shown for an override (the preview's label colour, or the background).
    QColor ShownColor(TDocColor which) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ParseStyles();
    void BuildStyles();
    void OverrideClicked(TDocColor which, bool checked);
    void SetLabelColor(TDocColor which, const QColor& color);

    std::string colorStyle_, imageStyle_;
    QColor background_;
    bool updating_ = false;
    bool showImage_ = true;
    std::array<QCheckBox*, dcCount> boxes_{};
    std::array<QLabel*, dcCount> labels_{};  // labels_[dcBackground] stays null
    std::array<QColor, dcCount> labelColors_{};
    QCheckBox* useImage_ = nullptr;
    QLineEdit* imageEdit_ = nullptr;
    QWidget* preview_ = nullptr;
};

class TDocColorsPanel : public TCustomDocColorsPanel {
public:
    using TCustomDocColorsPanel::TCustomDocColorsPanel;
};

}  // namespace controls
