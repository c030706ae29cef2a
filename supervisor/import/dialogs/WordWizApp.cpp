/*
 * Builds the import wizard's window and passes data both ways between its controls and wizard_,
 * which holds the choices and the page number. Control signals write a choice to the wizard;
 * ShowPage, ShowRows and ShowErrorLabel read its state back into the controls. Button clicks pass
 * through one wrapper that drops them while the wizard is busy. The constructor builds the pages
 * in the wizard's order, and Prepare must then fill the language and chapter lists. Test run and
 * finish both choose a file, hand it to the wizard and turn the result into a message.
 */
#include "supervisor/import/dialogs/WordWizApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/ui/NamedButton.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/QtText.h"
#include "supervisor/import/dialogs/ExampleDlg.h"
#include "supervisor/import/dialogs/PreviewForm.h"
#include "supervisor/import/dialogs/ReorderDlg.h"

namespace supervisor {

namespace {

using platform::ui::FromQString;
using platform::ui::ToQString;

// The open dialog's filter in Qt's spelling.
constexpr const char* kDocumentFilter = "Text Files (*.txt);;All Files (*)";

QListWidget* ChoiceList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMaximumHeight(150);
    return list;
}

// Clearing the list and selecting a row would both emit currentRowChanged, whose handlers write
// the row to the wizard. With signals blocked, filling the list cannot overwrite the choice it is
// meant to show.
void Fill(QListWidget& list, const std::vector<TChoiceItem>& items, int selected) {
    const QSignalBlocker block(&list);
    list.clear();
    for (const TChoiceItem& item : items) list.addItem(ToQString(item.Text));
    list.setCurrentRow(selected);
}

// Adds the next page to the notebook, so the order of calls fixes the page numbers. The control
// may come without a parent, since it is given the page as its parent here; a null control makes
// an empty page. The stretch behind the control keeps it at the left.
QWidget* Page(QStackedWidget* notebook, QWidget* control) {
    auto* page = new QWidget(notebook);
    auto* layout = new QHBoxLayout(page);
    if (control != nullptr) {
        control->setParent(page);
        layout->addWidget(control);
    }
    layout->addStretch(1);
    notebook->addWidget(page);
    return page;
}

void Message(const std::string& text, platform::ui::TMsgDlgType type, QWidget* parent) {
    platform::ui::MessageDlg(text, type, platform::ui::mbOK, parent);
}

}  // namespace

// Controls get their first values from the wizard before the signals are connected, so building
// the window does not write those values back. Pages must be added in the order of the names at
// the end: the notebook's index is used as the wizard's page number.
TWordWizApp::TWordWizApp(QWidget* parent) : QDialog(parent) {
    setObjectName("WordWizApp");
    setWindowTitle(TWordWizard::Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ExamplesFolder = TWordWizard::ExamplesFolder();

    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    htmlViewer1_ = new platform::ui::THTMLView(mainPanel);
    htmlViewer1_->setObjectName("HTMLViewer1");
    SetUpWizardView(*htmlViewer1_);
    htmlViewer1_->setMinimumSize(560, 280);
    notebook1_ = new QStackedWidget(mainPanel);
    notebook1_->setObjectName("Notebook1");
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(htmlViewer1_, 1);
    mainLayout->addWidget(notebook1_);

    // Welcome and Intro only explain.
    Page(notebook1_, nullptr);
    Page(notebook1_, nullptr);

    auto* dreams = new QWidget;
    auto* label3 = new QLabel("Token for start of a dream:", dreams);
    dreamEdit_ = new QLineEdit(ToQString(wizard_.DreamToken()), dreams);
    dreamEdit_->setObjectName("DreamEdit");
    dreamEdit_->setMinimumWidth(200);
    label3->setBuddy(dreamEdit_);
    auto* dreamsLayout = new QHBoxLayout(dreams);
    dreamsLayout->setContentsMargins(0, 0, 0, 0);
    dreamsLayout->addWidget(label3);
    dreamsLayout->addWidget(dreamEdit_);
    Page(notebook1_, dreams);

    // Added directly and not through Page, because the grid makes up a whole page of its own. The
    // call also creates orderChangeBtn_, which the connections below need.
    notebook1_->addWidget(MakePartsPage());

    dateFormatListBox_ = ChoiceList(nullptr, "DateFormatListBox");
    for (const std::string& format : TWordWizard::DateFormats()) dateFormatListBox_->addItem(ToQString(format));
    dateFormatListBox_->setCurrentRow(wizard_.DateFormatIndex());
    Page(notebook1_, dateFormatListBox_);

    auto* label1 = new QLabel(
        "Now, code your text document according to the choices you made. Come back when you're finished.");
    label1->setWordWrap(true);
    Page(notebook1_, label1);

    testRunBtn_ = platform::ui::NamedButton(nullptr, "&Test Run", "TestRunBtn");
    Page(notebook1_, testRunBtn_);

    languagesListBox_ = ChoiceList(nullptr, "LanguagesListBox");
    Page(notebook1_, languagesListBox_);
    analysisListBox_ = ChoiceList(nullptr, "AnalysisListBox");
    Page(notebook1_, analysisListBox_);

    auto* import = new QWidget;
    finishBtn_ = platform::ui::NamedButton(import, "&Finish", "FinishBtn");
    progressBar1_ = new QProgressBar(import);
    progressBar1_->setObjectName("ProgressBar1");
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    errorLabel_ = new QLabel("Errors");
    errorLabel_->setObjectName("ErrorLabel");
    // Titles are the document's text, never markup; the list can be copied.
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    errorLabel_->setWordWrap(true);
    errorArea_ = new QScrollArea(import);
    errorArea_->setWidget(errorLabel_);
    errorLabel_->setVisible(false);
    errorArea_->setWidgetResizable(true);
    errorArea_->setFrameShape(QFrame::NoFrame);
    errorArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorArea_->setVisible(false);
    auto* importLayout = new QGridLayout(import);
    importLayout->setContentsMargins(0, 0, 0, 0);
    importLayout->addWidget(finishBtn_, 0, 0);
    importLayout->addWidget(progressBar1_, 0, 1);
    importLayout->addWidget(errorArea_, 1, 0, 1, 2);
    importLayout->setRowStretch(1, 1);
    importLayout->setColumnStretch(1, 1);
    // The page's width goes to the import's controls: the list of skipped dreams needs it.
    auto* importPage = static_cast<QBoxLayout*>(Page(notebook1_, import)->layout());
    // Item 0 of the page's layout is the import control and item 1 the stretch that Page adds, so
    // this moves the spare width from the stretch to the control. The cast holds because Page
    // makes a QHBoxLayout.
    importPage->setStretch(0, 1);
    importPage->setStretch(1, 0);

    auto* bottomPanel = new QWidget(this);
    bottomPanel->setObjectName("BottomPanel");
    previousBtn_ = platform::ui::NamedButton(bottomPanel, "<< &Previous", "PreviousBtn");
    nextBtn_ = platform::ui::NamedButton(bottomPanel, "&Next >>", "NextBtn");
    closeBtn_ = platform::ui::NamedButton(bottomPanel, "Close", "CloseBtn");
    exampleBtn_ = platform::ui::NamedButton(bottomPanel, "Example", "ExampleBtn");
    auto* bottomLayout = new QHBoxLayout(bottomPanel);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(exampleBtn_);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(previousBtn_);
    bottomLayout->addWidget(nextBtn_);
    bottomLayout->addWidget(closeBtn_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainPanel, 1);
    layout->addWidget(bottomPanel);

    // A command does nothing while the dreams are being imported.
    auto command = [this](void (TWordWizApp::*click)()) {
        // Busy is asked at each click and not when the button is connected, so one wrapper serves
        // before, during and after an import.
        return platform::ui::Guarded([this, click] {
            if (!wizard_.Busy()) (this->*click)();
        });
    };
    connect(previousBtn_, &QPushButton::clicked, this, command(&TWordWizApp::PreviousBtnClick));
    connect(nextBtn_, &QPushButton::clicked, this, command(&TWordWizApp::NextBtnClick));
    connect(closeBtn_, &QPushButton::clicked, this, command(&TWordWizApp::CloseBtnClick));
    connect(exampleBtn_, &QPushButton::clicked, this, command(&TWordWizApp::ExampleBtnClick));
    connect(orderChangeBtn_, &QPushButton::clicked, this, command(&TWordWizApp::OrderChangeBtnClick));
    connect(testRunBtn_, &QPushButton::clicked, this, command(&TWordWizApp::TestRunBtnClick));
    connect(finishBtn_, &QPushButton::clicked, this, command(&TWordWizApp::FinishBtnClick));
    // textChanged also reports text set by the program, so the wizard's token follows the edit
    // however it is changed.
    connect(dreamEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { wizard_.SetDreamToken(FromQString(text)); });
    connect(dateFormatListBox_, &QListWidget::currentRowChanged, this,
            [this](int row) { wizard_.SetDateFormatIndex(row); });
    // The language can decide which buttons are enabled, so they are refreshed at once. The page
    // number stays the same, so ShowPage leaves the explanation and its scroll position alone.
    connect(languagesListBox_, &QListWidget::currentRowChanged, this, [this](int row) {
        wizard_.SetLanguageIndex(row);
        ShowPage();
    });
    connect(analysisListBox_, &QListWidget::currentRowChanged, this,
            [this](int row) { wizard_.SetChapterIndex(row); });

    wizard_.OnProgress = [this](int position, int maximum) {
        // A range of 0 to 0 would turn Qt's progress bar into an endless busy indicator. With a
        // maximum of 0 the range becomes 0 to 1 and the bar stays a plain one.
        progressBar1_->setRange(0, std::max(1, maximum));
        progressBar1_->setValue(position);
        // Repaint only: no click may reach the wizard while it imports.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The pages by the names the wizard gives them.
    const char* const pageNames[TWordWizard::PageCount] = {"Welcome", "Intro", "Dreams",   "Parts",    "Date",
                                                          "Intermezzo", "Test", "Language", "Chapters", "Import"};
    // Needs one notebook page for each wizard page: widget(i) gives null past the last page, so a
    // new wizard page needs its Page call and its name here together.
    for (int i = 0; i < TWordWizard::PageCount; ++i) notebook1_->widget(i)->setObjectName(pageNames[i]);
    ShowPage();
}

// The callback draws on child widgets through this. It is dropped before the members and the
// children are destroyed, so nothing during the teardown can reach them through the wizard.
TWordWizApp::~TWordWizApp() { wizard_.OnProgress = nullptr; }

// Makes RowCount rows, each with a check box and an edit, and stores them in checkEdits_ so that
// index i is the wizard's row i. ShowRows runs after the loop because it reads all of them.
QWidget* TWordWizApp::MakePartsPage() {
    auto* parts = new QWidget(notebook1_);
    auto* grid = new QGridLayout(parts);
    for (int i = 0; i < TWordWizard::RowCount; ++i) {
        TCheckEdit row;
        row.CheckBox = new QCheckBox(parts);
        row.CheckBox->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        row.Edit = new QLineEdit(parts);
        row.Edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        // The rows keep their places when an edit hides.
        QSizePolicy policy = row.Edit->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row.Edit->setSizePolicy(policy);
        grid->addWidget(row.CheckBox, i, 0);
        grid->addWidget(row.Edit, i, 1);
        // clicked and textEdited report the user's actions alone, not setChecked or setText.
        // ShowRows can therefore write to the controls without calling back into the wizard. A
        // click shows all rows again, since the wizard holds the caption, the state and whether
        // the terminator is visible.
        connect(row.CheckBox, &QCheckBox::clicked, this, [this, i](bool checked) {
            wizard_.SetRowChecked(i, checked);
            ShowRows();
        });
        connect(row.Edit, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { wizard_.SetRowTerminator(i, FromQString(text)); });
        checkEdits_.push_back(row);
    }
    orderChangeBtn_ = platform::ui::NamedButton(parts, "Change Order", "OrderChangeBtn");
    grid->addWidget(orderChangeBtn_, 0, 2);
    grid->setColumnStretch(1, 1);
    ShowRows();
    return parts;
}

void TWordWizApp::ShowRows() {
    for (int i = 0; i < TWordWizard::RowCount; ++i) {
        const TPartRow& part = wizard_.Row(i);
        const TCheckEdit& row = checkEdits_[static_cast<std::size_t>(i)];
        row.CheckBox->setText(ToQString(part.Caption));
        row.CheckBox->setChecked(part.Checked);
        row.CheckBox->setEnabled(part.Enabled);
        row.Edit->setText(ToQString(part.Terminator));
        row.Edit->setVisible(part.TerminatorVisible());
    }
}

void TWordWizApp::ShowErrorLabel() {
    // Without errors the label goes back to its starting text, so an earlier import's list does
    // not stay behind in the hidden label.
    errorLabel_->setText(wizard_.ErrorLabelVisible() ? ToQString(wizard_.ErrorLabel()) : QStringLiteral("Errors"));
    errorLabel_->setVisible(wizard_.ErrorLabelVisible());
    errorArea_->setVisible(wizard_.ErrorLabelVisible());
}

// The wizard comes first, since the lists and their selected rows are read from it. If it raises,
// the lists stay as they were. ShowPage follows because the button states may depend on what was
// prepared.
void TWordWizApp::Prepare(const std::string& JournalFolder, const std::string& CodesFolder) {
    wizard_.Prepare(JournalFolder, CodesFolder);
    Fill(*languagesListBox_, wizard_.Languages(), wizard_.LanguageIndex());
    Fill(*analysisListBox_, wizard_.AnalysisChapters(), wizard_.ChapterIndex());
    ShowPage();
}

void TWordWizApp::ShowPage() {
    const int page = wizard_.Page();
    // The text is loaded when the page changes, or when the viewer is still empty. The second test
    // serves the first call: a stacked widget already stands on page 0 after its first page was
    // added, so the index alone would show no difference. The buttons are refreshed on every call.
    if (notebook1_->currentIndex() != page || htmlViewer1_->document()->isEmpty()) {
        notebook1_->setCurrentIndex(page);
        htmlViewer1_->LoadFromString(TWordWizard::PageText(page));
    }
    previousBtn_->setEnabled(wizard_.CanGoPrevious());
    nextBtn_->setEnabled(wizard_.CanGoNext());
    exampleBtn_->setVisible(wizard_.ExampleVisible());
    finishBtn_->setEnabled(wizard_.CanFinish());
}

void TWordWizApp::PreviousBtnClick() {
    wizard_.PreviousPage();
    ShowPage();
}

void TWordWizApp::NextBtnClick() {
    wizard_.NextPage();
    ShowPage();
}

void TWordWizApp::CloseBtnClick() { done(QDialog::Accepted); }

// A set RunDialog takes the place of exec, so a test can work on the dialog without a modal loop.
// The result goes back to the caller, but the handlers here ignore it.
int TWordWizApp::ShowModal(QDialog& dialog) { return RunDialog ? RunDialog(dialog) : dialog.exec(); }

void TWordWizApp::ExampleBtnClick() {
    TExampleDlg example(this);
    example.ShowExample(ExamplesFolder);
    ShowModal(example);
}

void TWordWizApp::OrderChangeBtnClick() {
    TReorderDlg reorder(this);
    reorder.SetNames(wizard_);
    ShowModal(reorder);
    // The exchanges reached the wizard while the dialog was open, so Changed decides here and not
    // how the dialog was closed: leaving it with Escape does not undo a move. ApplyOrder comes
    // before ShowRows, which shows the wizard's rows.
    if (reorder.Changed()) {
        wizard_.ApplyOrder();
        ShowRows();
    }
}

std::string TWordWizApp::ChooseFile() {
    if (ChooseDocument) return ChooseDocument();
    QFileDialog dialog(this, "Open", ToQString(ExamplesFolder), kDocumentFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return FromQString(dialog.selectedFiles().constFirst());
}

// Sorts the outcomes for both commands: Refused and NoDreams show their message and give false,
// Ignored gives false without a word, and the others give true and leave the message to the
// caller.
bool TWordWizApp::Accepted(const TWizardResult& Result) {
    if (Result.Outcome == TWizardOutcome::Refused || Result.Outcome == TWizardOutcome::NoDreams) {
        Message(Result.Message, platform::ui::TMsgDlgType::mtError, this);
        return false;
    }
    return Result.Outcome != TWizardOutcome::Ignored;
}

// Each step can end the command: no file chosen, a result that is not DreamsFound, or an answer
// other than Yes. The settings are applied before the preview is made, because TPreviewForm
// requires it and asks for its first page in its constructor.
void TWordWizApp::TestRunBtnClick() {
    const std::string fileName = ChooseFile();
    if (fileName.empty()) return;
    const TWizardResult result = wizard_.TestRun(fileName);
    if (!Accepted(result) || result.Outcome != TWizardOutcome::DreamsFound) return;
    const int answer = platform::ui::MessageDlg(result.Message, platform::ui::TMsgDlgType::mtConfirmation,
                                                platform::ui::mbYes | platform::ui::mbNo, this);
    if (answer != platform::ui::mrYes) return;
    wizard_.ApplySettings();
    TPreviewForm preview(wizard_, this);
    ShowModal(preview);
}

void TWordWizApp::FinishBtnClick() {
    // Tested here too, since the method is public and can be called without the button, whose
    // enabled state dates from the last ShowPage.
    if (!wizard_.CanFinish()) return;
    const std::string fileName = ChooseFile();
    if (fileName.empty()) return;
    TWizardResult result;
    try {
        result = wizard_.Finish(fileName);
    } catch (...) {
        // An import that raises may already have noted errors, so the label is brought up to date
        // before the exception goes on to the caller. The normal path does the same before its
        // message.
        ShowErrorLabel();
        throw;
    }
    ShowErrorLabel();
    if (!Accepted(result)) return;
    Message(result.Message, platform::ui::TMsgDlgType::mtInformation, this);
}

void TWordWizApp::reject() {
    // Escape and the close box: refused while the dreams are being imported.
    if (wizard_.Busy()) return;
    // Escape ends with the same result as the Close button, so the caller sees one way of closing.
    done(QDialog::Accepted);
}

void TWordWizApp::closeEvent(QCloseEvent* event) {
    // An ignored close event keeps the window open. Otherwise QDialog's own handler calls reject
    // for a visible dialog, which ends it with Accepted.
    if (wizard_.Busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace supervisor
