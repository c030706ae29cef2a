#pragma once
// TPreviewForm "Preview": the dreams of a marked-up document as the import will read them, one at
// a time. For the time it is open it is the reader's listener: each part the reader hands out is
// shown under its heading, the date with " (OK) " or as an error. Texts show in the form they
// will be stored in, so "<" or "&" in a dream shows as written rather than as mark-up.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/DateTime.h"

class QPushButton;

namespace platform::ui {
class THTMLView;
}

namespace supervisor {

class TReadModule;

class TPreviewForm : public QDialog {
public:
    // A part's text (as the document holds it) as HTML for the preview.
    using TPartToHTML = std::function<std::string(std::uint8_t PartID, const std::string& Text)>;

    // Connects to Reader's events and shows its first dream. REQUIRES: Reader has found at least
    // one dream and outlives the form.
    TPreviewForm(TReadModule& Reader, TPartToHTML PartToHTML, QWidget* parent = nullptr);
    // Disconnects from the reader.
    ~TPreviewForm() override;

    void ShowDream();
    void FirstBtnClick();
    void PreviousBtnClick();
    void NextBtnClick();
    void LastBtnClick();
    void PreviewPart(std::uint8_t PartID, const std::string& Text);
    void PreviewDate(bool DateError, platform::TDateTime Date, const std::string& DateText);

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
    TReadModule& reader_;
    TPartToHTML partToHTML_;
    std::string htmlStream_;  // the page being built for the dream shown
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
