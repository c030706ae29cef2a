#pragma once
// TWordWizApp "Word to Dravona": the window of the import wizard, which brings dreams from a word
// processor's document saved as flat text into one user's journal. Its ten pages explain the
// mark-up and collect the choices: the dream start token, the parts of a dream with their
// terminators and order, the date format, a test run with a preview, the language and the
// analysis chapter for notes; Finish imports. The window only shows and collects: every choice
// goes to its TWordWizard at once, and the wizard decides and imports.
//
// While an import is going on the window repaints but takes no input: its buttons and the close
// box do nothing, so a second Finish can never import the dreams twice.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "supervisor/import/WordWizard.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace platform::ui {
class THTMLView;
}

namespace supervisor {

class TWordWizApp : public QDialog {
public:
    // One row of the Parts page: its check box and terminator edit. The row's part is the
    // wizard's row of the same place.
    struct TCheckEdit {
        QCheckBox* CheckBox = nullptr;
        QLineEdit* Edit = nullptr;
    };

    explicit TWordWizApp(QWidget* parent = nullptr);
    ~TWordWizApp() override;

    // The user's tables and the choice lists (TWordWizard::Prepare). Raises when the tables
    // cannot be used: the wizard must then not be shown.
    void Prepare(const std::string& JournalFolder, const std::string& CodesFolder);

    // Shows the wizard's page, its explanation and the state of its buttons.
    void ShowPage();
    void PreviousBtnClick();
    void NextBtnClick();
    void CloseBtnClick();
    void ExampleBtnClick();
    void OrderChangeBtnClick();
    void TestRunBtnClick();
    void FinishBtnClick();

    TWordWizard& Wizard() noexcept { return wizard_; }
    // Test hook: the check edit of a row.
    const TCheckEdit& CheckEdit(int Row) const { return checkEdits_.at(static_cast<std::size_t>(Row)); }

    // Tests replace these: the document the open dialog gives ("" when cancelled), how a modal
    // dialog is shown, and the example folder (TWordWizard::ExamplesFolder()).
    std::function<std::string()> ChooseDocument;
    std::function<int(QDialog&)> RunDialog;
    std::string ExamplesFolder;

    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer1_; }
    QStackedWidget* Notebook1() const noexcept { return notebook1_; }
    QPushButton* PreviousBtn() const noexcept { return previousBtn_; }
    QPushButton* NextBtn() const noexcept { return nextBtn_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }
    QPushButton* ExampleBtn() const noexcept { return exampleBtn_; }
    QLineEdit* DreamEdit() const noexcept { return dreamEdit_; }
    QPushButton* OrderChangeBtn() const noexcept { return orderChangeBtn_; }
    QListWidget* DateFormatListBox() const noexcept { return dateFormatListBox_; }
    QPushButton* TestRunBtn() const noexcept { return testRunBtn_; }
    QListWidget* LanguagesListBox() const noexcept { return languagesListBox_; }
    QListWidget* AnalysisListBox() const noexcept { return analysisListBox_; }
    QPushButton* FinishBtn() const noexcept { return finishBtn_; }
    QProgressBar* ProgressBar1() const noexcept { return progressBar1_; }
    QLabel* ErrorLabel() const noexcept { return errorLabel_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* MakePartsPage();
    // The Parts page's rows as the wizard holds them.
    void ShowRows();
    void ShowErrorLabel();
    int ShowModal(QDialog& dialog);
    // The document the user chooses; "" when cancelled.
    std::string ChooseFile();
    // Shows a refusal or the no-dreams message of Result; false when there is one.
    bool Accepted(const TWizardResult& Result);

    TWordWizard wizard_;
    std::vector<TCheckEdit> checkEdits_;  // the Parts page's rows, top to bottom

    platform::ui::THTMLView* htmlViewer1_;
    QStackedWidget* notebook1_;
    QPushButton* previousBtn_;
    QPushButton* nextBtn_;
    QPushButton* closeBtn_;
    QPushButton* exampleBtn_;
    QLineEdit* dreamEdit_ = nullptr;
    QPushButton* orderChangeBtn_ = nullptr;
    QListWidget* dateFormatListBox_ = nullptr;
    QPushButton* testRunBtn_ = nullptr;
    QListWidget* languagesListBox_ = nullptr;
    QListWidget* analysisListBox_ = nullptr;
    QPushButton* finishBtn_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QScrollArea* errorArea_ = nullptr;  // holds errorLabel_: the list of skipped dreams may be long
};

}  // namespace supervisor
