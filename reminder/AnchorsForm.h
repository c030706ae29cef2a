#pragma once
// "Tessaly - Anchor Settings": which kind of anchor the checks draw from, and the question and
// task lists, edited as copies; the caller copies them back on OK. One question or task is
// entered in a small dialog of its own.

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <string>

#include "reminder/Anchors.h"
#include "reminder/RealityForm.h"

class QListWidget;
class QPushButton;
class QTabWidget;

namespace reminder {

// "Most likely answer for the physical world: " is written under each question.
inline constexpr const char* kLikelyAnswerText = "Most likely answer for the physical world: ";

class TAnchorsForm : public THiddenForm {
public:
    explicit TAnchorsForm(QWidget* parent = nullptr);

    void LoadLists(const TAnchors& anchors);
    TLines Questions() const;
    TLines Tasks() const;
    // Item INDEX of the question list, split into the question and its answer.
    void GetQuestion(int index, std::string& text, std::string& answer) const;

    void PageControl1Change();
    void NewBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();

    QTabWidget* PageControl1;
    QRadioButton* QuestionsRadio;
    QRadioButton* TasksRadio;
    QRadioButton* BothRadio;
    QListWidget* ListBox1;  // the question lines
    QListWidget* ListBox2;  // the tasks
    QPushButton* NewBtn;
    QPushButton* EditBtn;
    QPushButton* DeleteBtn;

    // Runs a value dialog; tests replace it to answer without a window. Answers whether OK.
    std::function<bool(QDialog& dialog)> RunValueDialog;

private:
    int lineHeight_ = 0;  // the height of "XXX" in the question list's font
};

class TQuestionValuesDlg : public THiddenForm {
public:
    explicit TQuestionValuesDlg(QWidget* parent = nullptr);
    QLineEdit* Edit1;
    QRadioButton* RadioButton1;  // "Yes"
    QRadioButton* RadioButton2;  // "No"
};

class TTaskValuesDlg : public THiddenForm {
public:
    explicit TTaskValuesDlg(QWidget* parent = nullptr);
    QLineEdit* Edit1;
};

}  // namespace reminder
