/*
 * Shows the items of a TChapterConfig as a check list and turns clicks into calls on it; the
 * configuration holds the data and the widgets mirror it. LoadItems fills the configuration and
 * Refill rebuilds the lines from it, as it does after a command that acted. Check marks and the
 * selected row travel the other way through Qt signals, so Refill raises the configuration's
 * Loading flag to keep its own changes apart from the user's. OK asks the configuration what to do
 * and may run the derived dialog's ApplyChanges.
 */
#include "journal/dialogs/ChapterConfigDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/ChapterModule.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

TCustChapConfigDlg::TCustChapConfigDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Chapter Configuration");
    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    label1_ = ListCaption("Visible textfields:", mainPanel);
    listBox_ = new QListWidget(mainPanel);
    listBox_->setObjectName("ListBox");
    QFont listFont("Arial");
    listFont.setPixelSize(15);
    listBox_->setFont(listFont);
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->addWidget(label1_);
    mainLayout->addWidget(listBox_);

    buttonPanel_ = new QWidget(this);
    buttonPanel_->setObjectName("ButtonPanel");
    buttonPanel_->setFixedWidth(97);
    auto* buttonLayout = new QVBoxLayout(buttonPanel_);
    commands_ = MakeListCommandButtons(buttonPanel_, *buttonLayout);

    bottom_ = MakeOKCancelPanel(*this);

    auto* top = new QHBoxLayout;
    top->addWidget(mainPanel);
    top->addWidget(buttonPanel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bottom_.Panel);
    resize(312, 250);

    // Fires in Refill too: setFlags reports a line while its mark is still unset, so an item with
    // AlwaysShow true arrives first as false. The Loading flag tells such calls apart.
    connect(listBox_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        config_.StateChange(listBox_->row(item), item->checkState() == Qt::Checked);
    });
    // Clearing the list moves the current row to -1; passed on, that would overwrite the ItemIndex
    // Refill still has to read.
    connect(listBox_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!config_.Loading()) config_.SetItemIndex(row);
    });
    ConnectListCommands(*this, commands_, config_, [this] { Refill(); });
    connect(bottom_.OK, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TCustChapConfigDlg::LoadItems(const std::vector<TCustomSerialDBControl::TItem>& items, std::int32_t sectionID,
                                   std::int32_t chapterID) {
    config_.LoadItems(items, sectionID, chapterID);
    Refill();
}

void TCustChapConfigDlg::Refill() {
    // Qt reports the check marks set here as changes too: they are the dialog's, not the user's.
    const bool wasLoading = config_.Loading();
    config_.SetLoading(true);
    listBox_->clear();
    for (const TCustomSerialDBControl::TItem& item : config_.Items()) {
        auto* line = new QListWidgetItem(ToQString(item.Caption), listBox_);
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        line->setSizeHint(QSize(0, 17));
        line->setCheckState(item.Data.AlwaysShow ? Qt::Checked : Qt::Unchecked);
    }
    listBox_->setCurrentRow(config_.ItemIndex());
    // Restores the earlier value instead of false, so a refill inside a longer load does not end
    // that load's flag.
    config_.SetLoading(wasLoading);
}

void TCustChapConfigDlg::OKBtnClick() {
    switch (config_.OKAction()) {
        case TChapterConfig::TOKAction::StayOpen:
            return;
        case TChapterConfig::TOKAction::Apply:
            ShowWriteFailure([this] { ApplyChanges(); });
            break;
        case TChapterConfig::TOKAction::Close:
            break;
    }
    accept();
}

TChapterConfigDlg::TChapterConfigDlg(TChapterModule& module, QWidget* parent)
    : TCustChapConfigDlg(parent), module_(module) {
    // Delete is wired here and not with the other commands because it needs the module's answer on
    // whether a member is unused.
    connect(DeleteBtn(), &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
}

void TChapterConfigDlg::DeleteBtnClick() {
    if (Config().Delete([this](std::int32_t memberID) { return module_.IsMemberUnused(memberID); })) Refill();
}

void TChapterConfigDlg::ApplyChanges() { Config().ApplyChanges(module_); }

}  // namespace journal
