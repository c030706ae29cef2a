#include "journal/dialogs/LabelConfigDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/CategoryModule.h"
#include "journal/LabelModule.h"
#include "journal/shared/UiHooks.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

namespace {

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(ToQString(caption), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TLabelConfigDlg::TLabelConfigDlg(TCategoryModule& categories, TLabelModule* labels, QWidget* parent)
    : QDialog(parent), categories_(categories), labels_(labels) {
    setWindowTitle("Label Configuration");
    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    label1_ = new QLabel("Available labels:", mainPanel);
    label1_->setObjectName("Label1");
    QFont labelFont("Arial");
    labelFont.setPixelSize(13);
    label1_->setFont(labelFont);
    listBox_ = new QListWidget(mainPanel);
    listBox_->setObjectName("ListBox");
    newBtn_ = Button("NewBtn", "New", mainPanel);
    renameBtn_ = Button("RenameBtn", "Rename", mainPanel);
    upBtn_ = Button("UpBtn", "Up", mainPanel);
    downBtn_ = Button("DownBtn", "Down", mainPanel);
    deleteBtn_ = Button("DeleteBtn", "Delete", mainPanel);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {newBtn_, renameBtn_, upBtn_, downBtn_, deleteBtn_}) buttons->addWidget(b);
    buttons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(listBox_);
    listRow->addLayout(buttons);
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->addWidget(label1_);
    mainLayout->addLayout(listRow);

    auto* bottomPanel = new QWidget(this);
    bottomPanel->setObjectName("BottomPanel");
    okBtn_ = Button("OKBtn", "OK", bottomPanel);
    okBtn_->setDefault(true);
    cancelBtn_ = Button("CancelBtn", "Cancel", bottomPanel);
    auto* bottomLayout = new QHBoxLayout(bottomPanel);
    bottomLayout->addStretch();
    bottomLayout->addWidget(okBtn_);
    bottomLayout->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainPanel);
    layout->addWidget(bottomPanel);
    resize(295, 241);

    connect(listBox_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!loading_) config_.SetItemIndex(row);
    });
    connect(newBtn_, &QPushButton::clicked, this, [this] {
        if (config_.New()) Refill();
    });
    connect(renameBtn_, &QPushButton::clicked, this, [this] {
        if (config_.Rename()) Refill();
    });
    connect(upBtn_, &QPushButton::clicked, this, [this] {
        if (config_.Up()) Refill();
    });
    connect(downBtn_, &QPushButton::clicked, this, [this] {
        if (config_.Down()) Refill();
    });
    connect(deleteBtn_, &QPushButton::clicked, this, [this] {
        TLabelConfig::TDeleteChecks checks;
        checks.CategoryExists = [this](std::int32_t id) { return categories_.CategoryExists(id); };
        if (labels_ != nullptr) checks.CategoryIsEmpty = [this](std::int32_t id) { return labels_->CategoryIsEmpty(id); };
        if (config_.Delete(checks)) Refill();
    });
    connect(okBtn_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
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
    try {
        ApplyChanges();
    } catch (const std::exception& e) {
        if (UiHooks().ShowMessage) UiHooks().ShowMessage(e.what(), true);
    }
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
