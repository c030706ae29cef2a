#pragma once
// TDictBrowseDlg: the "Browse Dictionary" window. A thin view over TDictBrowseModule: the title
// box chooses the title, the search box moves the word grid, the viewer shows the module's page
// of the selected word (no pictures), a clicked link shows the linked word, and Add, Edit and
// Delete call the module: Add is enabled for a custom title, Edit and Delete only while the
// custom title has a word to edit or delete. The chosen title's index is kept in
// the user's ini file, section "Dictionary", key "Index Active Title".

#include <QDialog>

#include <string>

#include "platform/core/text/StringList.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace controls {
class TViewGridPanel;
}
namespace platform::ui {
class THTMLView;
}

namespace journal {

class TDictBrowseModule;
class TTitleModule;
struct TTitleInfo;

class TDictBrowseDlg : public QDialog {
public:
    // The module's tables must be open and its word source enabled; both modules outlive the
    // window. IniFile is the user's "Dravona.ini".
    TDictBrowseDlg(TDictBrowseModule& Module, TTitleModule& Titles, std::string IniFile, QWidget* Parent = nullptr);
    ~TDictBrowseDlg() override;

    void TitleComboChange();
    void SearchEditChange();
    // Tag 0 Add, 1 Edit, 2 Delete.
    void EditingClick(int Tag);
    void ShowPage();
    void MorveViewerHotSpotClick(const std::string& Url);
    // A key pressed in the viewer: the C key (with or without modifiers) copies the viewer's
    // selection to the clipboard while the viewer has the focus. True when the key was used.
    bool MorveViewerKeyDown(int Key);

    QComboBox* TitleCombo() const { return titleCombo_; }
    QLineEdit* SearchEdit() const { return searchEdit_; }
    controls::TViewGridPanel* Grid() const { return grid_; }
    platform::ui::THTMLView* MorveViewer() const { return morveViewer_; }
    QPushButton* AddBtn() const { return addBtn_; }
    QPushButton* EditBtn() const { return editBtn_; }
    QPushButton* DeleteBtn() const { return deleteBtn_; }

protected:
    void done(int result) override;  // FormCloseQuery: the title index goes to the ini file
    bool eventFilter(QObject* watched, QEvent* event) override;  // the viewer's keys

private:
    const TTitleInfo* SelectedTitle() const;
    // Enables Edit and Delete exactly when a custom title is chosen and its word list has a word.
    void UpdateWordButtons();

    TDictBrowseModule& module_;
    TTitleModule& titles_;
    std::string iniFile_;
    platform::TStringList titleList_;  // lines: titles; objects: owned TTitleInfo
    QComboBox* titleCombo_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    controls::TViewGridPanel* grid_ = nullptr;
    platform::ui::THTMLView* morveViewer_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QPushButton* editBtn_ = nullptr;
    QPushButton* deleteBtn_ = nullptr;
    bool ownDialogs_ = false;  // the word dialogs were installed by this window
};

}  // namespace journal
