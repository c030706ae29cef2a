#pragma once
// TWordWizApp "Word to Dravona": the wizard that imports dreams from a word processor's document
// saved as flat text into one user's journal. Ten pages explain the mark-up and collect the
// choices: the dream start token, the parts of a dream with their terminators and order, the
// date format, a test run with a preview, the language and the analysis chapter for notes; Finish
// imports. The window only shows and collects; the import's steps are TWordWizSteps'.
//
// While a test run or an import is going on the window repaints but takes no input: its buttons
// and the close box do nothing, so a second Finish can never import the dreams twice.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/StringList.h"
#include "supervisor/WordWizSteps.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace platform::ui {
class THTMLView;
}

namespace supervisor {

class TWordWizApp : public QDialog {
public:
    static constexpr int PageCount = 10;
    static constexpr const char* DefaultDreamToken = "[dream]^p";

    // One row of the Parts page: the part it stands for, its check box and terminator edit.
    struct TCheckEdit {
        std::uint8_t ID = 0;
        QCheckBox* CheckBox = nullptr;
        QLineEdit* Edit = nullptr;
    };

    // REQUIRES: Steps outlives the wizard.
    explicit TWordWizApp(TWordWizSteps& Steps, QWidget* parent = nullptr);
    ~TWordWizApp() override;

    // The user's tables and the choice lists; the first row of each list that is not empty is
    // selected. Raises when the tables cannot be used: the wizard must then not be shown.
    void Prepare(const std::string& JournalFolder, const std::string& CodesFolder);

    // The explanation of a page, HTML; "" outside 0 .. 9.
    static std::string PageText(int Page);
    void ShowPage();
    void PreviousBtnClick();
    void NextBtnClick();
    void CloseBtnClick();
    void ExampleBtnClick();
    void OrderChangeBtnClick();
    void TestRunBtnClick();
    void FinishBtnClick();

    // Rows I and J (0-based) exchange part, caption, check state, enabled state and terminator.
    void SwapRows(int I, int J);
    // Puts the rows in the order of PartNames.
    void ApplyOrder();
    // The rows from top to bottom, as the user left them.
    std::vector<TWizardRow> Rows() const;
    void ApplySettings();

    int Page() const noexcept { return page_; }
    bool Busy() const noexcept { return busy_; }
    // Part names in the current order; each line's object is the part's ID.
    platform::TStrings& PartNames() noexcept { return partNames_; }
    const TCheckEdit& CheckEdit(int Row) const { return checkEdits_.at(static_cast<std::size_t>(Row)); }
    std::string SelectedDateFormat() const;

    // Tests replace these: the document the open dialog gives ("" when cancelled), how a modal
    // dialog is shown, and the example folder (program folder + "Examples/").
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
    void CheckBoxClick(int Row);
    void EnableFinish();
    int ShowModal(QDialog& dialog);
    // Chooses the document and finds its dreams: false when cancelled, refused or dreamless
    // (the user has been told).
    bool OpenDocument();
    void ImportDreams();
    // Runs work with the window repainting but taking no input.
    void RunBusy(const std::function<void()>& work);

    TWordWizSteps& steps_;
    int page_ = 0;
    bool busy_ = false;                    // a test run or an import is going on
    std::vector<TCheckEdit> checkEdits_;   // the Parts page's rows, top to bottom
    platform::TStringList partNames_;      // "Date" .. "Notes" in the current order, object: ID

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
};

}  // namespace supervisor
