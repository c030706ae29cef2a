/*
 * Connects the list of interactions to its grid, its buttons and the social wizard. OpenTables
 * opens the overview and passes its name table to the grid through listSource_; when a Coding cell
 * is painted, the draw callback asks overview_ for the text of that row's NameID. New runs the
 * wizard on an empty name, and an accepted run refreshes the same table, so the grid shows the new
 * row.
 */
#include "journal/dialogs/hall/InteractionDlg.h"

#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataTable.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dialogs/hall/OverviewParts.h"
#include "platform/db/DataSource.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::ToQString;

TInteractionDlg::TInteractionDlg(QWidget* parent)
    : QDialog(parent), listSource_(std::make_unique<platform::TDataSource>(nullptr)) {
    setObjectName("InteractionDlg");
    setWindowTitle(TInteractionOverview::kCaption);
    auto* tabs = new QTabBar(this);
    tabs->addTab("All");
    grid_ = MakeOverviewGrid(this, 234, 230);
    const TOverviewButtons buttons = MakeOverviewButtons(*this);
    newBtn_ = buttons.New;
    editBtn_ = buttons.Edit;
    okBtn_ = buttons.Close;
    editBtn_->setEnabled(false);  // interactions are edited nowhere else either
    connect(newBtn_, &QPushButton::clicked, this, [this] { NewClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(grid_);
    layout->addLayout(buttons.Row);
    resize(520, 360);
    grid_->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& rect, const std::string&, bool& handled) {
        DrawCodingCell(*grid_, field, rect, handled, [this](std::int32_t nameID) { return overview_.CodingText(nameID); });
    };
}

// Qt deletes the child grid only after this class's members are gone, so the callback and the data
// source are detached while overview_ and listSource_ still exist.
TInteractionDlg::~TInteractionDlg() {
    grid_->OnDrawCell = nullptr;
    grid_->SetDataSource(nullptr);
}

void TInteractionDlg::ShowGuestView(std::set<std::int32_t> names) {
    overview_.ShowOnly(std::move(names));
    // Without a wizard NewClick returns at once, even when it is called directly and not through
    // the disabled button.
    socialWizard_ = nullptr;
    newBtn_->setEnabled(false);
}

void TInteractionDlg::OpenTables(const std::string& hallFolder) {
    overview_.OpenTables(hallFolder);
    setWindowTitle(ToQString(overview_.Caption()));
    listSource_->SetDataSet(&overview_.NameTable());
    grid_->SetDataSource(listSource_.get());
}

void TInteractionDlg::NewClick() {
    if (socialWizard_ == nullptr) return;
    // The wizard keeps its controls' state between runs, so it is reset before each new name.
    socialWizard_->Reset();
    socialWizard_->StartNew("");
    if (socialWizard_->exec() == QDialog::Accepted) overview_.NameTable().Refresh();
}

}  // namespace journal
