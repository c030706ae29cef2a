/*
 * Shows the wizard's dreams one page at a time in an HTML view. The handlers share current_: each
 * step button changes it and then calls ShowDream, which asks the wizard for the count again, sets
 * the buttons and loads the page. The form keeps just the page on show, so stepping back has the
 * wizard make that page again.
 */
#include "supervisor/import/dialogs/PreviewForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/NamedButton.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/program/Application.h"
#include "supervisor/import/WordWizard.h"

namespace supervisor {

void SetUpWizardView(platform::ui::THTMLView& view) {
    view.SetLoadImages(false);
    view.SetDefaultBackground(Qt::white);
    view.SetDefaultFontName("Times New Roman");
    view.SetPreFontName("Courier New");
    view.SetDefaultFontColor(Qt::black);
}

TPreviewForm::TPreviewForm(TWordWizard& Wizard, QWidget* parent) : QDialog(parent), wizard_(Wizard) {
    setObjectName("PreviewForm");
    setWindowTitle("Preview");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    htmlViewer1_ = new platform::ui::THTMLView(this);
    htmlViewer1_->setObjectName("HTMLViewer1");
    SetUpWizardView(*htmlViewer1_);
    htmlViewer1_->setMinimumSize(480, 360);
    firstBtn_ = platform::ui::NamedButton(this, "First", "FirstBtn");
    previousBtn_ = platform::ui::NamedButton(this, "<< Previous", "PreviousBtn");
    nextBtn_ = platform::ui::NamedButton(this, "Next >>", "NextBtn");
    lastBtn_ = platform::ui::NamedButton(this, "Last", "LastBtn");
    closeBtn_ = platform::ui::NamedButton(this, "Close", "CloseBtn");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {firstBtn_, previousBtn_, nextBtn_, lastBtn_}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(closeBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(htmlViewer1_, 1);
    layout->addLayout(buttons);

    using platform::ui::Guarded;
    connect(firstBtn_, &QPushButton::clicked, this, Guarded([this] { FirstBtnClick(); }));
    connect(previousBtn_, &QPushButton::clicked, this, Guarded([this] { PreviousBtnClick(); }));
    connect(nextBtn_, &QPushButton::clicked, this, Guarded([this] { NextBtnClick(); }));
    connect(lastBtn_, &QPushButton::clicked, this, Guarded([this] { LastBtnClick(); }));
    connect(closeBtn_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Comes last because ShowDream writes to the buttons and the view, which have no values before
    // the lines above.
    ShowDream();
}

// With three dreams last is 2: at current_ 0 First and Previous are off, Next and Last on; at 2 it
// is the reverse. With no dreams last is -1, so all four are off and an empty page is loaded
// without asking the wizard.
void TPreviewForm::ShowDream() {
    const int last = wizard_.DreamCount() - 1;
    firstBtn_->setEnabled(current_ > 0);
    previousBtn_->setEnabled(current_ > 0);
    nextBtn_->setEnabled(current_ < last);
    lastBtn_->setEnabled(current_ < last);
    htmlStream_ = current_ >= 0 && current_ <= last ? wizard_.PreviewHTML(current_) : std::string();
    htmlViewer1_->LoadFromString(htmlStream_);
}

void TPreviewForm::FirstBtnClick() {
    current_ = 0;
    ShowDream();
}

void TPreviewForm::PreviousBtnClick() {
    if (current_ > 0) --current_;
    ShowDream();
}

void TPreviewForm::NextBtnClick() {
    if (current_ < wizard_.DreamCount() - 1) ++current_;
    ShowDream();
}

void TPreviewForm::LastBtnClick() {
    // With no dreams the count less one is -1; the clamp keeps current_ a valid 0-based start.
    current_ = std::max(0, wizard_.DreamCount() - 1);
    ShowDream();
}

}  // namespace supervisor
