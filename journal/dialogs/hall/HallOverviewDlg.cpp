/*
 * Shows the register's names in a two-column grid, starts the wizards that add or change them, and
 * runs the rebuild behind a progress bar. In both list forms the rows go from the overview
 * object's name table through a data source into the grid, and the grid calls back into the form
 * to paint the Coding cells, whose text is looked up by NameID. An accepted wizard leads to a
 * refresh of that table. The source is attached only once the overview has its table, and hook and
 * source must leave the grid before the form's members are destroyed.
 */
#include "journal/dialogs/hall/HallOverviewDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallTypes.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

namespace {

constexpr int kTextInset = 2;  // the coding text starts this far right of and below the cell's corner

// Draws text clipped into the cell, its background filled, in the colours the grid chose for the row.
void DrawCodingText(QPainter* canvas, const QRect& rect, const std::string& text) {
    if (canvas == nullptr) return;
    // The canvas is the grid's own, so the clip set here must not outlast this cell; save and
    // restore keep it from cutting off whatever is painted next.
    canvas->save();
    canvas->setClipRect(rect);
    canvas->fillRect(rect, canvas->brush());  // the grid has set the colours of the row (current, selected)
    // Only the left and top edges move: a cell of 100 by 20 at the origin leaves text space of 98
    // by 18 starting at (2, 2), while the fill above still covers the margin.
    const QRect inner = rect.adjusted(kTextInset, kTextInset, 0, 0);
    canvas->drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQString(text));
    canvas->restore();
}

// The grid becomes a child of parent, which deletes it. The section name "Coding" is also what the
// draw hooks compare the field name with, so the two must change together.
controls::TViewGridPanel* MakeGrid(QWidget* parent, int nameWidth, int codingWidth) {
    auto* grid = new controls::TViewGridPanel(parent);
    grid->SetName("SmoothScroller1");
    grid->SetSections({{"Name", "Name", nameWidth}, {"Coding", "Coding", codingWidth}});
    return grid;
}

void ShowError(QWidget* parent, const std::exception& e) {
    platform::ui::MessageDlg(e.what(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, parent);
}

}  // namespace

// ---- one kind ----

TScalesDlg::TScalesDlg(QWidget* parent) : QDialog(parent), listSource_(std::make_unique<platform::TDataSource>(nullptr)) {
    setObjectName("ScalesDlg");
    grid_ = MakeGrid(this, 162, 228);
    newBtn_ = new QPushButton("&New...", this);
    editBtn_ = new QPushButton("Edit...", this);
    okBtn_ = new QPushButton("Close", this);
    okBtn_->setDefault(true);
    connect(newBtn_, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(editBtn_, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newBtn_);
    buttons->addWidget(editBtn_);
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    resize(440, 360);
    // The hook captures this and reads overview_, which is why the destructor has to take it off
    // again.
    grid_->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& rect, const std::string&, bool& handled) {
        DrawCell(field, rect, handled);
    };
}

// Members are destroyed right after this body, but the grid is a child widget and lives on until
// the QWidget base deletes it. Without these two lines it would still hold a hook into a dead
// overview_ and a pointer to the freed listSource_.
TScalesDlg::~TScalesDlg() {
    grid_->OnDrawCell = nullptr;
    grid_->SetDataSource(nullptr);
}

// The pointers are borrowed: the form does not delete the wizards, so they must live as long as
// New or Edit can run.
void TScalesDlg::SetWizards(TCharacterWizard* character, TEmotionWizard* emotion, TObjectWizard* object) {
    characterWizard_ = character;
    emotionWizard_ = emotion;
    objectWizard_ = object;
}

// The wizards are dropped as well as the buttons disabled, because NewClick and EditClick are
// public and a disabled button does not stop a direct call. A later SetWizards would put them
// back.
void TScalesDlg::ShowGuestView(std::set<std::int32_t> names) {
    overview_.ShowOnly(std::move(names));
    SetWizards(nullptr, nullptr, nullptr);
    newBtn_->setEnabled(false);
    editBtn_->setEnabled(false);
}

// The kind is chosen first, since the caption and the name table are then read from the overview;
// the grid gets its source last, when the table is in place.
void TScalesDlg::ShowOverview(int kind) {
    overview_.ShowOverview(kind);
    setWindowTitle(ToQString(overview_.Caption()));
    listSource_->SetDataSet(&overview_.NameTable());
    grid_->SetDataSource(listSource_.get());
}

void TScalesDlg::DrawCell(platform::TField* field, const QRect& rect, bool& handled) {
    if (field == nullptr || field->FieldName() != "Coding") return;
    // Set before the lookup, so that a failed read still leaves the cell to this form, which then
    // paints just the background.
    handled = true;
    std::string text;
    try {
        // The grid has made the painted row the data set's active one.
        text = overview_.CodingText(field->DataSet()->FieldByName("NameID")->AsInteger());
    } catch (const std::exception&) {
        // A row that cannot be read now is drawn empty; the next paint tries again.
    }
    DrawCodingText(grid_->GetCanvas(), rect, text);
}

void TScalesDlg::Refresh() { overview_.NameTable().Refresh(); }

// The kind shown picks the wizard, with locations served by the object wizard. An unknown kind or
// an unset wizard leaves the pointer null and nothing happens.
void TScalesDlg::NewClick() {
    THallWizard* wizard = nullptr;
    switch (overview_.Kind()) {
        case kHallCharacter: wizard = characterWizard_; break;
        case kHallEmotion: wizard = emotionWizard_; break;
        case kHallLocation: wizard = objectWizard_; break;
        default: break;
    }
    if (wizard == nullptr) return;
    // The same wizard object serves one entry after another, so what the last run left in it is
    // cleared before the new entry starts.
    wizard->Reset();
    wizard->StartNew("");
    if (wizard->exec() == QDialog::Accepted) Refresh();
}

// Loads the active row into the wizard of the current kind and runs it. The local wizard is set
// only when the load reports the name as found, so a name not found ends quietly without a dialog.
void TScalesDlg::EditClick() {
    auto& table = overview_.NameTable();
    // Eof and Bof together mean a table without rows; either one alone is merely a cursor at one
    // end, where a row can still be edited.
    if (!table.Active() || (table.Eof() && table.Bof())) return;
    const std::string name = table.FieldByName("Name")->AsString();
    THallWizard* wizard = nullptr;
    try {
        switch (overview_.Kind()) {
            case kHallCharacter:
                if (characterWizard_ != nullptr && characterWizard_->EditCharacter(name)) wizard = characterWizard_;
                break;
            case kHallEmotion:
                if (emotionWizard_ != nullptr && emotionWizard_->EditEmotion(name)) wizard = emotionWizard_;
                break;
            case kHallLocation:
                if (objectWizard_ != nullptr && objectWizard_->EditObject(name)) wizard = objectWizard_;
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        ShowError(this, e);
        return;
    }
    // Outside the try, which covers only the loading: errors raised by Next while the wizard runs
    // are reported by the wizard itself.
    if (wizard != nullptr && wizard->exec() == QDialog::Accepted) Refresh();
}

// ---- the interactions ----

TInteractionDlg::TInteractionDlg(QWidget* parent)
    : QDialog(parent), listSource_(std::make_unique<platform::TDataSource>(nullptr)) {
    setObjectName("InteractionDlg");
    setWindowTitle(TInteractionOverview::kCaption);
    auto* tabs = new QTabBar(this);
    tabs->addTab("All");
    grid_ = MakeGrid(this, 234, 230);
    newBtn_ = new QPushButton("&New...", this);
    editBtn_ = new QPushButton("Edit...", this);
    editBtn_->setEnabled(false);  // interactions are edited nowhere else either
    okBtn_ = new QPushButton("Close", this);
    okBtn_->setDefault(true);
    connect(newBtn_, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newBtn_);
    buttons->addWidget(editBtn_);
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    resize(520, 360);
    // Follows the same rules as TScalesDlg::DrawCell: other columns are left alone, and a coding
    // that cannot be read gives an empty cell.
    grid_->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& rect, const std::string&, bool& handled) {
        if (field == nullptr || field->FieldName() != "Coding") return;
        handled = true;
        std::string text;
        try {
            text = overview_.CodingText(field->DataSet()->FieldByName("NameID")->AsInteger());
        } catch (const std::exception&) {
        }
        DrawCodingText(grid_->GetCanvas(), rect, text);
    };
}

// Needed for the same reason as in TScalesDlg: the child grid outlives overview_ and listSource_.
TInteractionDlg::~TInteractionDlg() {
    grid_->OnDrawCell = nullptr;
    grid_->SetDataSource(nullptr);
}

// Clearing the wizard makes a direct NewClick do nothing too; SetWizard must not follow, or it
// would be active again.
void TInteractionDlg::ShowGuestView(std::set<std::int32_t> names) {
    overview_.ShowOnly(std::move(names));
    socialWizard_ = nullptr;
    newBtn_->setEnabled(false);
}

// There is no choice of kind here, so opening the tables also fills the list: the overview opens
// first, then its caption and name table are used.
void TInteractionDlg::OpenTables(const std::string& hallFolder) {
    overview_.OpenTables(hallFolder);
    setWindowTitle(ToQString(overview_.Caption()));
    listSource_->SetDataSet(&overview_.NameTable());
    grid_->SetDataSource(listSource_.get());
}

void TInteractionDlg::NewClick() {
    if (socialWizard_ == nullptr) return;
    socialWizard_->Reset();
    socialWizard_->StartNew("");
    if (socialWizard_->exec() == QDialog::Accepted) overview_.NameTable().Refresh();
}

// ---- the rebuild ----

TRebuildHallDlg::TRebuildHallDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("RebuildHallDlg");
    setWindowTitle(THallRebuild::kCaption);
    label_ = new QLabel("This is a function for early beta-testers needing to upgrade to the new and faster Hall dialogs.",
                        this);
    label_->setWordWrap(true);
    goBtn_ = new QPushButton("Go", this);
    closeBtn_ = new QPushButton("Close", this);
    closeBtn_->setDefault(true);
    progressBar_ = new QProgressBar(this);
    // The real range is known only when a run reports its count, in GoClick.
    progressBar_->setRange(0, 0);
    progressBar_->setValue(0);
    connect(goBtn_, &QPushButton::clicked, this, [this] { GoClick(); });
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(goBtn_);
    buttons->addWidget(closeBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(buttons);
    layout->addWidget(progressBar_);
    resize(380, 150);
}

// Runs the rebuild within the click. While running_ is set, a second Go returns at once and reject
// and done refuse to close the form; both the normal and the failing way out must clear it, or the
// form could no longer be closed.
void TRebuildHallDlg::GoClick() {
    if (running_) return;
    running_ = true;
    closeBtn_->setEnabled(false);
    goBtn_->setEnabled(false);
    try {
        const std::string caption = rebuild_.Run([this](int position, int count) {
            // The report for position 0 sets the scale: (0, 200) makes the range 0 to 200, and a
            // later (50, 200) puts the bar at a quarter.
            if (position == 0) progressBar_->setRange(0, count);
            progressBar_->setValue(position);
        });
        setWindowTitle(ToQString(caption));
    } catch (const std::exception& e) {
        // The form is made usable again before the message box, so it is back in its idle state
        // while the error is on screen.
        running_ = false;
        closeBtn_->setEnabled(true);
        goBtn_->setEnabled(true);
        ShowError(this, e);
        return;
    }
    running_ = false;
    closeBtn_->setEnabled(true);
    goBtn_->setEnabled(true);
}

void TRebuildHallDlg::reject() {
    // Go is also the cancel button: Escape and the close box start nothing and end nothing while
    // a rebuild runs.
    if (running_) return;
    QDialog::reject();
}

// The Close button goes through accept, which bypasses reject but ends here, so the check is
// needed in both places.
void TRebuildHallDlg::done(int result) {
    if (running_) return;
    QDialog::done(result);
}

}  // namespace journal
