#pragma once
// The word dialogs of the user's own dictionaries.
// TWordEditDlg: a word, its description, its links (a sorted list; "Add Link..." on the context
//   menu, the Delete key removes the selected link after a question) and the user's question
//   page ("Questions.html" in the user's folder, shown without pictures).
// TWordEditDlg1: one word in every custom title of a language; the title box switches between
//   the titles' texts, which are kept in the title module's TCustomDesc.
// TWordEditDlg2: one word of one title, without the title box.
// InstallWordDialogs makes them the browse module's word dialogs.
//
// Links are kept in capitals (the system's own upper-casing, so "café" and "CAFÉ" are one link),
// trimmed, once each; they are joined with "," and no blanks.

#include <QDialog>

#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;

namespace platform::ui {
class THTMLView;
}

namespace journal {

class TCustomDesc;
class TDictBrowseModule;

class TWordEditDlg : public QDialog {
public:
    explicit TWordEditDlg(QWidget* Parent = nullptr);

    // Shows Folder + "Questions.html" when that file exists.
    void LoadQuestions(const std::string& Folder);
    void SetAddMode();
    void SetEditMode();
    // Adds one list line per word of the comma list (the list is not emptied first).
    void SetLinks(const std::string& Links);
    // The list's words joined with ",".
    std::string LinkCaptions() const;
    void AddLink1Click();
    // The Delete key on the list: removes the selected link after a question.
    void ListView1KeyDown(int Key);

    QLabel* DictionaryLabel() const { return dictionaryLabel_; }
    QComboBox* ComboBox1() const { return comboBox1_; }
    QFrame* Bevel1() const { return bevel1_; }
    QLineEdit* WordEdit() const { return wordEdit_; }
    QPlainTextEdit* Memo1() const { return memo1_; }
    QListWidget* ListView1() const { return listView1_; }
    QAction* AddLink1() const { return addLink1_; }
    QAction* RemoveLink1() const { return removeLink1_; }
    platform::ui::THTMLView* QuestionViewer() const { return questionViewer_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // OK: accepts; descendants store their texts first.
    virtual void OKBtnClick();

    QLabel* dictionaryLabel_;
    QComboBox* comboBox1_;
    QFrame* bevel1_;
    QWidget* titleRow_;  // the label, the box and the bevel
    QLineEdit* wordEdit_;
    QPlainTextEdit* memo1_;
    QListWidget* listView1_;
    QMenu* popupMenu1_;
    QAction* addLink1_;
    QAction* removeLink1_;
    platform::ui::THTMLView* questionViewer_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
};

class TWordEditDlg1 : public TWordEditDlg {
public:
    explicit TWordEditDlg1(QWidget* Parent = nullptr);
    // Desc outlives the dialog.
    void Prepare(TCustomDesc& Desc, bool AddMode);
    void ShowTitle(int Index);
    void StoreTitle(int Index);
    void ComboBox1Change();
    int CurrentIndex() const { return currentIndex_; }

protected:
    void OKBtnClick() override;

private:
    int currentIndex_ = -1;
    TCustomDesc* desc_ = nullptr;
};

class TWordEditDlg2 : public TWordEditDlg {
public:
    explicit TWordEditDlg2(QWidget* Parent = nullptr);
    // An empty Word: adding; else editing Word.
    void Prepare(const std::string& Word);
    std::string GetLinks() const { return LinkCaptions(); }
};

// The dialogs alive now, or nullptr.
TWordEditDlg1* WordEditDlg1();
TWordEditDlg2* WordEditDlg2();

// Makes TWordEditDlg1 and TWordEditDlg2 (owned by Owner, questions from QuestionsFolder) the
// module's word dialogs.
void InstallWordDialogs(TDictBrowseModule& Module, const std::string& QuestionsFolder, QWidget* Owner);

}  // namespace journal
