/*
 * Lists dictionary titles by kind and language and lets the user add, edit, export, import and
 * delete them. The grid and the memo hang on one data source over the title table of TTitleModule,
 * so RangeTitles changes what both show by narrowing that table. Prepare has to follow the
 * constructor: it fills the languages, decides whether the language panel is needed and sets the
 * first range. Adding and editing go through TTitleModule, while export, import and delete each
 * open a TDictImport3Module for that one command. Closing lifts the range, because the table is
 * used outside the dialog too.
 */
#include "journal/dialogs/dictionary/AuthorDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/dictionary/DictImport3Module.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/Folders.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/CodePage.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/NamedButton.h"
#include "platform/ui/QtText.h"

namespace journal {

namespace {

using platform::ui::FromQString;
using platform::ui::ToQString;

constexpr int kCustomKind = 1;
constexpr int kAuthorWidth = 99;
constexpr int kTitleWidth = 206;
constexpr int kTopPanelHeight = 46;
constexpr const char* kDeleteQuestion = "You are about to delete the dictionary title \"%s\". Continue?";

// Points to the edit form on the stack of EditMetaData while that runs, and is null otherwise.
TAuthorEditDlg* gAuthorEditDlg = nullptr;

// Frees one command's module also when the command fails.
struct TImportModuleScope {
    // Module is fully built before this body runs, so it is destroyed even when OpenTables throws.
    TImportModuleScope(const std::string& dictionaryFolder, const std::string& codesFolder) {
        Module.OpenTables(dictionaryFolder, codesFolder);
    }
    TDictImport3Module Module;
};

}  // namespace

TAuthorEditDlg* AuthorEditDlg() { return gAuthorEditDlg; }

// Only collects input: EditMetaData puts the texts in and takes them out again after OK. Author
// and title cannot be typed longer than kTitleFieldLength, while the remarks have no limit here.
TAuthorEditDlg::TAuthorEditDlg(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("Custom Dictionary - Meta Data");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    authorEdit_ = new QLineEdit(this);
    authorEdit_->setObjectName("AuthorEdit");
    authorEdit_->setMaxLength(static_cast<int>(kTitleFieldLength));
    titleEdit_ = new QLineEdit(this);
    titleEdit_->setObjectName("TitleEdit");
    titleEdit_->setMaxLength(static_cast<int>(kTitleFieldLength));
    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName("Memo1");
    form->addRow("Author:", authorEdit_);
    form->addRow("Title:", titleEdit_);
    form->addRow("Remarks:", memo1_);
    layout->addLayout(form, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OKBtn");
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    layout->addLayout(buttons);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    resize(372, 188);
}

// Titles has to outlive the dialog, whose destructor still works on the title table. The data
// source is made without a parent, so the destructor deletes it.
TAuthorDlg::TAuthorDlg(TTitleModule& Titles, std::string DictionaryFolder, std::string CodesFolder,
                       std::string IniFile, std::string DocumentsFolder, QWidget* Parent)
    : QDialog(Parent),
      titles_(Titles),
      dictionaryFolder_(std::move(DictionaryFolder)),
      codesFolder_(std::move(CodesFolder)),
      iniFile_(std::move(IniFile)),
      documentsFolder_(std::move(DocumentsFolder)),
      titleSource_(new platform::TDataSource(nullptr)) {
    setWindowTitle("Dictionary Titles");
    titleSource_->SetDataSet(&titles_.TitleTable());
    auto* layout = new QVBoxLayout(this);

    topPanel_ = new QWidget(this);
    topPanel_->setObjectName("TopPanel");
    topPanel_->setFixedHeight(kTopPanelHeight);
    auto* top = new QHBoxLayout(topPanel_);
    top->addWidget(new QLabel("Language:", topPanel_));
    languageCombo_ = new QComboBox(topPanel_);
    languageCombo_->setObjectName("LanguageCombo");
    top->addWidget(languageCombo_, 1);
    layout->addWidget(topPanel_);

    auto* body = new QHBoxLayout;
    auto* main = new QVBoxLayout;
    tabControl_ = new QTabBar(this);
    tabControl_->setObjectName("TabControl");
    tabControl_->addTab("Custom dictionaries");
    tabControl_->addTab("Third party dictionaries");
    main->addWidget(tabControl_);
    grid_ = new controls::TViewGridPanel(this);
    grid_->setObjectName("Grid");
    grid_->SetSections({{"Author", "Author", kAuthorWidth}, {"Title", "Title", kTitleWidth}});
    grid_->SetDataField("");
    grid_->Header()->setDefaultAlignment(Qt::AlignCenter);
    main->addWidget(grid_, 3);
    main->addWidget(new QLabel("About the title:", this));
    dbMemo1_ = new platform::ui::TDBMemo(this);
    dbMemo1_->setObjectName("DBMemo1");
    main->addWidget(dbMemo1_, 1);
    body->addLayout(main, 1);

    auto* buttons = new QVBoxLayout;
    auto button = [this, buttons](const char* caption, const char* name) {
        auto* b = platform::ui::NamedButton(this, caption, name);
        buttons->addWidget(b);
        return b;
    };
    addBtn_ = button("&Add", "AddBtn");
    editBtn_ = button("&Edit", "EditBtn");
    exportBtn_ = button("Ex&port", "ExportBtn");
    importBtn_ = button("&Import", "ImportBtn");
    deleteBtn_ = button("&Delete", "DeleteBtn");
    buttons->addStretch(1);
    okBtn_ = button("Close", "OKBtn");
    okBtn_->setDefault(true);
    // Agrees with the first tab; from Prepare on, TabControlChange decides which buttons show.
    importBtn_->setVisible(false);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    resize(470, 342);

    grid_->SetDataSource(titleSource_);
    dbMemo1_->Binding().SetDataSource(titleSource_);
    dbMemo1_->Binding().SetDataField("Readme");

    // activated comes only from a choice made by the user, so Prepare can fill the box and set its
    // index without ranging the table each time.
    connect(languageCombo_, &QComboBox::activated, this, [this] { LanguageComboChange(); });
    connect(tabControl_, &QTabBar::currentChanged, this, [this] { TabControlChange(); });
    connect(addBtn_, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(editBtn_, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(exportBtn_, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    connect(importBtn_, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
    connect(deleteBtn_, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);

    // The modal steps are held as functions, and the click methods see only their outcome. When
    // the file functions return false, fileName is left untouched.
    RunSaveDialog = [this](const std::string& start, std::string& fileName) {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({"web page (*.html)", "*.* (*)"});
        dialog.selectFile(ToQString(start));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        fileName = FromQString(dialog.selectedFiles().first());
        return true;
    };
    RunOpenDialog = [this](std::string& fileName) {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({"Dictionary / Webpage (*.html)", "All Files (*)"});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        fileName = FromQString(dialog.selectedFiles().first());
        return true;
    };
    RunEditForm = [](TAuthorEditDlg& form) { return form.exec(); };
}

TAuthorDlg::~TAuthorDlg() {
    // Also when the window goes without being closed, the rest of the program gets every title.
    try {
        // An exception leaving a destructor would end the program, so one raised by the table is
        // swallowed here.
        titles_.TitleTable().SetIndexName("");
        titles_.TitleTable().CancelRange();
    } catch (...) {
    }
    // The grid and the memo are child widgets and are destroyed only after this body, so they must
    // let go of the source before it is deleted.
    dbMemo1_->Binding().SetDataSource(nullptr);
    grid_->SetDataSource(nullptr);
    delete titleSource_;
}

void TAuthorDlg::Prepare() {
    platform::TStringList languages;
    int defaultIndex = -1;
    ListInstalledLanguages(iniFile_, languages, defaultIndex);
    defaultLanguage_ = titles_.DefaultLanguage();
    languageCombo_->clear();
    // Each entry carries its language's ID as item data, which findData below and SelectedLanguage
    // read back.
    for (int i = 0; i < languages.Count(); ++i)
        languageCombo_->addItem(ToQString(languages.Strings(i)), platform::IdFromObject(languages.Objects(i)));
    if (languages.Count() >= 2) {
        int index = languageCombo_->findData(defaultLanguage_);
        // When the default language is not in the list, the index reported by
        // ListInstalledLanguages is taken if it lies within the list, otherwise the first entry. A
        // defaultIndex still at -1 thus gives 0.
        if (index < 0) index = defaultIndex >= 0 && defaultIndex < languages.Count() ? defaultIndex : 0;
        languageCombo_->setCurrentIndex(index);
    } else if (!topPanel_->isHidden()) {
        // With fewer than two languages there is nothing to choose, so the panel goes and the
        // window loses its 46 pixels. A second Prepare finds the panel hidden and does not shorten
        // the window again.
        topPanel_->setVisible(false);
        resize(width(), height() - kTopPanelHeight);
    }
    tabControl_->setCurrentIndex(0);
    // Called outright because setCurrentIndex emits nothing when the first tab is already current,
    // and the table would then get no range.
    TabControlChange();
}

int TAuthorDlg::SelectedLanguage() const {
    // isHidden tells whether the panel itself was hidden. isVisible would not do, as it is also
    // false for each child of a dialog that is not yet on screen.
    if (topPanel_->isHidden() || languageCombo_->currentIndex() < 0) return defaultLanguage_;
    return languageCombo_->currentData().toInt();
}

// The kind follows from the order of the tabs: tab 0 is kind 1, the custom dictionaries, and tab 1
// is kind 2. A tab put in front would shift both.
int TAuthorDlg::Kind() const { return tabControl_->currentIndex() + 1; }

// Without the language panel the kind alone limits the table; with it, kind and language do. Both
// ends of the range are equal, so only exact matches remain: kind 1 and language 3 give {1, 3} to
// {1, 3}. The index is set before the range, because the values in the range belong to its fields
// in their order.
void TAuthorDlg::RangeTitles() {
    engine::TStrataTable& table = titles_.TitleTable();
    const platform::Variant kind(Kind());
    if (topPanel_->isHidden()) {
        table.SetIndexName("");
        table.SetRange({kind}, {kind});
    } else {
        const platform::Variant language(SelectedLanguage());
        table.SetIndexName("ndxKindIDLanguageID");
        table.SetRange({kind, language}, {kind, language});
    }
    table.First();
}

void TAuthorDlg::LanguageComboChange() { RangeTitles(); }

// Third party titles can be imported but not added, edited or exported. Delete is left alone here,
// as it serves both tabs.
void TAuthorDlg::TabControlChange() {
    const bool custom = Kind() == kCustomKind;
    addBtn_->setVisible(custom);
    editBtn_->setVisible(custom);
    exportBtn_->setVisible(custom);
    importBtn_->setVisible(!custom);
    RangeTitles();
}

// Close and Escape both end in done, so the range is lifted before exec returns to the caller.
void TAuthorDlg::done(int result) {
    engine::TStrataTable& table = titles_.TitleTable();
    table.SetIndexName("");
    table.CancelRange();
    QDialog::done(result);
}

// The commands that read the current record ask this first, since a kind or language without
// titles leaves no record to read.
bool TAuthorDlg::HasTitle() {
    engine::TStrataTable& table = titles_.TitleTable();
    return table.Active() && !table.IsEmpty();
}

void TAuthorDlg::Tell(const std::string& Text, bool IsError) {
    // Without a ShowMessage hook the text is dropped.
    if (UiHooks().ShowMessage) UiHooks().ShowMessage(Text, IsError);
}

// The three texts come in as the form's first values and are overwritten only on OK, so after a
// cancel the caller still holds what it passed.
bool TAuthorDlg::EditMetaData(std::string& Author, std::string& Title, std::string& Readme, int& /*LanguageID*/) {
    TAuthorEditDlg form(this);
    gAuthorEditDlg = &form;
    // Declared after form and therefore run before form is destroyed, also when RunEditForm
    // throws. The global pointer never outlives the form it points to.
    platform::TScopeExit reset{[] { gAuthorEditDlg = nullptr; }};
    form.AuthorEdit()->setText(ToQString(Author));
    form.TitleEdit()->setText(ToQString(Title));
    form.Memo1()->setPlainText(ToQString(Readme));
    if (RunEditForm(form) != QDialog::Accepted) return false;
    Author = FromQString(form.AuthorEdit()->text());
    Title = FromQString(form.TitleEdit()->text());
    Readme = FromQString(form.Memo1()->toPlainText());
    return true;
}

void TAuthorDlg::AddBtnClick() {
    std::string author, title, readme;
    int language = SelectedLanguage();
    if (!EditMetaData(author, title, readme, language)) return;
    // Author and title lose the blanks at their ends, while the remarks are passed on as typed.
    titles_.AddTitle(Kind(), language, platform::Trim(author), platform::Trim(title), readme);
}

void TAuthorDlg::EditBtnClick() {
    if (!HasTitle()) return;
    engine::TStrataTable& table = titles_.TitleTable();
    std::string author = table.FieldByName("Author")->AsString();
    std::string title = table.FieldByName("Title")->AsString();
    std::string readme = table.FieldByName("Readme")->AsString();
    // The record's own language goes back to EditTitle rather than the selected one. With the
    // language panel hidden the range covers the kind alone, so a listed title may be in another
    // language than the default.
    int language = table.FieldByName("LanguageID")->AsInteger();
    if (!EditMetaData(author, title, readme, language)) return;
    titles_.EditTitle(Kind(), language, platform::Trim(author), platform::Trim(title), readme);
}

void TAuthorDlg::ExportBtnClick() {
    if (!HasTitle()) return;
    engine::TStrataTable& table = titles_.TitleTable();
    const int titleID = table.FieldByName("TitleID")->AsInteger();
    const int languageID = table.FieldByName("LanguageID")->AsInteger();
    const std::string author = table.FieldByName("Author")->AsString();
    const std::string title = table.FieldByName("Title")->AsString();
    // An empty documents folder is replaced by the temporary folder. The delimiter is added here
    // because the proposed name is joined on directly below.
    const std::string folder =
        platform::IncludeTrailingPathDelimiter(documentsFolder_.empty() ? TGlobalFolder::GetTempDir() : documentsFolder_);
    std::string fileName;
    // The title proposes the file name; a separator in it would propose another folder.
    std::string proposal = title;
    // A title "Dreams/Myths" is proposed as "Dreams_Myths". The title handed to ExportTitle keeps
    // its separators.
    for (char& c : proposal)
        if (c == '/' || c == '\\') c = '_';
    if (!RunSaveDialog(folder + proposal, fileName) || fileName.empty()) return;
    // A name without an extension gets one, so "dreams" becomes "dreams.html"; "dreams.htm" stays
    // as it is.
    if (platform::ExtractFileExt(fileName).empty()) fileName += ".html";
    int count = 0;
    // The tables are opened only once the file name is settled, so a cancelled dialog opens
    // nothing. The scope lasts to the end of the method because the message is read from its
    // module.
    TImportModuleScope scope(dictionaryFolder_, codesFolder_);
    const bool done = scope.Module.ExportTitle(titleID, languageID, author, title, fileName, count);
    Tell(scope.Module.Message(), !done);
}

void TAuthorDlg::ImportBtnClick() {
    std::string fileName;
    if (!RunOpenDialog(fileName)) return;
    // Only an exchange file's extension is taken; anything else is passed over.
    if (platform::AnsiUpperCase(platform::ExtractFileExt(fileName)) != ".HTML") return;
    bool done = false;
    std::string message;
    {
        // The block destroys the import module before the title table is refreshed, so the outcome
        // and the message are copied out first.
        TImportModuleScope scope(dictionaryFolder_, codesFolder_);
        scope.Module.SetImported(true);
        done = scope.Module.ImportTitle(fileName);
        message = scope.Module.Message();
    }
    // The import went through another module, so the title table has to read its records again,
    // after a failure as well. RangeTitles then goes to the first title in the range, and the
    // message comes last, over a list already up to date.
    titles_.TitleTable().Refresh();
    RangeTitles();
    Tell(message, !done);
}

void TAuthorDlg::DeleteBtnClick() {
    if (!HasTitle()) return;
    engine::TStrataTable& table = titles_.TitleTable();
    // ID and title are taken from the current record before the question is asked, and the
    // deletion goes by the ID, not by where the table then stands.
    const int titleID = table.FieldByName("TitleID")->AsInteger();
    const std::string title = table.FieldByName("Title")->AsString();
    if (!AskYesNo(platform::Format(kDeleteQuestion, {title}))) return;
    bool done = false;
    std::string message;
    {
        // Works as in ImportBtnClick: the module is gone before the refresh, and the result and
        // message outlive it as copies.
        TImportModuleScope scope(dictionaryFolder_, codesFolder_);
        done = scope.Module.DeleteTitle(titleID);
        message = scope.Module.Message();
    }
    titles_.TitleTable().Refresh();
    RangeTitles();
    Tell(message, !done);
}

}  // namespace journal
