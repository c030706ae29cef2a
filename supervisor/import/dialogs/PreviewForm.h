#pragma once
// TPreviewForm "Preview": the dreams of a marked-up document as the import will read them, one at
// a time, each page made by the wizard (TWordWizard::PreviewHTML): every part under its heading,
// the date with " (OK) " or as an error, the texts in the form they will be stored in.

#include <QDialog>

#include <string>

class QPushButton;

namespace platform::ui {
class THTMLView;
}

namespace supervisor {

class TWordWizard;

class TPreviewForm : public QDialog {
public:
    // Shows Wizard's first dream. REQUIRES: a test run of Wizard found at least one dream, its
    // settings were applied, and Wizard outlives the form.
    explicit TPreviewForm(TWordWizard& Wizard, QWidget* parent = nullptr);

    void ShowDream();
    void FirstBtnClick();
    void PreviousBtnClick();
    void NextBtnClick();
    void LastBtnClick();

    int Current() const noexcept { return current_; }
    // The page of the dream shown.
    const std::string& Html() const noexcept { return htmlStream_; }
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer1_; }
    QPushButton* FirstBtn() const noexcept { return firstBtn_; }
    QPushButton* PreviousBtn() const noexcept { return previousBtn_; }
    QPushButton* NextBtn() const noexcept { return nextBtn_; }
    QPushButton* LastBtn() const noexcept { return lastBtn_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }

private:
    TWordWizard& wizard_;
    std::string htmlStream_;  // the page of the dream shown
    int current_ = 0;         // 0-based index of the dream shown
    platform::ui::THTMLView* htmlViewer1_;
    QPushButton* firstBtn_;
    QPushButton* previousBtn_;
    QPushButton* nextBtn_;
    QPushButton* lastBtn_;
    QPushButton* closeBtn_;
};

// The wizard's explanation and preview view: pictures off, white, Times New Roman, black text,
// preformatted text in Courier New.
void SetUpWizardView(platform::ui::THTMLView& view);

}  // namespace supervisor
