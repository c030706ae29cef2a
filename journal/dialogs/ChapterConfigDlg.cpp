#include "journal/dialogs/ChapterConfigDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "journal/ChapterModule.h"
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

TCustChapConfigDlg::TCustChapConfigDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Chapter Configuration");
    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    label1_ = new QLabel("Visible textfields:", mainPanel);
    label1_->setObjectName("Label1");
    QFont labelFont("Arial");
    labelFont.setPixelSize(13);
    label1_->setFont(labelFont);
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
    newBtn_ = Button("NewBtn", "New", buttonPanel_);
    renameBtn_ = Button("RenameBtn", "Rename", buttonPanel_);
    upBtn_ = Button("UpBtn", "Up", buttonPanel_);
    downBtn_ = Button("DownBtn", "Down", buttonPanel_);
    deleteBtn_ = Button("DeleteBtn", "Delete", buttonPanel_);
    auto* buttonLayout = new QVBoxLayout(buttonPanel_);
    for (QPushButton* b : {newBtn_, renameBtn_, upBtn_, downBtn_, deleteBtn_}) buttonLayout->addWidget(b);
    buttonLayout->addStretch();

    auto* bottomPanel = new QWidget(this);
    bottomPanel->setObjectName("BottomPanel");
    okBtn_ = Button("OKBtn", "OK", bottomPanel);
    okBtn_->setDefault(true);
    cancelBtn_ = Button("CancelBtn", "Cancel", bottomPanel);
    auto* bottomLayout = new QHBoxLayout(bottomPanel);
    bottomLayout->addStretch();
    bottomLayout->addWidget(okBtn_);
    bottomLayout->addWidget(cancelBtn_);

    auto* top = new QHBoxLayout;
    top->addWidget(mainPanel);
    top->addWidget(buttonPanel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bottomPanel);
    resize(312, 250);

    connect(listBox_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        config_.StateChange(listBox_->row(item), item->checkState() == Qt::Checked);
    });
    connect(listBox_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!config_.Loading()) config_.SetItemIndex(row);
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
    connect(okBtn_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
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
    config_.SetLoading(wasLoading);
}

void TCustChapConfigDlg::OKBtnClick() {
    switch (config_.OKAction()) {
        case TChapterConfig::TOKAction::StayOpen:
            return;
        case TChapterConfig::TOKAction::Apply:
            try {
                ApplyChanges();
            } catch (const std::exception& e) {
                if (UiHooks().ShowMessage) UiHooks().ShowMessage(e.what(), true);
            }
            break;
        case TChapterConfig::TOKAction::Close:
            break;
    }
    accept();
}

TChapterConfigDlg::TChapterConfigDlg(TChapterModule& module, QWidget* parent)
    : TCustChapConfigDlg(parent), module_(module) {
    connect(DeleteBtn(), &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
}

void TChapterConfigDlg::DeleteBtnClick() {
    if (Config().Delete([this](std::int32_t memberID) { return module_.IsMemberUnused(memberID); })) Refill();
}

void TChapterConfigDlg::ApplyChanges() { Config().ApplyChanges(module_); }

}  // namespace journal
