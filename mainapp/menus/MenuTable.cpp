/*
 * Holds the whole menu layout as plain data. TMainMenus walks the rows once, in order, and makes a
 * submenu, a separator or a command from each; a click hands the row's Name to the command
 * handler. Order matters twice: items appear on screen in the sequence they have here, and a
 * submenu's row must come before the rows naming it as Parent, because the parent is looked up
 * while building. MainMenu1 and the popup names occur only as Parent, so a new popup must also be
 * added to the list in the TMainMenus constructor.
 */
#include "mainapp/menus/MenuTable.h"

namespace mainapp {

namespace {

// The five letters are all plain true and only make the set flags of a row readable. Rows are
// filled by position, so the compiler cannot notice a letter in the wrong column: H in the Submenu
// slot would compile and produce a submenu. Hiding a submenu's item takes its children out of view
// as well, which is why Bold1 under Format1 needs no H. Recommit1 is hidden in its own right
// inside the hidden Tools1, so showing Tools1 alone would not bring it up.
constexpr bool H = true;   // hidden
// Independent of hidden, and used by three rows. ImportDravona101 is visible but greyed out, while
// Users1 and Backup1 carry both flags, so making them visible still leaves them unclickable until
// they are enabled too. Like the other state flags it counts only at creation: later changes made
// through the QAction or its wrapper do not flow back into this constant table, so a row tells how
// an item starts and not how it stands now.
constexpr bool D = true;   // disabled
// A row with S becomes a QMenu that is registered under its Name, so that later rows can hang
// below it: Edit1 first, then Format1 under Edit1, then Bold1 under Format1. For such a row
// Shortcut, Checkable and Checked are not read, while Tag, Hidden and Disabled apply to the item
// that opens the menu. Rows directly under MainMenu1 must carry S, since the bar has no QMenu to
// add a plain command to. AnalysisField1, DiaryField1, AddAnalysisField1 and AddDiaryField1 have
// no rows below them and start empty.
constexpr bool S = true;   // submenu
// Serves two neighbouring columns: the first C makes an item checkable, the second gives it its
// mark at creation. AdvancedMode1 has C, false and starts unticked; ConfirmSymbolDropping1 has C,
// C and starts ticked. A mark belongs only on a checkable item, so the second C should not stand
// without the first. The builder puts the items of Page1 in no action group, so ticking
// PageSymbol1 does not by itself clear the mark of PageDream1.
constexpr bool C = true;   // checkable / checked
// The menu builder does not read this flag: an item with N is connected to the command handler
// like the others, so adding N does not switch a command off; Disabled does that. It is also
// independent of the Action text. Password1 has N and still a text for the log, while
// CreatePicture1 and Bold1 have a null Action without N, so neither column can be derived from the
// other.
constexpr bool N = true;   // does nothing

// clang-format off
const std::vector<TMenuEntry> kMenus = {
    // Parent, Name, Caption, Shortcut, Submenu, Hidden, Disabled, Checkable, Checked, Tag, Action, DoesNothing
    {"MainMenu1", "File1", "&File", "", S, false, false, false, false, 0, nullptr, false},
    {"File1", "NewDream1", "&New Dream...", "Ctrl+N", false, false, false, false, false, 0, "Entering new dream", false},
    {"File1", "NewJournalEntry1", "New &Journal Entry...", "", false, false, false, false, false, 0, "Entering new diary entry", false},
    {"File1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"File1", "CreatePicture1", "&Create Picture...", "", false, false, false, false, false, 0, nullptr, false},
    {"File1", "InsertPicture1", "&Insert Picture...", "", false, false, false, false, false, 0, "Inserting picture", false},
    {"File1", "InsertSound1", "Insert &Sound...", "", false, false, false, false, false, 0, "Inserting sound", false},
    {"File1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"File1", "Users1", "&New User...", "", false, H, D, false, false, 0, nullptr, N},
    {"File1", "ImportDravona101", "&Import Dravona 1.0...", "", false, false, D, false, false, 0, nullptr, N},
    {"File1", "Backup1", "&Backup...", "", false, H, D, false, false, 0, nullptr, false},
    {"File1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"File1", "Export1", "&Quick Preview...", "F6", false, false, false, false, false, 0, "Launching preview window", false},
    {"File1", "Print1", "&Print", "Ctrl+P", false, false, false, false, false, 0, "Launching preview window", false},
    {"File1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"File1", "Exit1", "E&xit", "Ctrl+Q", false, false, false, false, false, 0, "Exit Dravona", false},

    {"MainMenu1", "Edit1", "&Edit", "", S, false, false, false, false, 0, nullptr, false},
    {"Edit1", "EditDream1", "&Edit Dream...", "Ctrl+E", false, false, false, false, false, 0, "Edit dream", false},
    {"Edit1", "EditJournalEntry1", "Edit &Journal Entry...", "", false, false, false, false, false, 0, "Edit diary entry", false},
    {"Edit1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Edit1", "SpellCheck1", "&Spell Check", "F7", false, H, false, false, false, 0, "Spell check", false},
    {"Edit1", "Format1", "&Format", "", S, H, false, false, false, 0, nullptr, false},
    {"Format1", "Normal1", "&Normal", "", false, false, false, false, false, 1, nullptr, false},
    {"Format1", "Bold1", "&Bold", "Ctrl+B", false, false, false, false, false, 2, nullptr, false},
    {"Format1", "Italic1", "&Italic", "Ctrl+I", false, false, false, false, false, 3, nullptr, false},
    {"Format1", "Underline1", "&Underline", "Ctrl+U", false, false, false, false, false, 4, nullptr, false},
    {"Edit1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Edit1", "Cut1", "Cu&t", "Ctrl+X", false, false, false, false, false, 0, "Cut", false},
    {"Edit1", "Copy1", "&Copy", "Ctrl+C", false, false, false, false, false, 0, "Copy", false},
    {"Edit1", "Paste1", "&Paste", "Ctrl+V", false, false, false, false, false, 0, "Paste", false},
    {"Edit1", "SelectAll1", "Select &All", "Ctrl+A", false, false, false, false, false, 0, "Select all", false},

    {"MainMenu1", "Symbol1", "Sy&mbol", "", S, false, false, false, false, 0, nullptr, false},
    {"Symbol1", "BrowseDictionary1", "&Browse Dictionary...", "F4", false, false, false, false, false, 0, "Browse dictionary", false},
    {"Symbol1", "AddNewEntry1", "&Add New Entry...", "", false, false, false, false, false, 0, "Add symbol", false},
    {"Symbol1", "EditEntry1", "&Edit Showing Entry...", "", false, false, false, false, false, 0, "Edit symbol", false},
    {"Symbol1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Symbol1", "DictionaryManagement1", "&Dictionary Management...", "", false, false, false, false, false, 0, "Dictionary management", false},

    {"MainMenu1", "Context1", "&Context", "", S, false, false, false, false, 0, nullptr, false},
    {"Context1", "Label1", "Add &Label", "", S, H, false, false, false, 0, nullptr, false},
    {"Label1", "PersonalTheme2", "&Personal Theme...", "", false, false, false, false, false, 0, "Add personal theme", false},
    {"Label1", "UsedAnchor2", "&Used Anchor...", "", false, false, false, false, false, 1, "Add anchor", false},
    {"Label1", "MissedAnchor2", "&Missed Anchor...", "", false, false, false, false, false, 0, "Add anchor", false},
    {"Label1", "LabelsN1", "-", "", false, H, false, false, false, 0, nullptr, false},
    {"Context1", "AnalysisField1", "Add &Analysis Field", "", S, false, false, false, false, 0, nullptr, false},
    {"Context1", "DiaryField1", "Add &Diary Field", "", S, false, false, false, false, 0, nullptr, false},

    {"MainMenu1", "Scale1", "&Scale", "", S, false, false, false, false, 0, nullptr, false},
    {"Scale1", "Wizards1", "&Wizards", "", S, false, false, false, false, 0, nullptr, false},
    {"Wizards1", "CharacterWizard1", "&Character Wizard...", "", false, false, false, false, false, 0, "Show character wizard", false},
    {"Wizards1", "EmotionWizard1", "&Emotion Wizard...", "", false, false, false, false, false, 0, "Show emotion wizard", false},
    {"Wizards1", "LocationWizard1", "&Location Wizard...", "", false, false, false, false, false, 0, "Show object wizard", false},
    {"Wizards1", "InteractionsWizard1", "&Interactions Wizard...", "", false, false, false, false, false, 0, "Show social interaction wizard", false},
    {"Scale1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Scale1", "Character1", "&Character...", "", false, false, false, false, false, 1, "Show general Hall scales overview", false},
    {"Scale1", "Emotion1", "&Emotion...", "", false, false, false, false, false, 2, "Show general Hall scales overview", false},
    {"Scale1", "Location1", "&Location...", "", false, false, false, false, false, 3, "Show general Hall scales overview", false},
    {"Scale1", "Interactions1", "&Interactions...", "", false, false, false, false, false, 0, "Show Social Interactions overview", false},
    {"Scale1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Scale1", "Charts1", "&Charts...", "F8", false, false, false, false, false, 0, "Show Hall charts", false},

    {"MainMenu1", "Options1", "&Options", "", S, false, false, false, false, 0, nullptr, false},
    {"Options1", "AnalysisChapters1", "&Analysis Chapters...", "", false, false, false, false, false, 0, "Edit analysis chapters", false},
    {"Options1", "DiaryChapters1", "&Diary Chapters...", "", false, false, false, false, false, 0, "Edit diary chapters", false},
    {"Options1", "LabelCategories1", "Label &Categories...", "", false, H, false, false, false, 0, "Edit label categories", false},
    {"Options1", "LabelValues1", "Label &Values", "", S, H, false, false, false, 0, nullptr, false},
    {"LabelValues1", "ThemeValues1", "Personal &Theme...", "", false, false, false, false, false, 0, "Edit theme values", false},
    {"LabelValues1", "AnchorValues1", "Lucidity &Anchor...", "", false, false, false, false, false, 0, "Edit anchor values", false},
    {"LabelValues1", "LabelValuesN1", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Options1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Options1", "Fonts1", "&Fonts...", "", false, false, false, false, false, 0, "Set fonts", false},
    {"Options1", "Language1", "&Language...", "", false, false, false, false, false, 0, "Set language", false},
    {"Options1", "Password1", "&Passwords...", "", false, H, false, false, false, 0, "Set password", N},
    {"Options1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Options1", "AdvancedMode1", "Advanced &Mode", "", false, false, false, C, false, 0, "Set advanced mode", false},
    {"Options1", "ConfirmSymbolDropping1", "&Confirm Symbol Drop", "", false, false, false, C, C, 0, "Set confirm symbol drop", false},
    {"Options1", "HelperApplications1", "&Helper Applications...", "", false, H, false, false, false, 0, nullptr, N},
    {"Options1", "UserName1", "&Username...", "", false, H, false, false, false, 0, nullptr, N},
    {"Options1", "Coloring1", "Coloring...", "", false, H, false, false, false, 0, nullptr, false},
    {"Options1", "International1", "&International / Date Format...", "", false, false, false, false, false, 0, "Set international settings", false},
    {"Options1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Options1", "RebuildSearchIndex1", "&Rebuild Search Index", "", false, false, false, false, false, 0, "Rebuild search index", false},
    {"Options1", "RebuildHallIndex1", "Rebuild Main Hall Table", "", false, H, false, false, false, 0, nullptr, false},

    {"MainMenu1", "Tools1", "&Tool", "", S, H, false, false, false, 0, nullptr, false},
    {"Tools1", "Recommit1", "&Recommit", "", false, H, false, false, false, 0, nullptr, N},
    {"MainMenu1", "Page1", "&Page", "", S, H, false, false, false, 0, nullptr, false},
    {"Page1", "PageDream1", "&Dream", "", false, false, false, C, C, 0, nullptr, N},
    {"Page1", "PageAnalysis1", "&Analysis", "", false, false, false, C, false, 0, nullptr, N},
    {"Page1", "PageSymbol1", "&Symbol", "", false, false, false, C, false, 0, nullptr, N},
    {"Page1", "PageDiary1", "&Diary", "", false, false, false, C, false, 0, nullptr, N},
    {"Page1", "Thread1", "Thread", "", false, false, false, false, false, 0, nullptr, N},

    {"MainMenu1", "Help1", "&Help", "", S, false, false, false, false, 0, nullptr, false},
    {"Help1", "HelpIndex1", "Help &Index", "", false, false, false, false, false, 0, "Launch manuals", false},
    {"Help1", "Demos1", "&Demo's", "", false, false, false, false, false, 0, "Launch demos", false},
    {"Help1", "Homepage1", "&Homepage", "", false, H, false, false, false, 0, nullptr, N},
    {"Help1", "ReleaseNotes1", "&Bugs Status...", "", false, H, false, false, false, 0, "Show release notes", false},
    {"Help1", "WhatIsNew1", "&What Is New...", "", false, false, false, false, false, 0, "Show \"what is new\" information", false},
    {"Help1", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"Help1", "About1", "&About...", "", false, false, false, false, false, 0, "Show about", false},

    // popup menus
    {"MetaDreamMenu", "Copy2", "Copy", "", false, H, false, false, false, 0, nullptr, N},
    {"MetaDreamMenu", "Hide1", "Hide", "", false, false, false, false, false, 0, "Hide dream", false},
    {"MetaDreamMenu", "", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"MetaDreamMenu", "EditDream2", "Edit Dream", "", false, false, false, false, false, 0, "Edit dream", false},
    {"MetaJournalMenu", "EditJournalEntry2", "Edit Journal Entry", "", false, false, false, false, false, 0, "Edit diary entry", false},
    {"AdvancedDreamListPopup", "PersonalTheme1", "&Personal Theme...", "", false, false, false, false, false, 0, "Add personal theme", false},
    {"AdvancedDreamListPopup", "UsedAnchor1", "&Used Anchor...", "", false, false, false, false, false, 1, "Add anchor", false},
    {"AdvancedDreamListPopup", "MissedAnchor1", "&Missed Anchor...", "", false, false, false, false, false, 0, "Add anchor", false},
    {"AdvancedDreamListPopup", "AdvancedN1", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"AdvancedDreamListPopup", "AdvancedN2", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"AdvancedDreamListPopup", "Properties1", "&Properties...", "", false, false, false, false, false, 0, "Edit label categories", false},
    {"SimpleDreamListPopup", "PersonalTheme3", "&Personal Theme...", "", false, false, false, false, false, 0, "Add personal theme", false},
    {"DreamTocPopup", "AddAnalysisField1", "&Add Field", "", S, false, false, false, false, 0, nullptr, false},
    {"DreamTocPopup", "DreamTocPopupN1", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"DreamTocPopup", "Properties2", "&Properties...", "", false, false, false, false, false, 0, "Edit analysis chapters", false},
    {"DiaryTocPopUp", "AddDiaryField1", "&Add Field", "", S, false, false, false, false, 0, nullptr, false},
    {"DiaryTocPopUp", "DiaryTocPopUpN1", "-", "", false, false, false, false, false, 0, nullptr, false},
    {"DiaryTocPopUp", "Properties3", "&Properties...", "", false, false, false, false, false, 0, "Edit diary chapters", false},
};
// clang-format on

}  // namespace

// Gives out the table itself and no copy, so pointers to its rows stay good for as long as the
// program's static objects exist. The vector is filled during static initialization: a static
// object in another source file must not call this from its constructor, because it might run
// before the rows are there.
const std::vector<TMenuEntry>& MenuTable() { return kMenus; }

// Scans from the top and returns the first row whose name matches exactly, case included:
// "DiaryTocPopUpN1" is found, "DiaryTocPopupN1" is not. MainMenu1 and the popup names give
// nullptr, as they stand only in the Parent column. The result points into the table, so the
// caller must not delete it.
const TMenuEntry* FindMenuEntry(const std::string& name) {
    // An empty name stops at the first unnamed separator, the fourth row, and does not give
    // nullptr. Other names must stay unique: of two rows sharing one, this loop finds the first,
    // while TMainMenus would keep the action of the last.
    for (const TMenuEntry& e : kMenus)
        if (name == e.Name) return &e;
    return nullptr;
}

}  // namespace mainapp
