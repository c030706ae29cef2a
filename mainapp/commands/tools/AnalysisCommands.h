#pragma once
// TAnalysisCommands: the main window's analysis tools (the Scale menu): the four coding wizards
// (shown in mode 2, never freed: the window keeps them for the run), the Hall scales overviews of
// characters, emotions and locations, the social interactions overview, the charts and the
// rebuild of the Hall register. The window comes through IAnalysisWindow; without the journal
// data module the overviews, the charts and the rebuild do nothing, and a wizard the state
// restore has not made does not show.
//
// A guest (the journal module leaves hidden entries out) sees nothing of a hidden dream: the
// charts count, date and span only the dreams the guest may see, the overviews list only the
// names those dreams are coded with (GuestRegister.h), without New or Edit, and the wizards,
// which list and change the whole register, do not show.

#include <cstdint>

#include "mainapp/commands/ToolWindows.h"

class QWidget;

namespace journal {
class TCharacterWizard;
class TEmotionWizard;
class TGlobalFolder;
class THallWizard;
class TLocalFolder;
class TObjectWizard;
class TSocialWizard;
}  // namespace journal

namespace mainapp {

class TCommandTable;

// The window's four coding wizards, made by the state restore; each null before it.
struct TCodingWizards {
    journal::TCharacterWizard* Character = nullptr;
    journal::TEmotionWizard* Emotion = nullptr;
    journal::TObjectWizard* Object = nullptr;
    journal::TSocialWizard* Social = nullptr;
};

// What the analysis tools need of the main window.
class IAnalysisWindow {
public:
    virtual ~IAnalysisWindow() = default;
    // True while the journal data module is open.
    virtual bool JournalOpen() = 0;
    // True while the journal leaves hidden entries out (a guest); false while it is not open.
    virtual bool HiddenExcluded() = 0;
    // Stores every pending edit of the journal.
    virtual void SaveAll() = 0;
    // The year the dream list is filtered to; 0 for all years. REQUIRES: the journal is open.
    virtual std::int32_t YearFilter() = 0;
    virtual TCodingWizards Wizards() = 0;
    virtual journal::TLocalFolder& LocalFolder() = 0;
    virtual journal::TGlobalFolder& GlobalFolder() = 0;
    virtual QWidget* DialogParent() = 0;
};

class TAnalysisCommands {
public:
    // windows shows the commands' windows and names them (it lives as long as the commands).
    TAnalysisCommands(IAnalysisWindow& window, TToolWindows& windows) : window_(window), windows_(windows) {}

    // Adds the commands of the Scale menu and the hidden rebuild of the Hall register.
    void AddTo(TCommandTable& table);

    // The wizard in mode 2, reset, shown; nothing without it.
    void Wizard(journal::THallWizard* wizard);
    // The Hall scales overview of kind 1 (characters), 2 (emotions) or 3 (locations); any other
    // kind does nothing.
    void ScalesDlgClick(int kind);
    void Interactions1Click();
    // The charts, after every pending edit is stored (the chart's count locks the whole table).
    void Charts1Click();
    void RebuildHallIndex1Click();

private:
    // True while a guest is logged in.
    bool Guest();

    IAnalysisWindow& window_;
    TToolWindows& windows_;
};

}  // namespace mainapp
