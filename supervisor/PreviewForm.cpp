/*
 * Builds one HTML page per dream by letting the reader call back into the form. The constructor
 * creates the widgets, hooks the reader's two events and calls ShowDream. Each navigation button
 * only moves current_ and calls ShowDream again, which empties htmlStream_, has the reader parse
 * the dream and then loads the page that PreviewPart and PreviewDate have added to meanwhile. The
 * events must therefore be connected before the first ShowDream, and they stay connected until the
 * destructor clears them.
 */
#include "supervisor/PreviewForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Application.h"
#include "platform/ui/HTMLView.h"
#include "supervisor/ReadModule.h"

namespace supervisor {

namespace {

// An ID outside these five gives an empty heading, so its text runs on directly after the part
// before it.
const char* PartHeading(std::uint8_t partID) {
    switch (partID) {
        case dpDate: return "<H2>Date</H2>";
        case dpTime: return "<H2>Time</H2>";
        case dpTitle: return "<H2>Title</H2>";
        case dpDescription: return "<H2>Description</H2>";
        case dpNotes: return "<H2>Notes</H2>";
        default: return "";
    }
}

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

void SetUpWizardView(platform::ui::THTMLView& view) {
    view.SetLoadImages(false);
    view.SetDefaultBackground(Qt::white);
    view.SetDefaultFontName("Times New Roman");
    view.SetPreFontName("Courier New");
    view.SetDefaultFontColor(Qt::black);
}

TPreviewForm::TPreviewForm(TReadModule& Reader, TPartToHTML PartToHTML, QWidget* parent)
    : QDialog(parent), reader_(Reader), partToHTML_(std::move(PartToHTML)) {
    setObjectName("PreviewForm");
    setWindowTitle("Preview");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    htmlViewer1_ = new platform::ui::THTMLView(this);
    htmlViewer1_->setObjectName("HTMLViewer1");
    SetUpWizardView(*htmlViewer1_);
    htmlViewer1_->setMinimumSize(480, 360);
    firstBtn_ = Button(this, "First", "FirstBtn");
    previousBtn_ = Button(this, "<< Previous", "PreviousBtn");
    nextBtn_ = Button(this, "Next >>", "NextBtn");
    lastBtn_ = Button(this, "Last", "LastBtn");
    closeBtn_ = Button(this, "Close", "CloseBtn");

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

    // Each assignment replaces whatever handler the reader had, and the destructor sets null
    // instead of restoring it. Both lambdas capture this, so they must not outlive the form.
    reader_.OnDreamPartFound = [this](std::uint8_t partID, const std::string& text) { PreviewPart(partID, text); };
    reader_.OnDreamDateFound = [this](bool dateError, platform::TDateTime date, const std::string& dateText) {
        PreviewDate(dateError, date, dateText);
    };
    ShowDream();
}

TPreviewForm::~TPreviewForm() {
    reader_.OnDreamPartFound = nullptr;
    reader_.OnDreamDateFound = nullptr;
}

void TPreviewForm::ShowDream() {
    // With no dreams last is -1: all four buttons go off, nothing is parsed and an empty page is
    // loaded. With three dreams and current_ 0, last is 2, so only Next and Last are enabled.
    const int last = reader_.DreamCount() - 1;
    firstBtn_->setEnabled(current_ > 0);
    previousBtn_->setEnabled(current_ > 0);
    nextBtn_->setEnabled(current_ < last);
    lastBtn_->setEnabled(current_ < last);
    htmlStream_.clear();
    if (current_ >= 0 && current_ <= last) reader_.ParseDream(current_);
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
    if (current_ < reader_.DreamCount() - 1) ++current_;
    ShowDream();
}

void TPreviewForm::LastBtnClick() {
    // The lower bound keeps current_ at 0, not -1, when the reader has no dreams.
    current_ = std::max(0, reader_.DreamCount() - 1);
    ShowDream();
}

void TPreviewForm::PreviewPart(std::uint8_t PartID, const std::string& Text) {
    htmlStream_ += PartHeading(PartID);
    // Without a converter the text goes in as it is, so any mark-up in it takes effect.
    htmlStream_ += partToHTML_ ? partToHTML_(PartID, Text) : Text;
}

// The parsed date is left unused: the page shows the document's own wording, marked as an error or
// followed by (OK). It writes its own heading and does not go through PartHeading.
void TPreviewForm::PreviewDate(bool DateError, platform::TDateTime, const std::string& DateText) {
    const std::string text = partToHTML_ ? partToHTML_(dpDate, DateText) : DateText;
    if (DateError)
        htmlStream_ += "<H2>Date</H2><B>Error: " + text + "</B>";
    else
        htmlStream_ += "<H2>Date</H2>" + text + " (OK) ";
}

}  // namespace supervisor
