#pragma once
// TFontDlg: "Used Fonts", the face and size of the four groups of text (editors, dream grid,
// right-margin lists, viewers), kept in [Fonts] of the user's Dravona.ini as "<group>Font" and
// "<group>Size" (defaults "Arial" and 10). Showing reads the file; WriteFonts, which the caller
// runs after OK, writes it; Cancel writes nothing.
//
// A stored face that is not installed (mostly the default "Arial") shows as the family the font
// system puts in its place, and OK stores that family: the group keeps the face it showed.

#include <QDialog>

#include <array>
#include <string>

#include "mainapp/dialogs/FontList.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace mainapp {

class TFontDlg : public QDialog {
public:
    explicit TFontDlg(QWidget* parent = nullptr);

    // The user's Dravona.ini; nothing is read before it is set.
    void SetIniFile(const std::string& iniFile) { iniFileName_ = iniFile; }
    // Selects the stored fonts and sizes (also done when the dialog shows).
    void ReadFonts();
    // Writes every group's face (empty when none is selected) and size.
    void WriteFonts();

    enum TGroup { Editor, DreamGrid, List, Viewer };
    // Test hooks: the font box and size box of a group.
    QComboBox* Combo(TGroup group) const { return groups_[group].combo; }
    QSpinBox* Spin(TGroup group) const { return groups_[group].spin; }
    QLabel* Preview(TGroup group) const { return groups_[group].preview; }
    const TFontList& FontList() const noexcept { return fontList_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TGroupControls {
        QComboBox* combo = nullptr;
        QSpinBox* spin = nullptr;
        QLabel* preview = nullptr;
    };
    void ResetPreview(TGroup group);

    std::string iniFileName_;  // empty until SetIniFile
    TFontList fontList_;
    std::array<TGroupControls, 4> groups_;
};

}  // namespace mainapp
