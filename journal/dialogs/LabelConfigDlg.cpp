#include "journal/dialogs/LabelConfigDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/CategoryModule.h"
#include "journal/LabelModule.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

TLabelConfigDlg::TLabelConfigDlg(TCategoryModule& categories, TLabelModule* labels, QWidget* parent)
    : QDialog(parent), categories_(categories), labels_(labels) {
    setWindowTitle("Label Configuration");
    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    label1_ = ListCaption("Available labels:", mainPanel);
    listBox_ = new QListWidget(mainPanel);
    listBox_->setObjectName("ListBox");
    auto* buttons = new QVBoxLayout;
    commands_ = MakeListCommandButtons(mainPanel, *buttons);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(listBox_);
    listRow->addLayout(buttons);
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->addWidget(label1_);
    mainLayout->addLayout(listRow);

    bottom_ = MakeOKCancelPanel(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainPanel);
    layout->addWidget(bottom_.Panel);
    resize(295, 241);

    connect(listBox_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!loading_) config_.SetItemIndex(row);
    });
    ConnectListCommands(*this, commands_, config_, [this] { Refill(); });
    connect(commands_.Delete, &QPushButton::clicked, this, [this] {
        TLabelConfig::TDeleteChecks checks;
        checks.CategoryExists = [this](std::int32_t id) { return categories_.CategoryExists(id); };
        if (labels_ != nullptr) checks.CategoryIsEmpty = [this](std::int32_t id) { return labels_->CategoryIsEmpty(id); };
        if (config_.Delete(checks)) Refill();
    });
    connect(bottom_.OK, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TLabelConfigDlg::LoadCategories(const platform::TStrings& categories) {
    config_.LoadCategories(categories);
    Refill();
}

void TLabelConfigDlg::ApplyChanges() {
    if (config_.Changed()) config_.ApplyChanges(categories_);
}

void TLabelConfigDlg::OKBtnClick() {
    // A write that fails part-way has stored some of the changes already: the dialog shows the
    // error and closes with OK all the same, so that the command lists the categories and builds
    // the menus from what the table now holds, and the categories it appended are never
    // appended a second time.
    ShowWriteFailure([this] { ApplyChanges(); });
    accept();
}

void TLabelConfigDlg::Refill() {
    loading_ = true;
    listBox_->clear();
    for (const TLabelConfig::TItem& item : config_.Items()) {
        auto* line = new QListWidgetItem(ToQString(item.Name), listBox_);
        line->setSizeHint(QSize(0, 13));
    }
    listBox_->setCurrentRow(config_.ItemIndex());
    loading_ = false;
}

}  // namespace journal
