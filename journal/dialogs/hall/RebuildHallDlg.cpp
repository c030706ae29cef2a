/*
 * Runs the rebuild from the Go button and keeps the window open until it ends. GoClick sets
 * running_, disables both buttons and passes Run a callback that moves the progress bar; reject
 * and done test the same flag, so no way of closing the dialog gets through meanwhile. The caption
 * that Run returns becomes the window title.
 */
#include "journal/dialogs/hall/RebuildHallDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

TRebuildHallDlg::TRebuildHallDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("RebuildHallDlg");
    setWindowTitle(THallRebuild::kCaption);
    label_ = new QLabel("This is a function for early beta-testers needing to upgrade to the new and faster Hall dialogs.",
                        this);
    label_->setWordWrap(true);
    goBtn_ = new QPushButton("Go", this);
    closeBtn_ = new QPushButton("Close", this);
    closeBtn_->setDefault(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 0);
    progressBar_->setValue(0);
    connect(goBtn_, &QPushButton::clicked, this, [this] { GoClick(); });
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(goBtn_);
    buttons->addWidget(closeBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(buttons);
    layout->addWidget(progressBar_);
    resize(380, 150);
}

void TRebuildHallDlg::GoClick() {
    // A second call while Run is still working, for example from a click handled in between, must
    // not start a nested rebuild.
    if (running_) return;
    running_ = true;
    closeBtn_->setEnabled(false);
    goBtn_->setEnabled(false);
    try {
        const std::string caption = rebuild_.Run([this](int position, int count) {
            // The call with position 0 sets the scale: with a count of 40 the range becomes 0 to
            // 40, and position 10 then shows as a quarter.
            if (position == 0) progressBar_->setRange(0, count);
            progressBar_->setValue(position);
        });
        setWindowTitle(ToQString(caption));
    } catch (const std::exception& e) {
        // The flag and the buttons are restored before the message appears, so the form can be
        // closed or Go tried again afterwards.
        running_ = false;
        closeBtn_->setEnabled(true);
        goBtn_->setEnabled(true);
        platform::ui::MessageDlg(e.what(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
        return;
    }
    running_ = false;
    closeBtn_->setEnabled(true);
    goBtn_->setEnabled(true);
}

void TRebuildHallDlg::reject() {
    // Go is also the cancel button: Escape and the close box start nothing and end nothing while
    // a rebuild runs.
    if (running_) return;
    QDialog::reject();
}

// QDialog's accept and reject both end here, so this guard also stops a close that does not come
// through reject.
void TRebuildHallDlg::done(int result) {
    if (running_) return;
    QDialog::done(result);
}

}  // namespace journal
