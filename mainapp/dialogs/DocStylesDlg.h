#pragma once
// TDocStylesDlg: "Document Styles", creates, renames, deletes and edits the user's document
// styles. The styles live in memory (exporting::TDocStyleList) until OK; the caller then writes
// them with SaveStyles. Cancel discards every change, new, renamed and deleted styles included.

#include <QDialog>

#include <string>

#include "mainapp/dialogs/FontList.h"
#include "mainapp/export/DocStyles.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace controls {
class TBaseListBox;
class TDocColorsPanel;
}  // namespace controls

namespace mainapp {

class TDocStylesDlg : public QDialog {
public:
    explicit TDocStylesDlg(QWidget* parent = nullptr);

    // Reads the styles of stylesFile and shows the first one named exactly selectName.
    void LoadStyles(const std::string& stylesFile, const std::string& selectName);
    // Keeps the editor's values into the selected style, then writes every style and
    // [Available styles] in list order.
    void SaveStyles(const std::string& stylesFile);

    void NewBtnClick();
    void RenameBtnClick();
    void DeleteBtnClick();
    void ListBoxClick();

    controls::TBaseListBox* ListBox() const noexcept { return listBox_; }
    QComboBox* FontCombo() const noexcept { return fontCombo_; }
    QSpinBox* EditorSpin() const noexcept { return editorSpin_; }
    controls::TDocColorsPanel* DocColorsPanel1() const noexcept { return panel_; }
    exporting::TDocStyleList& Styles() noexcept { return styles_; }
    int CurrentIndex() const noexcept { return currentIndex_; }

private:
    void ShowStyle(int index);
    void StoreStyle(int index);
    // Shows the list's names again and selects the model's selection.
    void FillListBox();

    TFontList fontList_;
    int currentIndex_ = -1;
    exporting::TDocStyleList styles_;
    bool filling_ = false;
    controls::TBaseListBox* listBox_ = nullptr;
    QComboBox* fontCombo_ = nullptr;
    QSpinBox* editorSpin_ = nullptr;
    controls::TDocColorsPanel* panel_ = nullptr;
};

}  // namespace mainapp
