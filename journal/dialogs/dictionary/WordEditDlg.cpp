/*
 * Builds the word forms and connects them to the browse module's hooks. The base class holds the
 * widgets and the link list; one descendant moves texts between the form and a shared description
 * record as the user changes titles, the other leaves the copying to its hook. Each hook creates a
 * dialog on the stack, loads the question page, prepares the fields, runs the dialog modally and
 * answers whether it was accepted. The link list is the working copy of the links: it is filled
 * from a comma list and read back into one.
 */
#include "journal/dialogs/dictionary/WordEditDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/StringHelpers.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/DictRecords.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/CodePage.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/QtText.h"
#include "platform/ui/html/HTMLView.h"

namespace journal {

namespace {

using platform::ui::FromQString;
using platform::ui::ToQString;

// These are set only by the hooks made in InstallWordDialogs; a dialog created directly is not
// entered here.
TWordEditDlg1* gWordEditDlg1 = nullptr;
TWordEditDlg2* gWordEditDlg2 = nullptr;

}  // namespace

TWordEditDlg1* WordEditDlg1() { return gWordEditDlg1; }
TWordEditDlg2* WordEditDlg2() { return gWordEditDlg2; }

// ---- TWordEditDlg ----

TWordEditDlg::TWordEditDlg(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("Add Word To Dictionary");
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;

    // The title box and its decoration share one parent widget, so TWordEditDlg2 can remove them
    // with a single delete.
    titleRow_ = new QWidget(this);
    auto* titleLayout = new QVBoxLayout(titleRow_);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleLine = new QHBoxLayout;
    dictionaryLabel_ = new QLabel("Dictionary:", titleRow_);
    dictionaryLabel_->setObjectName("DictionaryLabel");
    comboBox1_ = new QComboBox(titleRow_);
    comboBox1_->setObjectName("ComboBox1");
    titleLine->addWidget(dictionaryLabel_);
    titleLine->addWidget(comboBox1_, 1);
    titleLayout->addLayout(titleLine);
    bevel1_ = new QFrame(titleRow_);
    bevel1_->setObjectName("Bevel1");
    bevel1_->setFrameShape(QFrame::HLine);
    bevel1_->setFrameShadow(QFrame::Sunken);
    titleLayout->addWidget(bevel1_);
    left->addWidget(titleRow_);

    auto* form = new QFormLayout;
    wordEdit_ = new QLineEdit(this);
    wordEdit_->setObjectName("WordEdit");
    // The limit also cuts text set by code, so a longer word passed to Prepare is shown shortened.
    wordEdit_->setMaxLength(25);
    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName("Memo1");
    listView1_ = new QListWidget(this);
    listView1_->setObjectName("ListView1");
    listView1_->setViewMode(QListView::ListMode);
    // Sorting places a new item at its sorted position, so LinkCaptions returns the links in
    // sorted order, not in the order they were added.
    listView1_->setSortingEnabled(true);
    listView1_->setToolTip("Click right for a context menu");
    listView1_->setContextMenuPolicy(Qt::CustomContextMenu);
    listView1_->setMaximumHeight(90);
    listView1_->installEventFilter(this);
    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName("PopupMenu1");
    addLink1_ = popupMenu1_->addAction("Add Link...");
    addLink1_->setObjectName("AddLink1");
    removeLink1_ = popupMenu1_->addAction("Remove Link...");
    removeLink1_->setObjectName("RemoveLink1");
    removeLink1_->setVisible(false);
    questionViewer_ = new platform::ui::THTMLView(this);
    questionViewer_->setObjectName("QuestionViewer");
    questionViewer_->SetLoadImages(false);
    questionViewer_->SetDefaultFontName("Times New Roman");
    questionViewer_->SetDefaultFontSize(9);
    questionViewer_->SetDefaultFontColor(Qt::black);
    questionViewer_->SetDefaultBackground(Qt::white);
    auto label = [this](const char* caption, const char* name) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(name);
        return l;
    };
    form->addRow(label("Word:", "WordLabel"), wordEdit_);
    form->addRow(label("Description:", "DescriptionLabel"), memo1_);
    form->addRow(label("Hyperlink:", "HyperlinkLabel"), listView1_);
    form->addRow(label("Questions:", "QuestionsLabel"), questionViewer_);
    left->addLayout(form, 1);
    outer->addLayout(left, 1);

    auto* buttons = new QVBoxLayout;
    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OKBtn");
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    resize(520, 460);

    // The lambda calls the virtual method at click time, so a descendant's OKBtnClick runs
    // although the connection is made in the base constructor.
    connect(okBtn_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(addLink1_, &QAction::triggered, this, [this] { AddLink1Click(); });
    // For a scrolling widget the signal's point is relative to the viewport, so the viewport must
    // do the mapping; mapping from the list itself would shift the menu by the frame.
    connect(listView1_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu1_->popup(listView1_->viewport()->mapToGlobal(at)); });
    // FormCreate
    listView1_->clear();
}

void TWordEditDlg::OKBtnClick() { accept(); }

// An empty folder gets no delimiter, since that would turn the relative name "Questions.html" into
// a path from the root. When the file does not exist the viewer stays as it was.
void TWordEditDlg::LoadQuestions(const std::string& Folder) {
    std::string folder = Folder;
    if (!folder.empty()) folder = platform::IncludeTrailingPathDelimiter(folder);
    const std::string page = folder + "Questions.html";
    if (platform::FileExists(page)) questionViewer_->LoadFromFile(page);
}

// Takes the field colour from the application's palette, which undoes the grey look of
// SetEditMode. The description is cleared, but the link list is not touched.
void TWordEditDlg::SetAddMode() {
    setWindowTitle("Add Word To Custom Dictionary");
    wordEdit_->setEnabled(true);
    QPalette palette = wordEdit_->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    wordEdit_->setPalette(palette);
    memo1_->clear();
}

// The word is locked while its texts are edited. Setting the colour without naming a colour group
// applies it to the disabled state too, which is the one shown here. The description is left for
// the caller to fill.
void TWordEditDlg::SetEditMode() {
    setWindowTitle("Edit Word From Custom Dictionary");
    wordEdit_->setEnabled(false);
    QPalette palette = wordEdit_->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    wordEdit_->setPalette(palette);
}

// Words are trimmed and blank ones dropped, but they are neither put in capitals nor compared with
// the lines already there, as AddLink1Click does. Calling this twice without emptying the list
// therefore shows the links twice.
void TWordEditDlg::SetLinks(const std::string& Links) {
    platform::TStringList words;
    SplitCommaList(Links, words);
    for (int i = 0; i < words.Count(); ++i) {
        const std::string word = platform::Trim(words.Strings(i));
        if (!word.empty()) listView1_->addItem(ToQString(word));
    }
}

// An empty list gives an empty string. Links added as B and then A come back as "A,B".
std::string TWordEditDlg::LinkCaptions() const {
    std::string links;
    for (int i = 0; i < listView1_->count(); ++i) {
        if (i > 0) links += ",";
        links += FromQString(listView1_->item(i)->text());
    }
    return links;
}

// The text is trimmed and put in capitals before the search, because the match is exact: " abc "
// becomes "ABC" and is ignored when "ABC" is already listed. Cancelling or entering only blanks
// leaves the list unchanged.
void TWordEditDlg::AddLink1Click() {
    std::string value;
    if (!InputQuery("Hyperlink to another symbol", "Name of the symbol to be linked:", value)) return;
    const std::string word = platform::AnsiUpperCase(platform::Trim(value));
    if (word.empty()) return;
    if (!listView1_->findItems(ToQString(word), Qt::MatchExactly).isEmpty()) return;
    listView1_->addItem(ToQString(word));
}

void TWordEditDlg::ListView1KeyDown(int Key) {
    if (Key != Qt::Key_Delete) return;
    QListWidgetItem* item = listView1_->currentItem();
    // A list can have a current item that is not selected, so both are tested; otherwise a link
    // the user sees as unselected could be removed.
    if (item == nullptr || !item->isSelected()) {
        if (UiHooks().ShowMessage) UiHooks().ShowMessage("There is no (selected) link to remove.", false);
        return;
    }
    const std::string caption = FromQString(item->text());
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    if (AskYesNo(platform::Format("You are about to remove the link to \"%s\". Continue?", {caption}))) delete item;
}

// The Delete key is used up here even when nothing is removed; other keys keep the list's own
// handling.
bool TWordEditDlg::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == listView1_ && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        ListView1KeyDown(Qt::Key_Delete);
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- TWordEditDlg1 ----

TWordEditDlg1::TWordEditDlg1(QWidget* Parent) : TWordEditDlg(Parent) {
    // Only a choice by the user sends activated. Prepare can thus clear and refill the box without
    // ComboBox1Change storing the form's text under a wrong index.
    connect(comboBox1_, &QComboBox::activated, this, [this] { ComboBox1Change(); });
}

// The record is kept by pointer and written to later by StoreTitle. It must be set before
// ShowTitle, which does nothing without it. When adding, the form starts empty instead of showing
// the first title's texts. With one title the box is filled but disabled; with none the index is
// -1, which ShowTitle and StoreTitle ignore.
void TWordEditDlg1::Prepare(TCustomDesc& Desc, bool AddMode) {
    desc_ = &Desc;
    wordEdit_->setText(ToQString(Desc.Word));
    if (AddMode) {
        SetAddMode();
    } else {
        SetEditMode();
        ShowTitle(0);
    }
    comboBox1_->clear();
    for (int i = 0; i < Desc.Titles.Count(); ++i) comboBox1_->addItem(ToQString(Desc.Titles.Strings(i)));
    comboBox1_->setCurrentIndex(Desc.Titles.Count() > 0 ? 0 : -1);
    comboBox1_->setEnabled(Desc.Titles.Count() > 1);
    currentIndex_ = comboBox1_->currentIndex();
}

// Descriptions and Links run in parallel, one entry per title, so checking the index against
// Descriptions serves both. The description replaces the old text, but the links are appended, so
// the list must be empty on entry.
void TWordEditDlg1::ShowTitle(int Index) {
    if (desc_ == nullptr || Index < 0 || Index >= desc_->Descriptions.Count()) return;
    memo1_->setPlainText(ToQString(desc_->Descriptions.Strings(Index)));
    SetLinks(desc_->Links.Strings(Index));
}

void TWordEditDlg1::StoreTitle(int Index) {
    if (desc_ == nullptr || Index < 0 || Index >= desc_->Descriptions.Count()) return;
    desc_->Descriptions.SetString(Index, FromQString(memo1_->toPlainText()));
    desc_->Links.SetString(Index, LinkCaptions());
    // Emptying the list prepares for the next ShowTitle, which would otherwise mix this title's
    // links with the next one's.
    listView1_->clear();
}

// The box already shows the new title here, so currentIndex_ is what remembers where the form's
// texts belong. Going from title 0 to title 2 stores the form under 0 and then loads 2.
void TWordEditDlg1::ComboBox1Change() {
    const int index = comboBox1_->currentIndex();
    if (index == currentIndex_) return;
    StoreTitle(currentIndex_);
    currentIndex_ = index;
    ShowTitle(currentIndex_);
}

// Only the title on show still has to be stored; the ones visited earlier were stored when the
// user left them. Those earlier writes remain in the record on Cancel too, where only the false
// result tells the caller.
void TWordEditDlg1::OKBtnClick() {
    StoreTitle(currentIndex_);
    accept();
}

// ---- TWordEditDlg2 ----

TWordEditDlg2::TWordEditDlg2(QWidget* Parent) : TWordEditDlg(Parent) {
    // One title only: the title box goes and the form is that much lower.
    const int removed = titleRow_->sizeHint().height();
    // Deleting the row deletes the label, the box and the line as its children, so their pointers
    // are cleared and their accessors answer nullptr in this class. The height had to be read
    // before this.
    delete titleRow_;
    titleRow_ = nullptr;
    dictionaryLabel_ = nullptr;
    comboBox1_ = nullptr;
    bevel1_ = nullptr;
    resize(width(), height() - removed);
}

// Sets only the word and the mode. When editing, the hook fills in the description and links
// afterwards.
void TWordEditDlg2::Prepare(const std::string& Word) {
    wordEdit_->setText(ToQString(Word));
    if (Word.empty()) SetAddMode();
    else SetEditMode();
}

// ---- the browse module's word dialogs ----

void InstallWordDialogs(TDictBrowseModule& Module, const std::string& QuestionsFolder, QWidget* Owner) {
    // The folder is copied into the lambda, so the caller's string may go away. Owner is kept as a
    // bare pointer, so the hooks must be cleared before it is destroyed, as TDictBrowseDlg does.
    Module.OnWordDialog = [QuestionsFolder, Owner](TCustomDesc& Desc, bool AddMode) {
        TWordEditDlg1 dialog(Owner);
        // The dialog is named in its program-wide variable while it lives.
        gWordEditDlg1 = &dialog;
        // Declared after the dialog, this is destroyed before it, so the variable never points to
        // a dialog already gone, also when an exception leaves the hook.
        platform::TScopeExit unnamed{[] { gWordEditDlg1 = nullptr; }};
        dialog.LoadQuestions(QuestionsFolder);
        dialog.Prepare(Desc, AddMode);
        return dialog.exec() == QDialog::Accepted;
    };
    Module.OnTitleWordDialog = [QuestionsFolder, Owner](std::string& Word, std::string& Description,
                                                        std::string& Links, bool EditMode) {
        TWordEditDlg2 dialog(Owner);
        gWordEditDlg2 = &dialog;
        platform::TScopeExit unnamed{[] { gWordEditDlg2 = nullptr; }};
        dialog.LoadQuestions(QuestionsFolder);
        dialog.Prepare(EditMode ? Word : std::string());
        if (EditMode) {
            dialog.Memo1()->setPlainText(ToQString(Description));
            dialog.SetLinks(Links);
        }
        // Cancel returns before anything is copied, so the caller's three strings keep their
        // values.
        if (dialog.exec() != QDialog::Accepted) return false;
        if (!EditMode) {
            // Only an added word is read back, since it cannot be changed when editing. " cpi "
            // becomes "CPI"; an entry of blanks gives an empty Word, still with a true result.
            Word = platform::Trim(platform::AnsiUpperCase(FromQString(dialog.WordEdit()->text())));
            dialog.WordEdit()->setText(ToQString(Word));
        }
        Description = FromQString(dialog.Memo1()->toPlainText());
        Links = dialog.GetLinks();
        return true;
    };
}

}  // namespace journal
