/*
 * Shows the register's names of one kind and runs the matching wizard to add or change one.
 * ShowOverview selects the kind and connects the name table to the grid through listSource_;
 * NewClick and EditClick later read the kind back from overview_ to choose among the three
 * wizards. An accepted wizard run refreshes the name table, while a cancelled one leaves the list
 * alone. Coding cells are painted from overview_ by way of DrawCell.
 */
#include "journal/dialogs/hall/ScalesDlg.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallTypes.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dialogs/hall/OverviewParts.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

TScalesDlg::TScalesDlg(QWidget* parent) : QDialog(parent), listSource_(std::make_unique<platform::TDataSource>(nullptr)) {
    setObjectName("ScalesDlg");
    grid_ = MakeOverviewGrid(this, 162, 228);
    const TOverviewButtons buttons = MakeOverviewButtons(*this);
    newBtn_ = buttons.New;
    editBtn_ = buttons.Edit;
    okBtn_ = buttons.Close;
    connect(newBtn_, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(editBtn_, &QPushButton::clicked, this, [this] { EditClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons.Row);
    resize(440, 360);
    grid_->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& rect, const std::string&, bool& handled) {
        DrawCell(field, rect, handled);
    };
}

// The grid is a child widget and outlives the members of this class during destruction. Its draw
// callback uses overview_ and its source is listSource_, so both are detached first.
TScalesDlg::~TScalesDlg() {
    grid_->OnDrawCell = nullptr;
    grid_->SetDataSource(nullptr);
}

void TScalesDlg::SetWizards(TCharacterWizard* character, TEmotionWizard* emotion, TObjectWizard* object) {
    characterWizard_ = character;
    emotionWizard_ = emotion;
    objectWizard_ = object;
}

void TScalesDlg::ShowGuestView(std::set<std::int32_t> names) {
    overview_.ShowOnly(std::move(names));
    // Disabling the buttons stops clicks, but NewClick and EditClick are public; with null wizards
    // they open nothing even when called directly.
    SetWizards(nullptr, nullptr, nullptr);
    newBtn_->setEnabled(false);
    editBtn_->setEnabled(false);
}

// The kind is set before the caption and the table are fetched, so both belong to the new kind.
// Calling this again with another kind reuses the same data source and grid.
void TScalesDlg::ShowOverview(int kind) {
    overview_.ShowOverview(kind);
    setWindowTitle(ToQString(overview_.Caption()));
    listSource_->SetDataSet(&overview_.NameTable());
    grid_->SetDataSource(listSource_.get());
}

void TScalesDlg::DrawCell(platform::TField* field, const QRect& rect, bool& handled) {
    DrawCodingCell(*grid_, field, rect, handled, [this](std::int32_t nameID) { return overview_.CodingText(nameID); });
}

void TScalesDlg::Refresh() { overview_.NameTable().Refresh(); }

// A kind outside the three cases, or one whose wizard was not set, leaves the pointer null and the
// click does nothing.
void TScalesDlg::NewClick() {
    THallWizard* wizard = nullptr;
    switch (overview_.Kind()) {
        case kHallCharacter: wizard = characterWizard_; break;
        case kHallEmotion: wizard = emotionWizard_; break;
        case kHallLocation: wizard = objectWizard_; break;
        default: break;
    }
    if (wizard == nullptr) return;
    // The wizard is shared between runs and keeps its state, so it is reset before it starts on an
    // empty name.
    wizard->Reset();
    wizard->StartNew("");
    if (wizard->exec() == QDialog::Accepted) Refresh();
}

void TScalesDlg::EditClick() {
    auto& table = overview_.NameTable();
    // Eof and Bof both true means an empty table. One of them alone can hold on a table with rows,
    // for example Eof after moving past the last row, and that does not block the edit.
    if (!table.Active() || (table.Eof() && table.Bof())) return;
    const std::string name = table.FieldByName("Name")->AsString();
    THallWizard* wizard = nullptr;
    // Loading the entry may throw, for example on a table error. The message is then shown and no
    // wizard opens.
    try {
        switch (overview_.Kind()) {
            case kHallCharacter:
                // The wizard is chosen only if it exists and its Edit call returns true; otherwise
                // the pointer stays null and exec is skipped below.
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
        platform::ui::MessageDlg(e.what(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
        return;
    }
    if (wizard != nullptr && wizard->exec() == QDialog::Accepted) Refresh();
}

}  // namespace journal
