/*
 * Edits a list of document styles in memory through one shared set of controls. currentIndex_
 * tells which style the controls hold, so their values must be stored there before another style
 * is shown. Selecting a row runs ListBoxClick, which stores, selects and shows in that order; the
 * buttons change the list themselves and then rebuild the list box. While it is rebuilt, filling_
 * keeps its row changes from counting as clicks.
 */
#include "mainapp/dialogs/DocStylesDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "controls/DocColorsPanel.h"
#include "controls/lists/BaseListBox.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/QtText.h"

namespace mainapp {

TDocStylesDlg::TDocStylesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Document Styles");
    setObjectName("DocStylesDlg");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Available styles:", this), 0, 0);
    listBox_ = new controls::TBaseListBox(this);
    listBox_->setObjectName("ListBox");
    listBox_->SetSorted(true);
    grid->addWidget(listBox_, 1, 0, 3, 1);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(new QLabel("Font:", this));
    fontCombo_ = new QComboBox(this);
    fontCombo_->setObjectName("FontCombo");
    fontCombo_->setEditable(false);
    fontRow->addWidget(fontCombo_, 1);
    editorSpin_ = new QSpinBox(this);
    editorSpin_->setObjectName("EditorSpin");
    // The spin box clamps what it is given: a style of size 60 shows as 48.
    editorSpin_->setRange(6, 48);
    editorSpin_->setValue(10);
    fontRow->addWidget(editorSpin_);
    grid->addLayout(fontRow, 0, 1, 2, 1);
    panel_ = new controls::TDocColorsPanel(this);
    panel_->SetShowImage(false);
    grid->addWidget(panel_, 2, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* text, auto handler) {
        auto* b = new QPushButton(text, this);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, platform::ui::Guarded(handler));
        return b;
    };
    button("&New", [this] { NewBtnClick(); });
    button("&Rename", [this] { RenameBtnClick(); });
    button("&Delete", [this] { DeleteBtnClick(); });
    buttons->addStretch(1);
    QPushButton* ok = button("OK", [this] { accept(); });
    ok->setDefault(true);
    button("Cancel", [this] { reject(); });
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(listBox_, &QListWidget::currentRowChanged, this, platform::ui::Guarded([this] {
                if (!filling_) ListBoxClick();
            }));

    // The combo is filled in fontList_'s order because ShowStyle uses an index from fontList_ as
    // the combo's index.
    fontList_.Fill();
    for (int i = 0; i < fontList_.Count(); ++i) fontCombo_->addItem(platform::ui::ToQString(fontList_.Names(i)));
}

void TDocStylesDlg::FillListBox() {
    // Clearing and selecting both emit row changes. Unmuted, they would run ListBoxClick halfway
    // and store the controls under an index that no longer fits.
    filling_ = true;
    listBox_->Clear();
    for (const auto& style : styles_.Styles()) listBox_->AddItem(style.Name);
    listBox_->SetItemIndex(styles_.Selected());
    filling_ = false;
}

void TDocStylesDlg::LoadStyles(const std::string& stylesFile, const std::string& selectName) {
    {
        platform::TIniFile ini(stylesFile);
        styles_.LoadStyles(ini, selectName);
    }
    FillListBox();
    // The row change was muted during the fill, so the selected style is shown by this direct
    // call. On the first load currentIndex_ is -1 and StoreStyle does nothing.
    ListBoxClick();
}

void TDocStylesDlg::ShowStyle(int index) {
    if (index < 0 || index >= styles_.Count()) return;
    const exporting::TExtDocColors& colors = styles_.At(index).Colors;
    panel_->SetStyles(colors.ColorStyle, colors.ImageStyle);
    fontCombo_->setCurrentIndex(fontList_.IndexOfName(colors.FontName));
    editorSpin_->setValue(colors.FontSize);
}

void TDocStylesDlg::StoreStyle(int index) {
    if (index < 0 || index >= styles_.Count()) return;
    exporting::TExtDocColors& colors = styles_.At(index).Colors;
    panel_->GetStyles(colors.ColorStyle, colors.ImageStyle);
    // With no combo entry selected the style keeps its font name instead of getting an empty one.
    if (fontCombo_->currentIndex() >= 0) colors.FontName = platform::ui::FromQString(fontCombo_->currentText());
    colors.FontSize = editorSpin_->value();
}

void TDocStylesDlg::ListBoxClick() {
    const int selected = listBox_->ItemIndex();
    // Going from row 0 to row 2 stores the controls in style 0, selects style 2 and then shows it.
    // A click on the current row must stop here, or ShowStyle would run for nothing.
    if (selected == currentIndex_) return;
    StoreStyle(currentIndex_);
    styles_.Select(selected);
    currentIndex_ = selected;
    ShowStyle(selected);
}

void TDocStylesDlg::NewBtnClick() {
    std::string name;
    if (!platform::ui::InputQuery("Document Style", "Please enter the name for the new style:", name, this)) return;
    name = platform::Trim(name);
    if (name.empty()) return;
    // Edits of the style shown so far are kept before the list changes and the controls are filled
    // with the new style.
    StoreStyle(currentIndex_);
    const int index = styles_.Add(name);
    FillListBox();
    currentIndex_ = index;
    ShowStyle(index);
}

void TDocStylesDlg::RenameBtnClick() {
    const int index = listBox_->ItemIndex();
    if (index < 0) return;
    std::string name = styles_.At(index).Name;
    if (!platform::ui::InputQuery("Document Style", "Please enter the new name for the style:", name, this)) return;
    name = platform::Trim(name);
    // Stored before the rename, while currentIndex_ still fits the list; the edits are kept even
    // when the new name is refused.
    StoreStyle(currentIndex_);
    if (!styles_.Rename(index, name)) return;
    FillListBox();
    currentIndex_ = styles_.Selected();
}

void TDocStylesDlg::DeleteBtnClick() {
    const int index = listBox_->ItemIndex();
    // Nothing is stored first, as the controls hold the values of the style being deleted.
    if (index < 0 || !styles_.Delete(index)) return;
    FillListBox();
    currentIndex_ = styles_.Selected();
    // ShowStyle ignores an index out of range, so a list left without a selection causes no
    // access.
    ShowStyle(currentIndex_);
}

void TDocStylesDlg::SaveStyles(const std::string& stylesFile) {
    // Edits made since the last selection exist only in the controls until this call.
    StoreStyle(listBox_->ItemIndex());
    platform::TIniFile ini(stylesFile);
    styles_.SaveStyles(ini);
}

}  // namespace mainapp
