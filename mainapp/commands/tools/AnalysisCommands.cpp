/*
 * Registers the Scale menu's commands by name and carries them out against the main window. Each
 * handler checks its precondition first, then fetches its dialog through TOnDemand from a slot in
 * windows_, hands it the folders or wizards it needs and shows it through windows_. Wizards skip
 * the fetching step, because the window already owns them.
 */
#include "mainapp/commands/tools/AnalysisCommands.h"

#include "journal/analysis/GuestRegister.h"
#include "journal/dialogs/charts/ChartForm.h"
#include "journal/dialogs/hall/HallWizard.h"
#include "journal/dialogs/hall/InteractionDlg.h"
#include "journal/dialogs/hall/RebuildHallDlg.h"
#include "journal/dialogs/hall/ScalesDlg.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/OnDemand.h"
#include "mainapp/menus/MenuTable.h"

namespace mainapp {

void TAnalysisCommands::AddTo(TCommandTable& table) {
    // The lambdas ask for the wizards on each click, not at registration, because the pointers are
    // null until the state restore has run.
    table.Add("CharacterWizard1", [this] { Wizard(window_.Wizards().Character); });
    table.Add("EmotionWizard1", [this] { Wizard(window_.Wizards().Emotion); });
    table.Add("LocationWizard1", [this] { Wizard(window_.Wizards().Object); });
    table.Add("InteractionsWizard1", [this] { Wizard(window_.Wizards().Social); });
    // The menu entry's Tag becomes the overview kind, read once here. Each of these names must
    // exist in the menu table, since the result is dereferenced at once.
    for (const char* name : {"Character1", "Emotion1", "Location1"})
        table.Add(name, [this, kind = FindMenuEntry(name)->Tag] { ScalesDlgClick(kind); });
    table.Add("Interactions1", [this] { Interactions1Click(); });
    table.Add("Charts1", [this] { Charts1Click(); });
    table.Add("RebuildHallIndex1", [this] { RebuildHallIndex1Click(); });
}

void TAnalysisCommands::Wizard(journal::THallWizard* wizard) {
    if (wizard == nullptr || Guest()) return;
    wizard->SetMode(2);
    wizard->Reset();
    windows_.Show(*wizard);
}

// False also while no journal is open, so a caller that needs the journal has to test JournalOpen
// itself.
bool TAnalysisCommands::Guest() { return window_.HiddenExcluded(); }

void TAnalysisCommands::ScalesDlgClick(int kind) {
    // A kind such as 0 or 4 returns here, before a dialog is fetched.
    if (kind < 1 || kind > 3 || !window_.JournalOpen()) return;
    TOnDemand<journal::TScalesDlg> dialogWindow(windows_.ScalesDlg, window_.DialogParent());
    journal::TScalesDlg& dialog = *dialogWindow;
    journal::TLocalFolder& local = window_.LocalFolder();
    // The view is settled before OpenTables: a guest's dialog gets a list of names and no wizards,
    // any other user's gets three wizards.
    if (Guest()) {
        dialog.ShowGuestView(journal::NamesOfVisibleDreams(local.Journal(), local.Hall()));
    } else {
        const TCodingWizards wizards = window_.Wizards();
        dialog.SetWizards(wizards.Character, wizards.Emotion, wizards.Object);
    }
    dialog.OpenTables(local.Hall());
    dialog.ShowOverview(kind);
    windows_.Show(dialog);
}

void TAnalysisCommands::Interactions1Click() {
    if (!window_.JournalOpen()) return;
    TOnDemand<journal::TInteractionDlg> dialogWindow(windows_.InteractionDlg, window_.DialogParent());
    journal::TInteractionDlg& dialog = *dialogWindow;
    journal::TLocalFolder& local = window_.LocalFolder();
    if (Guest())
        dialog.ShowGuestView(journal::NamesOfVisibleDreams(local.Journal(), local.Hall()));
    else
        dialog.SetWizard(window_.Wizards().Social);
    dialog.OpenTables(local.Hall());
    windows_.Show(dialog);
}

void TAnalysisCommands::Charts1Click() {
    if (!window_.JournalOpen()) return;
    // A pending edit holds its record lock, and the chart's count locks the whole table.
    window_.SaveAll();
    TOnDemand<journal::TChartForm> formWindow(windows_.ChartForm, window_.DialogParent());
    journal::TChartForm& form = *formWindow;
    journal::TLocalFolder& local = window_.LocalFolder();
    // YearFilter requires an open journal, which the check at the top ensures.
    form.ShowCharts(local.MainIniFile(), local.Journal(), local.Hall(), window_.GlobalFolder().Codes(), window_.YearFilter(),
                    window_.HiddenExcluded());
    windows_.Show(form);
}

void TAnalysisCommands::RebuildHallIndex1Click() {
    if (!window_.JournalOpen()) return;
    TOnDemand<journal::TRebuildHallDlg> dialogWindow(windows_.RebuildHallDlg, window_.DialogParent());
    journal::TRebuildHallDlg& dialog = *dialogWindow;
    // The Hall folder is all this dialog is given; no wizard takes part.
    dialog.OpenTables(window_.LocalFolder().Hall());
    windows_.Show(dialog);
}

}  // namespace mainapp
