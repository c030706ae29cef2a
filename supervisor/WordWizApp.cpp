/*
 * Runs a paged wizard that tests and then imports a text document of dreams. One page number,
 * page_, drives the explanation, the stacked controls and the navigation buttons through ShowPage.
 * The user's choices live in the widgets themselves and are read out only when a test run or an
 * import starts, while the reading and storing is left to steps_. Both runs go through
 * OpenDocument first, then ApplySettings, then the preview or ImportDreams. Prepare has to fill
 * the language list before Finish can be enabled, and busy_ holds off clicks and closing while
 * steps_ is working.
 */
#include "supervisor/WordWizApp.h"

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
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>

#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/HTMLView.h"
#include "platform/ui/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "supervisor/ExampleDlg.h"
#include "supervisor/PreviewForm.h"
#include "supervisor/ReadModule.h"
#include "supervisor/ReorderDlg.h"

namespace supervisor {

namespace {

// Indexed by page number, in the order in which the constructor adds pages to notebook1_; ShowPage
// uses one number for both. A new page needs its text here and its widget at the same position. If
// PageCount grows without a text, the last entry is a null pointer, which PageText must not turn
// into a string.
const std::array<const char*, TWordWizApp::PageCount> kPageTexts = {
    // Welcome
        "Welcome to the Word to Dravona wizard."
        "<P>"
        "This wizard can help you if you have many dreams stored in a Word or WordPerfect document. However, you may need to make some minor changes to the document. This will enable this Wizard to tell one dream from another and to recognize the various parts of a dream.",
    // Intro
        "You are advised to save a copy of the document to a flat text format (ascii) and then to open that copy."
        "<P>"
        "Because this Wizard currently only accepts a flat text file you will loose rich text formatting like bold and italic. If that's important to you should not use this wizard but use copy and paste instead."
        "<P>"
        "This Wizard will explain step by step how to transfer dreams from Word or WordPerfect to Dravona.If you want to see an example, you can push the <I>Example</I> button anytime.",
    // Dreams
        "To help the wizard separate one dream from another you are advised to insert the suggested text below just <B>before the start of each dream</B>.<P>If you know what you're doing you can also choose another piece of text, as long as it will uniquely separate one dream from another."
        "<H2>Advanced</H2>"
        "Tip: you can use linebreaks as part of a separator. Just enter ^p to represent a linebreak.<P>Working with linebreaks usually means that you will need to make very few adjustments to a document, but please take note that just because you may forget that linebreaks are there, the Wizard will always note them."
        "<P>"
        "To make working with linebreaks easier, the Wizard will automatically remove all spaces from lines that look like a linebreak though actually contain spaces. This means you do not have to worry about spaces interfering with the use of linebreaks as separators.",
    // Parts
        "This wizards expects a dream to consist of:<P><UL><LI>A date. This is the required part.<LI>A time.<LI>A title.<LI>The description of the dream.<LI>Notes about the dream</UL><P>To prepare a dream for importing into Dravona, the above parts need to be terminated by a separator character. In the text boxes below you can enter which terminator characters you want to use. Suggested is the ; character, but you can chose anything you want to, even tokens consisting of multiple characters. Just make sure that the text token is not used in the original text of the dream.<P>When for a specific dream a part of the dream is missing you still need to insert the chosen separator to indicate that the part is empty. For example, when the time and title are missing you would get: Some date;;;The description;Some notes.<P>When a specific part is systematically missing from your recorded dreams, uncheck it. The wizard will not try to find that part so you will have to do less editing.",
    // Date
        "One last issue: the date has to be one of the formats as listed below. You need to choose one format, then stick with it throughout the whole document.",
    // Intermezzo
        "Now that you made your choice of dream start indicators, terminator characters and date format, prepare your document for processing by this wizard. If you want you can close this program and continue later.<P>Make sure that when you restart this Wizard you reset the choices you made so the Wizard knows what it is expected to do.",
    // Test
        "The Wizard will do a test run first, to check if you coded the document correctly.<P>When you push the <I>Test</I> button the Wizard will ask you for the name and location of the flat text document containing your dreams.",
    // Language
        "Please select the language you wrote these dreams in.",
    // Chapters
        "If you made notes about your dreams, they will be stored in one of the analysis chapters listed below. Chose the one you like. If you don't have notes, skip to the following page.",
    // Import
        "The Wizard will now actually import the document into the Dravona database. Press the button just below. You will be asked for the document containing the dreams.",
};

constexpr const char* kNoDreamsText = "There seem to be no dreams in this document!";
constexpr const char* kFoundDreamsText =
    "The Wizard found %d dreams. Do you want to sample a few of them to check if the various parts of a dream are "
    "correctly recognised? (Recommended)";
constexpr const char* kTransferredText = "Congratulations, the dreams have been transferred!";
// The import leaves the word index alone: the user learns how the search comes to know the dreams.
constexpr const char* kRebuildIndexText = "Dravona's search finds them after \"Rebuild Search Index\" in its Options menu.";
constexpr const char* kSkippedText = "Due to date format problems %d dreams were skipped.";
constexpr const char* kNoNotesChapterText =
    "Please choose the analysis chapter for the notes, or uncheck Notes on the page of the parts of a dream.";

// The first entry is the default: the constructor selects it and SelectedDateFormat falls back to
// it. The chosen string itself is handed to steps_, so these are values as well as labels.
const std::array<const char*, 8> kDateFormats = {"mm-dd-yy", "mm-dd-yyyy", "mm/dd/yy", "mm/dd/yyyy",
                                                  "dd-mm-yy", "dd-mm-yyyy", "dd/mm/yy", "dd/mm/yyyy"};

// The Parts page's rows at creation: part, caption, checked, enabled, terminator.
struct TRowDefault {
    // Identifies the part wherever its row moves. It is also stored beside the name in partNames_,
    // which is how ApplyOrder finds the row again.
    std::uint8_t ID;
    // Used twice: as the check box's text and as the name listed in the reorder dialog.
    const char* Caption;
    bool Checked;
    // False locks the check box in its initial state. SwapRows moves this along with the part.
    bool Enabled;
    // Only the initial text of the edit. It is set for unchecked parts too, and shows once the
    // user ticks them.
    const char* Terminator;
};
// The sequence here is the initial order of the parts within a dream. In the terminators ^p stands
// for a line break, as the Dreams page explains, so ^p^p after the date means that one empty line
// follows it.
constexpr std::array<TRowDefault, 5> kRows = {{
    {dpDate, "Date", true, false, "^p^p"},  // the date is required
    {dpTime, "Time", false, true, "^p"},
    {dpTitle, "Title", true, true, "^p^p"},
    {dpDescription, "Description", true, true, "^p^p^p"},
    {dpNotes, "Notes", false, true, ","},
}};

// Item data slot holding a row's ID, which is not the same as its position in the list.
constexpr int kIdRole = Qt::UserRole + 1;

void Message(const std::string& text, platform::ui::TMsgDlgType type, QWidget* parent) {
    platform::ui::MessageDlg(text, type, platform::ui::mbOK, parent);
}

QListWidget* ChoiceList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// Replaces the rows, keeping each line's object as an ID under kIdRole. Selecting the first row
// gives a filled list a valid choice at once: with IDs 7 and 9, SelectedId returns 7 until the
// user picks another. An empty list stays without a selection, which SelectedId reports as -1.
void Fill(QListWidget& list, const platform::TStrings& lines) {
    list.clear();
    for (int i = 0; i < lines.Count(); ++i) {
        auto* item = new QListWidgetItem(platform::ui::ToQString(lines.Strings(i)), &list);
        item->setData(kIdRole, platform::IdFromObject(lines.Objects(i)));
    }
    if (list.count() > 0) list.setCurrentRow(0);
}

// The ID the selected row carries; -1 when no row is selected.
int SelectedId(const QListWidget& list) {
    // Qt can keep a current item that is no longer selected, for example after a Ctrl+click on it,
    // so both are tested.
    const QListWidgetItem* item = list.currentItem();
    return item != nullptr && item->isSelected() ? item->data(kIdRole).toInt() : -1;
}

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

// Steps is kept by reference and must outlive the dialog. The pages are built first, then the
// bottom buttons, then the connections, since each connect needs its widget to exist.
TWordWizApp::TWordWizApp(TWordWizSteps& Steps, QWidget* parent) : QDialog(parent), steps_(Steps) {
    setObjectName("WordWizApp");
    setWindowTitle("Word to Dravona");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Serves both as the folder of the example dialog and as the starting folder when a document
    // is opened. It is joined without adding a separator, so ProgramFolder has to end in one.
    ExamplesFolder = platform::ProgramFolder() + "Examples/";

    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    htmlViewer1_ = new platform::ui::THTMLView(mainPanel);
    htmlViewer1_->setObjectName("HTMLViewer1");
    SetUpWizardView(*htmlViewer1_);
    htmlViewer1_->setMinimumSize(520, 260);
    notebook1_ = new QStackedWidget(mainPanel);
    notebook1_->setObjectName("Notebook1");
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(htmlViewer1_, 1);
    mainLayout->addWidget(notebook1_);

    // Pages 0 and 1 only explain.
    notebook1_->addWidget(new QWidget(notebook1_));
    notebook1_->addWidget(new QWidget(notebook1_));

    // Page 2. From here on each addWidget takes the next page number, so moving one of these
    // blocks renumbers the pages against kPageTexts.
    auto* dreams = new QWidget(notebook1_);
    auto* label3 = new QLabel("Token for start of a dream:", dreams);
    dreamEdit_ = new QLineEdit(DefaultDreamToken, dreams);
    dreamEdit_->setObjectName("DreamEdit");
    label3->setBuddy(dreamEdit_);
    auto* dreamsLayout = new QHBoxLayout(dreams);
    dreamsLayout->addWidget(label3);
    dreamsLayout->addWidget(dreamEdit_, 1);
    notebook1_->addWidget(dreams);

    // Page 3. This call also creates orderChangeBtn_, which is connected further down, and fills
    // checkEdits_ and partNames_.
    notebook1_->addWidget(MakePartsPage());

    auto* date = new QWidget(notebook1_);
    dateFormatListBox_ = ChoiceList(date, "DateFormatListBox");
    for (const char* format : kDateFormats) dateFormatListBox_->addItem(format);
    dateFormatListBox_->setCurrentRow(0);
    dateFormatListBox_->setMaximumHeight(150);
    (new QVBoxLayout(date))->addWidget(dateFormatListBox_);
    notebook1_->addWidget(date);

    auto* intermezzo = new QWidget(notebook1_);
    auto* label1 = new QLabel("Now, code your text document according to the choices you made. Come back when you're finished.",
                              intermezzo);
    label1->setWordWrap(true);
    (new QVBoxLayout(intermezzo))->addWidget(label1);
    notebook1_->addWidget(intermezzo);

    auto* test = new QWidget(notebook1_);
    testRunBtn_ = Button(test, "&Test Run", "TestRunBtn");
    auto* testLayout = new QHBoxLayout(test);
    testLayout->addWidget(testRunBtn_);
    testLayout->addStretch(1);
    notebook1_->addWidget(test);

    auto* language = new QWidget(notebook1_);
    // Stays empty until Prepare fills it, and while it is empty Finish stays disabled.
    languagesListBox_ = ChoiceList(language, "LanguagesListBox");
    languagesListBox_->setMaximumHeight(150);
    (new QVBoxLayout(language))->addWidget(languagesListBox_);
    notebook1_->addWidget(language);

    auto* chapters = new QWidget(notebook1_);
    analysisListBox_ = ChoiceList(chapters, "AnalysisListBox");
    analysisListBox_->setMaximumHeight(150);
    (new QVBoxLayout(chapters))->addWidget(analysisListBox_);
    notebook1_->addWidget(chapters);

    auto* import = new QWidget(notebook1_);
    finishBtn_ = Button(import, "&Finish", "FinishBtn");
    progressBar1_ = new QProgressBar(import);
    progressBar1_->setObjectName("ProgressBar1");
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    errorLabel_ = new QLabel("Errors", import);
    errorLabel_->setObjectName("ErrorLabel");
    errorLabel_->setVisible(false);
    auto* importLayout = new QVBoxLayout(import);
    auto* finishRow = new QHBoxLayout;
    finishRow->addWidget(finishBtn_);
    finishRow->addWidget(progressBar1_, 1);
    importLayout->addLayout(finishRow);
    importLayout->addWidget(errorLabel_);
    notebook1_->addWidget(import);

    auto* bottomPanel = new QWidget(this);
    bottomPanel->setObjectName("BottomPanel");
    previousBtn_ = Button(bottomPanel, "<< &Previous", "PreviousBtn");
    previousBtn_->setEnabled(false);
    nextBtn_ = Button(bottomPanel, "&Next >>", "NextBtn");
    closeBtn_ = Button(bottomPanel, "Close", "CloseBtn");
    exampleBtn_ = Button(bottomPanel, "Example", "ExampleBtn");
    exampleBtn_->setVisible(false);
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

    // Every button does nothing while a test run or an import is going on.
    auto handler = [this](void (TWordWizApp::*click)()) {
        // busy_ is read when the click arrives, not when the signal is connected. The test sits in
        // this wrapper alone, so calling a click method directly skips it.
        return platform::ui::Guarded([this, click] {
            if (!busy_) (this->*click)();
        });
    };
    connect(previousBtn_, &QPushButton::clicked, this, handler(&TWordWizApp::PreviousBtnClick));
    connect(nextBtn_, &QPushButton::clicked, this, handler(&TWordWizApp::NextBtnClick));
    connect(closeBtn_, &QPushButton::clicked, this, handler(&TWordWizApp::CloseBtnClick));
    connect(exampleBtn_, &QPushButton::clicked, this, handler(&TWordWizApp::ExampleBtnClick));
    connect(orderChangeBtn_, &QPushButton::clicked, this, handler(&TWordWizApp::OrderChangeBtnClick));
    connect(testRunBtn_, &QPushButton::clicked, this, handler(&TWordWizApp::TestRunBtnClick));
    connect(finishBtn_, &QPushButton::clicked, this, handler(&TWordWizApp::FinishBtnClick));
    // Finish follows the language selection even when the page does not change. Fill triggers this
    // as well when it selects the first language.
    connect(languagesListBox_, &QListWidget::itemSelectionChanged, this, [this] { EnableFinish(); });

    // Has to come last: ShowPage touches the notebook, the view, the navigation buttons, the
    // language list and finishBtn_.
    ShowPage();
}

TWordWizApp::~TWordWizApp() = default;

// Fills two parallel lists from kRows: checkEdits_ holds the rows on screen and partNames_ the
// names that the reorder dialog works on. They start in the same order, and ApplyOrder brings them
// level again after a reorder.
QWidget* TWordWizApp::MakePartsPage() {
    auto* parts = new QWidget(notebook1_);
    auto* grid = new QGridLayout(parts);
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const TRowDefault& row = kRows[i];
        TCheckEdit checkEdit;
        checkEdit.ID = row.ID;
        checkEdit.CheckBox = new QCheckBox(row.Caption, parts);
        checkEdit.CheckBox->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        checkEdit.CheckBox->setChecked(row.Checked);
        checkEdit.CheckBox->setEnabled(row.Enabled);
        checkEdit.Edit = new QLineEdit(row.Terminator, parts);
        checkEdit.Edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        // Set by hand because toggled is connected only further down, so the setChecked above does
        // not reach CheckBoxClick.
        checkEdit.Edit->setVisible(row.Checked);
        // The row keeps its place when its edit hides.
        QSizePolicy policy = checkEdit.Edit->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        checkEdit.Edit->setSizePolicy(policy);
        grid->addWidget(checkEdit.CheckBox, static_cast<int>(i), 0);
        grid->addWidget(checkEdit.Edit, static_cast<int>(i), 1);
        // Captures the position, not the part. That stays right after a reorder because SwapRows
        // exchanges the contents of two rows and leaves the widgets in place.
        const int rowIndex = static_cast<int>(i);
        connect(checkEdit.CheckBox, &QCheckBox::toggled, this, [this, rowIndex] { CheckBoxClick(rowIndex); });
        checkEdits_.push_back(checkEdit);
        partNames_.AddObject(row.Caption, platform::ObjectFromId(row.ID));
    }
    orderChangeBtn_ = Button(parts, "Change Order", "OrderChangeBtn");
    grid->addWidget(orderChangeBtn_, 0, 2);
    grid->setColumnStretch(1, 1);
    return parts;
}

// Shows the terminator edit only for a checked part. Hiding keeps its text, so ticking the box
// again brings the old terminator back. A row number outside the list raises std::out_of_range.
void TWordWizApp::CheckBoxClick(int Row) {
    const TCheckEdit& row = checkEdits_.at(static_cast<std::size_t>(Row));
    row.Edit->setVisible(row.CheckBox->isChecked());
}

// steps_ fills two temporary lists before any widget is touched, so if it throws, both list boxes
// keep their earlier contents. The wizard stays on the page it was on.
void TWordWizApp::Prepare(const std::string& JournalFolder, const std::string& CodesFolder) {
    platform::TStringList languages;
    platform::TStringList chapters;
    steps_.Prepare(JournalFolder, CodesFolder, languages, chapters);
    Fill(*languagesListBox_, languages);
    Fill(*analysisListBox_, chapters);
    ShowPage();
}

std::string TWordWizApp::PageText(int Page) {
    if (Page < 0 || Page >= PageCount) return {};
    return kPageTexts[static_cast<std::size_t>(Page)];
}

// Brings the window in line with page_, so every change of page_ is followed by a call to it. On
// page 0 Previous is disabled and Example hidden; on the last page Next is disabled.
void TWordWizApp::ShowPage() {
    notebook1_->setCurrentIndex(page_);
    htmlViewer1_->LoadFromString(PageText(page_));
    previousBtn_->setEnabled(page_ > 0);
    exampleBtn_->setVisible(page_ > 0);
    nextBtn_->setEnabled(page_ < PageCount - 1);
    EnableFinish();
}

void TWordWizApp::EnableFinish() {
    // Without a language there is nothing to store the dreams in.
    finishBtn_->setEnabled(SelectedId(*languagesListBox_) >= 0);
}

void TWordWizApp::PreviousBtnClick() {
    if (page_ > 0) --page_;
    ShowPage();
}

void TWordWizApp::NextBtnClick() {
    if (page_ < PageCount - 1) ++page_;
    ShowPage();
}

void TWordWizApp::CloseBtnClick() { done(QDialog::Accepted); }

// RunDialog, when set, takes the place of exec for the example, reorder and preview dialogs.
// Message boxes and the file dialog do not pass through here. The three callers ignore the result.
int TWordWizApp::ShowModal(QDialog& dialog) { return RunDialog ? RunDialog(dialog) : dialog.exec(); }

void TWordWizApp::ExampleBtnClick() {
    TExampleDlg example(this);
    example.ShowExample(ExamplesFolder);
    ShowModal(example);
}

// The dialog exchanges entries of partNames_ itself while it is open, so on return that list
// already has the new order and there is nothing to cancel. Only the rows on the page still have
// to follow, which ApplyOrder does.
void TWordWizApp::OrderChangeBtnClick() {
    TReorderDlg reorder(this);
    reorder.SetNames(partNames_);
    ShowModal(reorder);
    if (reorder.Changed()) ApplyOrder();
}

// Exchanges everything that belongs to the parts (ID, caption, checked and enabled state,
// terminator) between two rows whose widgets stay in their grid cells. Anything added to a row
// that belongs to its part has to be exchanged here too.
void TWordWizApp::SwapRows(int I, int J) {
    TCheckEdit& a = checkEdits_.at(static_cast<std::size_t>(I));
    TCheckEdit& b = checkEdits_.at(static_cast<std::size_t>(J));
    std::swap(a.ID, b.ID);
    const QString caption = a.CheckBox->text();
    a.CheckBox->setText(b.CheckBox->text());
    b.CheckBox->setText(caption);
    // Both states of the first row are saved before either is overwritten with those of the
    // second.
    const bool checked = a.CheckBox->isChecked();
    const bool enabled = a.CheckBox->isEnabled();
    // Without signals: the edits follow the states once both rows have them.
    {
        const QSignalBlocker blockA(a.CheckBox);
        const QSignalBlocker blockB(b.CheckBox);
        a.CheckBox->setChecked(b.CheckBox->isChecked());
        b.CheckBox->setChecked(checked);
    }
    // The lock moves with the part. If Date at row 0 changes places with Title at row 2, the box
    // at row 2 becomes the disabled one and row 0 can be toggled.
    a.CheckBox->setEnabled(b.CheckBox->isEnabled());
    b.CheckBox->setEnabled(enabled);
    const QString terminator = a.Edit->text();
    a.Edit->setText(b.Edit->text());
    b.Edit->setText(terminator);
    // Takes the place of the toggled signals blocked above; without these calls an edit could stay
    // visible beside an unchecked box.
    CheckBoxClick(I);
    CheckBoxClick(J);
}

// Works like a selection sort: for each position it finds the row with the wanted ID further down
// and swaps it in, leaving earlier rows alone. From Date, Time, Title to Title, Date, Time:
// position 0 swaps with 2, giving Title, Time, Date; position 1 swaps with 2, giving Title, Date,
// Time. The last row then falls into place by itself. An ID found in no later row leaves the
// position as it is.
void TWordWizApp::ApplyOrder() {
    const int rows = static_cast<int>(checkEdits_.size());
    for (int i = 0; i < rows - 1 && i < partNames_.Count(); ++i) {
        const auto id = static_cast<std::uint8_t>(platform::IdFromObject(partNames_.Objects(i)));
        if (checkEdits_[static_cast<std::size_t>(i)].ID == id) continue;
        for (int j = i + 1; j < rows; ++j)
            if (checkEdits_[static_cast<std::size_t>(j)].ID == id) {
                SwapRows(i, j);
                break;
            }
    }
}

// Returns the rows in screen order, which is how the chosen order of the parts reaches steps_.
// Unchecked parts are included with their terminators, so the receiver has to look at the checked
// flag.
std::vector<TWizardRow> TWordWizApp::Rows() const {
    std::vector<TWizardRow> rows;
    for (const TCheckEdit& row : checkEdits_)
        rows.push_back({row.ID, row.CheckBox->isChecked(), platform::ui::FromQString(row.Edit->text())});
    return rows;
}

// Goes by the current row, selected or not, and uses the first format when there is none.
std::string TWordWizApp::SelectedDateFormat() const {
    const QListWidgetItem* item = dateFormatListBox_->currentItem();
    return item != nullptr ? platform::ui::FromQString(item->text()) : std::string(kDateFormats[0]);
}

// Reads the widgets anew on each call. The test run and the import both call it after OpenDocument
// has succeeded and before any dream is previewed or imported, so changes made between two runs
// count.
void TWordWizApp::ApplySettings() { steps_.ApplySettings(Rows(), SelectedDateFormat()); }

void TWordWizApp::RunBusy(const std::function<void()>& work) {
    // The destructor clears the flag even when work throws; otherwise the buttons would stay dead
    // and the window could not be closed. Calls must not be nested, because the inner one would
    // clear the flag while the outer work is still running.
    struct TBusy {
        bool& flag;
        explicit TBusy(bool& f) : flag(f) { flag = true; }
        ~TBusy() { flag = false; }
    } busy(busy_);
    work();
}

// True only when steps_ has opened the document and found at least one dream. TPreviewForm
// requires that, so both callers stop on false. A cancelled choice, or a failure that steps_
// reports by returning false, ends without a message from here.
bool TWordWizApp::OpenDocument() {
    std::string fileName;
    // When set, this replaces the file dialog; an empty name from it counts as cancelled.
    if (ChooseDocument) {
        fileName = ChooseDocument();
    } else {
        QFileDialog dialog(this, "Open", platform::ui::ToQString(ExamplesFolder),
                           "Text Files (*.txt);;All Files (*)");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            fileName = platform::ui::FromQString(dialog.selectedFiles().constFirst());
    }
    if (fileName.empty()) return false;
    const std::string token = platform::ui::FromQString(dreamEdit_->text());
    // Without a start token there is nothing to tell dreams apart by, so this is refused before
    // steps_ touches the file.
    if (token.empty()) {
        Message(TReadModule::NoStartTokenMessage, platform::ui::TMsgDlgType::mtError, this);
        return false;
    }
    bool opened = false;
    // Busy only while the document is read. The flag is down again before the message about an
    // empty document appears.
    RunBusy([&] { opened = steps_.OpenDocument(fileName, token); });
    if (!opened) return false;
    if (steps_.DreamCount() == 0) {
        Message(kNoDreamsText, platform::ui::TMsgDlgType::mtError, this);
        return false;
    }
    return true;
}

// Opens the document, reports how many dreams were found and previews them only on Yes. The
// settings are applied after that answer and before the form is built, because its constructor
// already parses the first dream.
void TWordWizApp::TestRunBtnClick() {
    if (!OpenDocument()) return;
    const int answer = platform::ui::MessageDlg(platform::Format(kFoundDreamsText, {steps_.DreamCount()}),
                                                platform::ui::TMsgDlgType::mtConfirmation,
                                                platform::ui::mbYes | platform::ui::mbNo, this);
    if (answer != platform::ui::mrYes) return;
    ApplySettings();
    // A local object, so its destructor releases the reader's events when this method ends, also
    // when an exception ends it.
    TPreviewForm preview(steps_.Reader(),
                         [this](std::uint8_t partID, const std::string& text) { return steps_.PartToHTML(partID, text); },
                         this);
    ShowModal(preview);
}

void TWordWizApp::FinishBtnClick() {
    // Repeats the condition of EnableFinish, so that a call which does not come from the button
    // cannot start an import with language -1. This and the chapter check come before
    // OpenDocument, which spares the user choosing a file in vain.
    if (SelectedId(*languagesListBox_) < 0) return;
    // Notes need a chapter to go into; without one nothing is imported.
    for (const TCheckEdit& row : checkEdits_)
        if (row.ID == dpNotes && row.CheckBox->isChecked() && SelectedId(*analysisListBox_) < 0) {
            Message(kNoNotesChapterText, platform::ui::TMsgDlgType::mtError, this);
            return;
        }
    // The document is asked for and opened again here, even after a test run; nothing is carried
    // over from that.
    if (!OpenDocument()) return;
    ImportDreams();
}

// REQUIRES that OpenDocument has just returned true. Applies the settings, has steps_ store the
// dreams while the bar follows, then reports success and the number skipped.
void TWordWizApp::ImportDreams() {
    ApplySettings();
    errorLabel_->setVisible(false);
    const int languageID = SelectedId(*languagesListBox_);
    // May be -1 when Notes is unchecked and no chapter is selected; it is passed on as it is.
    const int notesChapterID = SelectedId(*analysisListBox_);
    // The maximum is kept at 1 or more because Qt shows a range of 0 to 0 as an endless busy bar.
    // With 40 dreams the range is 0 to 40, so a callback with 10 puts the bar at a quarter.
    progressBar1_->setRange(0, std::max(1, steps_.DreamCount()));
    progressBar1_->setValue(0);
    int skipped = 0;
    try {
        RunBusy([&] {
            skipped = steps_.ImportDreams(languageID, notesChapterID, [this](int done) {
                // The import runs on this thread, so the bar would not be redrawn without the
                // processEvents call below. Events other than user input are still handled there,
                // and busy_ turns away any that would close the window in the middle of the
                // import.
                progressBar1_->setValue(done);
                // Repaint only: no click may reach the wizard while it imports.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
        });
    } catch (...) {
        // Only the bar needs resetting before the error goes on: RunBusy has already cleared busy_
        // while unwinding, and the error label was hidden at the start.
        progressBar1_->setValue(0);
        throw;
    }
    progressBar1_->setValue(0);
    Message(std::string(kTransferredText) + "\r\n\r\n" + kRebuildIndexText, platform::ui::TMsgDlgType::mtInformation,
            this);
    // The label is set after the message box is closed and stays on the page until the next import
    // hides it.
    if (skipped > 0) {
        errorLabel_->setText(platform::ui::ToQString(platform::Format(kSkippedText, {skipped})));
        errorLabel_->setVisible(true);
    }
}

void TWordWizApp::reject() {
    // Escape and the close box: refused while a test run or an import is going on.
    if (busy_) return;
    // Reports Accepted just as the Close button does, so the result does not tell the caller how
    // the wizard was left.
    done(QDialog::Accepted);
}

// Ignoring the event keeps the window open while work is going on. Otherwise the base class
// handles it by calling reject for a visible dialog, so the close box also ends in Accepted.
void TWordWizApp::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace supervisor
