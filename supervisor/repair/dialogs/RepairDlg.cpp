/*
 * Builds the repair window and runs the repair from its button, in the same thread as the window.
 * The repair object reports through callbacks that set the status text and the bar and pump Qt
 * events, so the window stays alive during a run. Since those events can include clicks and close
 * requests, running_ and the disabled buttons keep the run from being started twice or the dialog
 * from closing under it. When Run returns or throws, the form is restored first and the outcome
 * shown after that.
 */
#include "supervisor/repair/dialogs/RepairDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "platform/core/text/SysUtils.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace supervisor {

namespace {

QFrame* Panel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

}  // namespace

TRepairDlg::TRepairDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Repair Database");
    setObjectName("RepairDlg");
    // The widgets belong to their Qt parents, which delete them; the pointers kept in the class do
    // not own them.
    auto* layout = new QVBoxLayout(this);

    QFrame* panel1 = Panel(this);
    auto* warning = new QHBoxLayout(panel1);
    auto* label1 = new QLabel("Warning:", panel1);
    QFont bold = label1->font();
    bold.setBold(true);
    label1->setFont(bold);
    label1->setAlignment(Qt::AlignTop);
    auto* label2 = new QLabel(
        "Please make a regular backup before running this repair utility. Naturally a repair function "
        "should make things better not worse. Then again, you should have backups anyway.",
        panel1);
    label2->setWordWrap(true);
    label2->setMinimumWidth(320);
    warning->addWidget(label1);
    warning->addWidget(label2, 1);
    layout->addWidget(panel1);

    QFrame* panel2 = Panel(this);
    auto* buttons = new QHBoxLayout(panel2);
    repairBtn_ = new QPushButton("&Repair", panel2);
    repairBtn_->setObjectName("RepairBtn");
    closeBtn_ = new QPushButton("Close", panel2);
    closeBtn_->setObjectName("CloseBtn");
    buttons->addStretch(1);
    buttons->addWidget(repairBtn_);
    buttons->addWidget(closeBtn_);
    layout->addWidget(panel2);

    QFrame* bottomPanel = Panel(this);
    auto* bottom = new QHBoxLayout(bottomPanel);
    statusPanel_ = new QLabel(bottomPanel);
    statusPanel_->setObjectName("StatusPanel");
    statusPanel_->setMinimumWidth(160);
    progressBar1_ = new QProgressBar(bottomPanel);
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    bottom->addWidget(statusPanel_);
    bottom->addWidget(progressBar1_, 1);
    layout->addWidget(bottomPanel);

    connect(repairBtn_, &QPushButton::clicked, this, platform::ui::Guarded([this] { RepairBtnClick(); }));
    connect(closeBtn_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    // The callbacks hold this, which is sound because repair_ is a member and ends with the
    // dialog. They must be set before the first run, or it would show no progress.
    repair_.OnStatus = [this](const std::string& status) { statusPanel_->setText(platform::ui::ToQString(status)); };
    repair_.OnProgress = [this](int percent) { progressBar1_->setValue(percent); };
    repair_.ProcessMessages = [] { QApplication::processEvents(); };
}

void TRepairDlg::RepairBtnClick() {
    // The test of running_ also covers a direct call of this method while a run is pumping events,
    // which the disabled button would not stop.
    if (repair_.UserFolder().empty() || running_) return;
    repairBtn_->setEnabled(false);
    closeBtn_->setEnabled(false);
    running_ = true;
    // Afterwards: the form as before the run, the bar full when every table was repaired and
    // empty when one failed.
    auto restore = [this](bool repaired) {
        running_ = false;
        progressBar1_->setValue(repaired ? 100 : 0);
        statusPanel_->clear();
        repairBtn_->setEnabled(true);
        closeBtn_->setEnabled(true);
        // Focus is set after enabling, as Qt does not give focus to a disabled widget.
        closeBtn_->setFocus();
    };
    int corrections = 0;
    try {
        corrections = repair_.Run();
    } catch (const std::exception& e) {
        // The form is restored before the error is shown, so running_ is already false while the
        // message is open. The return leaves out the closing message.
        restore(false);
        platform::ui::TApplication::ShowException(e);
        return;
    }
    restore(true);
    std::string text = repair::kRepairedText;
    // Without corrections only the first sentence is shown. One correction takes the singular
    // text, two or more the plural, each with the count and the log's full name.
    if (corrections > 0)
        text += "\r\n" + platform::Format(corrections == 1 ? repair::kCorrectionWrittenText : repair::kCorrectionsWrittenText,
                                          {corrections, repair_.LogFileName()});
    for (const std::string& notice : repair_.Notices()) text += "\r\n" + notice;
    platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK, this);
}

// Refusing here keeps a close request from reaching QDialog, whose own closeEvent would call
// reject. Escape calls reject without a close event, so that method needs its own test.
void TRepairDlg::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TRepairDlg::reject() {
    // Escape and the close box: refused while the tables are being repaired.
    if (running_) return;
    // Escape and the close box end the dialog with the same result as the Close button.
    done(QDialog::Accepted);
}

}  // namespace supervisor
