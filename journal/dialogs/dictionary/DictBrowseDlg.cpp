/*
 * Turns the user's choices in the title box, the search box, the viewer and the buttons into calls
 * on the browse module. The module reports back through OnWordChange, at which the page is
 * reloaded and the buttons are set again. The title list owns the record behind each line of the
 * title box, so the box's index finds the record handed to the module. The hooks and the grid's
 * data source tie the longer-lived module to this window and are undone in the destructor. The ini
 * file carries the chosen index from one window to the next.
 */
#include "journal/dialogs/dictionary/DictBrowseDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/dialogs/dictionary/WordEditDlg.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/DictRecords.h"
#include "journal/dictionary/TitleModule.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/QtText.h"

namespace journal {

namespace {

constexpr const char* kSection = "Dictionary";
constexpr const char* kIndexKey = "Index Active Title";
constexpr int kNameWidth = 102;

}  // namespace

TDictBrowseDlg::TDictBrowseDlg(TDictBrowseModule& Module, TTitleModule& Titles, std::string IniFile, QWidget* Parent)
    : QDialog(Parent), module_(Module), titles_(Titles), iniFile_(std::move(IniFile)) {
    setWindowTitle("Browse Dictionary");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Dictionary title:", this));
    titleCombo_ = new QComboBox(this);
    titleCombo_->setObjectName("TitleCombo");
    top->addWidget(titleCombo_, 1);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* search = new QGroupBox("Incremental Search", this);
    auto* searchLayout = new QVBoxLayout(search);
    searchEdit_ = new QLineEdit(search);
    searchEdit_->setObjectName("SearchEdit");
    searchEdit_->setToolTip("Enter search word");
    searchLayout->addWidget(searchEdit_);
    grid_ = new controls::TViewGridPanel(search);
    grid_->setObjectName("Grid");
    grid_->SetSections({{"Name", "Name", kNameWidth}});
    grid_->SetDataField("");
    grid_->SetDataSource(&module_.WordSource());
    searchLayout->addWidget(grid_, 1);
    middle->addWidget(search);
    morveViewer_ = new platform::ui::THTMLView(this);
    morveViewer_->setObjectName("MorveViewer");
    morveViewer_->SetLoadImages(false);
    morveViewer_->SetDefaultFontName("Times New Roman");
    morveViewer_->SetPreFontName("Courier New");
    morveViewer_->SetDefaultBackground(Qt::white);
    morveViewer_->viewport()->setCursor(Qt::IBeamCursor);
    morveViewer_->installEventFilter(this);
    middle->addWidget(morveViewer_, 1);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    addBtn_ = new QPushButton("&Add", this);
    editBtn_ = new QPushButton("&Edit", this);
    deleteBtn_ = new QPushButton("&Delete", this);
    closeBtn_ = new QPushButton("Close", this);
    addBtn_->setObjectName("AddBtn");
    editBtn_->setObjectName("EditBtn");
    deleteBtn_->setObjectName("DeleteBtn");
    closeBtn_->setObjectName("CloseBtn");
    closeBtn_->setDefault(true);
    for (QPushButton* b : {addBtn_, editBtn_, deleteBtn_}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(closeBtn_);
    layout->addLayout(buttons);
    resize(620, 420);

    // The activated signal comes only from the user's choice, so filling the box and setting its
    // index below do not call TitleComboChange. The constructor therefore leaves the title chosen
    // in the box without selecting it in the module.
    connect(titleCombo_, &QComboBox::activated, this, [this] { TitleComboChange(); });
    connect(searchEdit_, &QLineEdit::textEdited, this, [this] { SearchEditChange(); });
    connect(addBtn_, &QPushButton::clicked, this, [this] { EditingClick(0); });
    connect(editBtn_, &QPushButton::clicked, this, [this] { EditingClick(1); });
    connect(deleteBtn_, &QPushButton::clicked, this, [this] { EditingClick(2); });
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);
    morveViewer_->OnHotSpotClick = [this](const std::string& url) { MorveViewerHotSpotClick(url); };

    // The window's own word dialog, unless the caller gave one; the user's question page lies
    // beside the ini file.
    if (!module_.OnTitleWordDialog) {
        // Both word hooks are set here although only OnTitleWordDialog was tested, so a caller
        // with dialogs of its own must have set that one. The window is the dialogs' parent, which
        // is why ownDialogs_ makes the destructor clear the hooks.
        InstallWordDialogs(module_, platform::ExtractFilePath(iniFile_), this);
        ownDialogs_ = true;
    }

    // FormCreate: the titles, and the one chosen last time when it still exists.
    module_.OnWordChange = [this] { ShowPage(); };
    // The index left after FillTitles is the default when the ini file has no entry. A saved index
    // that no longer fits falls back to the first title: 7 with three titles becomes 0. With no
    // titles the box gets -1, meaning nothing chosen.
    int index = 0;
    titles_.FillTitles(titleList_, index);
    for (int i = 0; i < titleList_.Count(); ++i) titleCombo_->addItem(platform::ui::ToQString(titleList_.Strings(i)));
    platform::TIniFile ini(iniFile_);
    index = ini.ReadInteger(kSection, kIndexKey, index);
    if (index < 0 || index >= titleCombo_->count()) index = 0;
    titleCombo_->setCurrentIndex(titleCombo_->count() > 0 ? index : -1);
}

// The module outlives the window, so whatever points back here must go first: the page hook
// captures this window, and the word dialogs use it as their parent. Dialogs given by the caller
// stay in place. The list's objects are held as plain pointers and are deleted by hand with their
// real type.
TDictBrowseDlg::~TDictBrowseDlg() {
    module_.OnWordChange = nullptr;
    if (ownDialogs_) {
        module_.OnWordDialog = nullptr;
        module_.OnTitleWordDialog = nullptr;
    }
    grid_->SetDataSource(nullptr);
    for (int i = 0; i < titleList_.Count(); ++i) delete static_cast<TTitleInfo*>(titleList_.Objects(i));
}

// Box and list were filled in the same order, so one index serves both. The result is nullptr when
// nothing is chosen, and otherwise stays owned by the list.
const TTitleInfo* TDictBrowseDlg::SelectedTitle() const {
    const int index = titleCombo_->currentIndex();
    if (index < 0 || index >= titleList_.Count()) return nullptr;
    return static_cast<const TTitleInfo*>(titleList_.Objects(index));
}

// The module gets the title before the buttons are set, because UpdateWordButtons looks at the
// word table that belongs to the selected title.
void TDictBrowseDlg::TitleComboChange() {
    const TTitleInfo* info = SelectedTitle();
    if (info != nullptr) module_.SelectTitle(*info);
    addBtn_->setEnabled(info != nullptr && !info->BuiltIn);
    UpdateWordButtons();
    module_.WordChanged();
}

void TDictBrowseDlg::UpdateWordButtons() {
    const TTitleInfo* info = SelectedTitle();
    engine::TStrataTable& words = module_.AWTable();
    // The order of the tests matters: the table is asked whether it is empty only once it is known
    // to be active.
    const bool word = info != nullptr && !info->BuiltIn && words.Active() && !words.IsEmpty();
    editBtn_->setEnabled(word);
    deleteBtn_->setEnabled(word);
}

void TDictBrowseDlg::SearchEditChange() { module_.FindWord(platform::ui::FromQString(searchEdit_->text())); }

// Any Tag other than 0 and 1 deletes, so a new button needs its own branch before the last one.
// Without a chosen title nothing happens.
void TDictBrowseDlg::EditingClick(int Tag) {
    const TTitleInfo* info = SelectedTitle();
    if (info == nullptr) return;
    if (Tag == 0) module_.AddTitleWord(*info);
    else if (Tag == 1) module_.EditTitleWord(*info);
    else module_.DeleteTitleWord(*info);
}

void TDictBrowseDlg::ShowPage() {
    morveViewer_->LoadFromString(module_.Page());
    // A word added to an empty title, or the last one deleted, changes what Edit and Delete have.
    UpdateWordButtons();
}

void TDictBrowseDlg::MorveViewerHotSpotClick(const std::string& Url) {
    const TTitleInfo* info = SelectedTitle();
    if (info != nullptr) module_.ShowLinkedWord(Url, *info);
}

// Modifiers are not looked at, so plain C copies just as Ctrl+C does. False leaves the key to the
// normal handling.
bool TDictBrowseDlg::MorveViewerKeyDown(int Key) {
    if (Key != Qt::Key_C || !morveViewer_->hasFocus()) return false;
    morveViewer_->copy();
    return true;
}

// Returning true stops the key here, so the viewer does not handle a used C a second time. Other
// events go on to the base class.
bool TDictBrowseDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == morveViewer_ && event->type() == QEvent::KeyPress &&
        MorveViewerKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Accepting and rejecting both pass through done, so the index is saved whichever way the dialog
// ends. An empty box saves -1, which the constructor accepts as out of range.
void TDictBrowseDlg::done(int result) {
    platform::TIniFile ini(iniFile_);
    ini.WriteInteger(kSection, kIndexKey, titleCombo_->currentIndex());
    QDialog::done(result);
}

}  // namespace journal
