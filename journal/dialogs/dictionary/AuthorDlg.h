#pragma once
// TAuthorDlg: the "Dictionary Titles" window. It lists the user's titles of one kind (the tabs:
// custom titles the user writes, third-party titles imported from exchange files) in one
// language (the language box, shown when the user has two languages or more), adds and edits
// custom titles through TAuthorEditDlg, exports a custom title to an exchange file, imports an
// exchange file as a third-party title, and deletes a title with its entries. Export, import and
// deletion each run one TDictImport3Module, which is freed afterwards also on error.
//
// Guarantees:
// - While the window is open the title table is limited to the tab's kind and, with the language
//   box shown, to (kind, language) on Title.DAT's kind-and-language index; closing restores the
//   primary index without a range, which the title list of the rest of the program walks.
// - A title added here gets the language shown in the box, or the default language when the box
//   is hidden, so it is listed wherever that language's custom titles are.
// - An export to a name without extension writes "<name>.html"; only a file ending in ".html"
//   (any letter case) is imported. Success is shown only after success; otherwise the module's
//   message says what was missing.
// The file dialogs and the meta-data form are run through replaceable functions, so a test can
// answer them without a window.

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QWidget;

namespace controls {
class TViewGridPanel;
}
namespace platform {
class TDataSource;
}
namespace platform::ui {
class TDBMemo;
}

namespace journal {

class TTitleModule;

// "Custom Dictionary - Meta Data": author, title and remarks of a title. No logic of its own.
class TAuthorEditDlg : public QDialog {
public:
    explicit TAuthorEditDlg(QWidget* Parent = nullptr);
    QLineEdit* AuthorEdit() const { return authorEdit_; }
    QLineEdit* TitleEdit() const { return titleEdit_; }
    QPlainTextEdit* Memo1() const { return memo1_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

private:
    QLineEdit* authorEdit_;
    QLineEdit* titleEdit_;
    QPlainTextEdit* memo1_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
};

// The meta-data form alive now, or nullptr.
TAuthorEditDlg* AuthorEditDlg();

class TAuthorDlg : public QDialog {
public:
    // Titles' tables are open. DictionaryFolder is the user's "Dictionary/" folder, CodesFolder
    // the system's Codes folder, IniFile the user's "Dravona.ini", DocumentsFolder where the
    // export starts ("" : the temporary folder).
    TAuthorDlg(TTitleModule& Titles, std::string DictionaryFolder, std::string CodesFolder, std::string IniFile,
               std::string DocumentsFolder, QWidget* Parent = nullptr);
    ~TAuthorDlg() override;

    // Before the window is shown: the languages, the default one chosen, the custom titles.
    void Prepare();
    // Runs the meta-data form over the three texts; true (texts copied back) on OK.
    bool EditMetaData(std::string& Author, std::string& Title, std::string& Readme, int& LanguageID);

    void LanguageComboChange();
    void TabControlChange();
    void AddBtnClick();
    void EditBtnClick();
    void ExportBtnClick();
    void ImportBtnClick();
    void DeleteBtnClick();

    // The language the box shows (the default language when it is hidden).
    int SelectedLanguage() const;

    // The save dialog: Start is the proposed file; true with the chosen file.
    std::function<bool(const std::string& Start, std::string& FileName)> RunSaveDialog;
    // The open dialog: true with the chosen file.
    std::function<bool(std::string& FileName)> RunOpenDialog;
    // Runs the meta-data form modally; answers its result code.
    std::function<int(TAuthorEditDlg& Form)> RunEditForm;

    QWidget* TopPanel() const { return topPanel_; }
    QComboBox* LanguageCombo() const { return languageCombo_; }
    QTabBar* TabControl() const { return tabControl_; }
    controls::TViewGridPanel* Grid() const { return grid_; }
    platform::ui::TDBMemo* DBMemo1() const { return dbMemo1_; }
    QPushButton* AddBtn() const { return addBtn_; }
    QPushButton* EditBtn() const { return editBtn_; }
    QPushButton* ExportBtn() const { return exportBtn_; }
    QPushButton* ImportBtn() const { return importBtn_; }
    QPushButton* DeleteBtn() const { return deleteBtn_; }
    QPushButton* OKBtn() const { return okBtn_; }

protected:
    void done(int result) override;  // FormCloseQuery: the title table's limit is removed

private:
    // Limits the title table to the tab's kind and, with the box shown, the box's language.
    void RangeTitles();
    int Kind() const;
    bool HasTitle();
    void Tell(const std::string& Text, bool IsError);

    TTitleModule& titles_;
    std::string dictionaryFolder_, codesFolder_, iniFile_, documentsFolder_;
    int defaultLanguage_ = 1;
    platform::TDataSource* titleSource_;  // owned, on the title table
    QWidget* topPanel_ = nullptr;
    QComboBox* languageCombo_ = nullptr;
    QTabBar* tabControl_ = nullptr;
    controls::TViewGridPanel* grid_ = nullptr;
    platform::ui::TDBMemo* dbMemo1_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QPushButton* editBtn_ = nullptr;
    QPushButton* exportBtn_ = nullptr;
    QPushButton* importBtn_ = nullptr;
    QPushButton* deleteBtn_ = nullptr;
    QPushButton* okBtn_ = nullptr;
};

}  // namespace journal
