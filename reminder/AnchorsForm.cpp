/*
 * Lets the user edit the questions and tasks in a tabbed dialog that works on its own copies.
 * LoadLists fills two list widgets from the anchors, the New, Edit and Delete buttons change only
 * those widgets, and Questions and Tasks read the result back. A question item holds the stored
 * form, text, ";" and answer, which is split only for painting and editing. Nothing here writes to
 * the anchors or their file, so it is up to the caller to take the lists over.
 */
#include "reminder/AnchorsForm.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"
#include "platform/ui/QtText.h"

namespace reminder {
namespace {

using platform::ui::FromQString;
using platform::ui::ToQString;

// Paints a question in two lines (the question, then the likely answer) or a task in one, with
// the list's colours, a selected item in the selection colours.
class TAnchorDelegate : public QStyledItemDelegate {
public:
    TAnchorDelegate(bool questions, const int& lineHeight, QObject* parent)
        : QStyledItemDelegate(parent), questions_(questions), lineHeight_(lineHeight) {}

    // Leaves half a line free above and below the text: a question needs 2 + 1 line heights, a
    // task 1 + 1. With a line height of 14 that is 42 and 28 pixels.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), (questions_ ? 3 : 2) * lineHeight_);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // The base class is not called, so the background has to be filled here, for selected and
        // plain items alike.
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        std::string text = FromQString(index.data().toString());
        const int top = option.rect.top() + lineHeight_ / 2;
        if (questions_) {
            std::string answer;
            // Shortens only the local copy; the item keeps its whole line.
            SplitAnswer(text, answer);
            painter->drawText(QRect(option.rect.left(), top, option.rect.width(), lineHeight_),
                              Qt::AlignLeft | Qt::AlignTop, ToQString(text));
            // The answer starts one line below the question: with a line height of 14 the question
            // is at 7 and the answer at 21, ending at 35 of the 42 pixels from sizeHint.
            painter->drawText(QRect(option.rect.left(), option.rect.top() + lineHeight_ + lineHeight_ / 2,
                                    option.rect.width(), lineHeight_),
                              Qt::AlignLeft | Qt::AlignTop, ToQString(std::string(kLikelyAnswerText) + answer));
        } else {
            painter->drawText(QRect(option.rect.left(), top, option.rect.width(), lineHeight_),
                              Qt::AlignLeft | Qt::AlignTop, ToQString(text));
        }
    }

private:
    bool questions_;
    // A reference, not a copy: the delegate reads the form's current value at each paint, so the
    // form's member must exist as long as the delegate is used.
    const int& lineHeight_;
};

// The returned row has no parent yet; the caller must add it to a layout, which then owns it. The
// buttons end the dialog with the Accepted or Rejected result that RunValueDialog tests for the
// value dialogs.
QHBoxLayout* OkCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setToolTip("Save settings and close window");
    box->button(QDialogButtonBox::Cancel)->setToolTip("Cancel modifications and close window");
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(box);
    return row;
}

// Collects the texts in row order, so the order on screen is the order handed back.
TLines Items(const QListWidget* list) {
    TLines lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(FromQString(list->item(i)->text()));
    return lines;
}

}  // namespace

TAnchorsForm::TAnchorsForm(QWidget* parent) : THiddenForm(parent, Qt::Dialog) {
    setObjectName("AnchorsForm");
    setWindowTitle("Tessaly - Anchor Settings");
    resize(402, 258);

    PageControl1 = new QTabWidget(this);
    auto* used = new QWidget;
    QuestionsRadio = new QRadioButton("Use Questions only", used);
    TasksRadio = new QRadioButton("Use Tasks only", used);
    BothRadio = new QRadioButton("Questions and Tasks", used);
    // The three buttons share one parent, so Qt keeps at most one checked; checking one here means
    // there is a choice from the start.
    QuestionsRadio->setChecked(true);
    auto* usedLayout = new QVBoxLayout(used);
    usedLayout->addWidget(QuestionsRadio);
    usedLayout->addWidget(TasksRadio);
    usedLayout->addWidget(BothRadio);
    usedLayout->addStretch();
    PageControl1->addTab(used, "Used Anchors");

    ListBox1 = new QListWidget;
    QFont listFont("Arial");
    listFont.setPixelSize(12);
    ListBox1->setFont(listFont);
    ListBox2 = new QListWidget;
    lineHeight_ = QFontMetrics(listFont).boundingRect("XXX").height();
    ListBox1->setItemDelegate(new TAnchorDelegate(true, lineHeight_, ListBox1));
    ListBox2->setItemDelegate(new TAnchorDelegate(false, lineHeight_, ListBox2));
    // The order of the tabs is fixed by the handlers below, which take page 1 for the questions
    // and page 2 for the tasks. A tab inserted before these needs those numbers changed too.
    PageControl1->addTab(ListBox1, "Questions");
    PageControl1->addTab(ListBox2, "Tasks");

    NewBtn = new QPushButton("&New", this);
    EditBtn = new QPushButton("&Edit", this);
    DeleteBtn = new QPushButton("&Delete", this);
    auto* column = new QVBoxLayout;
    column->addWidget(NewBtn);
    column->addWidget(EditBtn);
    column->addWidget(DeleteBtn);
    column->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    top->addLayout(column);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(OkCancel(this));

    // The value dialogs are run through this function object, so another can replace it, such as
    // one that fills in the fields and returns true without waiting for the user.
    RunValueDialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this]() { PageControl1Change(); });
    connect(NewBtn, &QPushButton::clicked, this, [this]() { NewBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this]() { EditBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this]() { DeleteBtnClick(); });
    // The signal was connected after the tabs were added, so it has not yet run the handler. This
    // call disables the buttons for page 0, which shows first.
    PageControl1Change();
}

// Clearing first lets a second call replace the items instead of doubling them. Selecting row 0
// gives Edit and Delete something to work on at once; an empty list stays without a current row.
void TAnchorsForm::LoadLists(const TAnchors& anchors) {
    ListBox1->clear();
    ListBox2->clear();
    for (const auto& q : anchors.Questions()) ListBox1->addItem(ToQString(q));
    for (const auto& t : anchors.Tasks()) ListBox2->addItem(ToQString(t));
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
    if (ListBox2->count() > 0) ListBox2->setCurrentRow(0);
}

TLines TAnchorsForm::Questions() const { return Items(ListBox1); }
TLines TAnchorsForm::Tasks() const { return Items(ListBox2); }

// The index must be that of an existing row, since item() gives null outside the list;
// EditBtnClick checks this beforehand.
void TAnchorsForm::GetQuestion(int index, std::string& text, std::string& answer) const {
    text = FromQString(ListBox1->item(index)->text());
    SplitAnswer(text, answer);
}

// Page 0 holds only the radio buttons, so there is nothing on it to add, edit or delete.
void TAnchorsForm::PageControl1Change() {
    const bool lists = PageControl1->currentIndex() != 0;
    NewBtn->setEnabled(lists);
    EditBtn->setEnabled(lists);
    DeleteBtn->setEnabled(lists);
}

void TAnchorsForm::NewBtnClick() {
    const int page = PageControl1->currentIndex();
    if (page == 1) {
        TQuestionValuesDlg dialog(this);
        dialog.SetHideTaskbarButton(true);
        if (RunValueDialog(dialog))
            ListBox1->addItem(dialog.Edit1->text() + (dialog.RadioButton1->isChecked() ? ";Yes" : ";No"));
    } else if (page == 2) {
        TTaskValuesDlg dialog(this);
        dialog.SetHideTaskbarButton(true);
        if (RunValueDialog(dialog)) ListBox2->addItem(dialog.Edit1->text());
    }
}

void TAnchorsForm::EditBtnClick() {
    const int page = PageControl1->currentIndex();
    if (page == 1) {
        const int row = ListBox1->currentRow();
        // With no current row currentRow() is -1, and item(-1) would be null.
        if (row < 0) return;
        std::string text, answer;
        GetQuestion(row, text, answer);
        TQuestionValuesDlg dialog(this);
        dialog.SetHideTaskbarButton(true);
        dialog.Edit1->setText(ToQString(text));
        // The dialog starts on Yes, so only "no", in any case, needs a change. Checking
        // RadioButton2 unchecks RadioButton1, the one the new text is built from.
        if (platform::AnsiLowerCase(answer) == "no") dialog.RadioButton2->setChecked(true);
        if (RunValueDialog(dialog))
            ListBox1->item(row)->setText(dialog.Edit1->text() + (dialog.RadioButton1->isChecked() ? ";Yes" : ";No"));
    } else if (page == 2) {
        const int row = ListBox2->currentRow();
        if (row < 0) return;
        TTaskValuesDlg dialog(this);
        dialog.SetHideTaskbarButton(true);
        dialog.Edit1->setText(ListBox2->item(row)->text());
        if (RunValueDialog(dialog)) ListBox2->item(row)->setText(dialog.Edit1->text());
    }
}

void TAnchorsForm::DeleteBtnClick() {
    QListWidget* list = PageControl1->currentIndex() == 1 ? ListBox1 : PageControl1->currentIndex() == 2 ? ListBox2 : nullptr;
    if (list == nullptr || list->currentRow() < 0) return;
    // takeItem only detaches the item and hands it over, so it must be deleted here.
    delete list->takeItem(list->currentRow());
}

TQuestionValuesDlg::TQuestionValuesDlg(QWidget* parent) : THiddenForm(parent, Qt::Dialog) {
    setObjectName("QuestionValuesDlg");
    setWindowTitle("Tessaly - Question");
    resize(426, 160);
    Edit1 = new QLineEdit(this);
    RadioButton1 = new QRadioButton("Yes", this);
    RadioButton2 = new QRadioButton("No", this);
    // Without a preset neither button would be checked, and the form, which looks at RadioButton1
    // alone, would store ";No".
    RadioButton1->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Question for the anchor:", this));
    layout->addWidget(Edit1);
    layout->addWidget(new QLabel("The right or likely answer to this question while being in the physical word:", this));
    auto* answers = new QHBoxLayout;
    answers->addWidget(RadioButton1);
    answers->addWidget(RadioButton2);
    answers->addStretch();
    layout->addLayout(answers);
    layout->addLayout(OkCancel(this));
    Edit1->setFocus();
}

// Has no answer to choose: the form stores the text as the whole line, and a ";" in a task has no
// special meaning, since tasks are never passed to SplitAnswer here.
TTaskValuesDlg::TTaskValuesDlg(QWidget* parent) : THiddenForm(parent, Qt::Dialog) {
    setObjectName("TaskValuesDlg");
    setWindowTitle("Tessaly - Task");
    resize(426, 160);
    Edit1 = new QLineEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Task, reflection or meditation:", this));
    layout->addWidget(Edit1);
    layout->addStretch();
    layout->addLayout(OkCancel(this));
    Edit1->setFocus();
}

}  // namespace reminder
