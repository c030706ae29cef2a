/*
 * Carries out the dictionary commands of the main window. Browsing and the word commands build a
 * browse module that lives on the stack for one command and send it through OpenDictionary before
 * anything else uses it. The management window takes the title module directly instead. Adding a
 * word and editing the shown symbol both end in OpenDictionaryWord, which differs by mode.
 * OpenDictionary follows the title module pointer unchecked, so its callers test it first.
 */
#include "mainapp/commands/tools/DictionaryCommands.h"

#include "journal/dialogs/dictionary/AuthorDlg.h"
#include "journal/dialogs/dictionary/DictBrowseDlg.h"
#include "journal/dialogs/dictionary/WordEditDlg.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/OnDemand.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace mainapp {

const char* const SNoSymbolShowing =
    "There is no symbol showing in the symbol page yet.\r\nGo to the symbol page and click on one of the underlined "
    "words. A description should appear in the bottom window. This description can be edited by using this menu "
    "item.";

void TDictionaryCommands::AddTo(TCommandTable& table) {
    table.Add("BrowseDictionary1", [this] { BrowseDictionary1Click(); });
    // Mode 0 does not read the word, hence the empty string.
    table.Add("AddNewEntry1", [this] { OpenDictionaryWord(0, ""); });
    table.Add("EditEntry1", [this] { EditEntry1Click(); });
    table.Add("DictionaryManagement1", [this] { DictionaryManagement1Click(); });
}

void TDictionaryCommands::OpenDictionary(journal::TDictBrowseModule& module) {
    module.OpenTables(window_.LocalFolder().Dictionary(), window_.GlobalFolder().Symbols(),
                      window_.TitleModule()->DefaultLanguage());
    // The source goes live after OpenTables, when it has tables to show.
    module.WordSource().SetEnabled(true);
}

void TDictionaryCommands::BrowseDictionary1Click() {
    journal::TTitleModule* titles = window_.TitleModule();
    if (titles == nullptr) return;
    journal::TDictBrowseModule module(*titles);
    OpenDictionary(module);
    // The window holds the module: it goes first.
    TOnDemand<journal::TDictBrowseDlg> dialogWindow(windows_.DictBrowseDlg, module, *titles,
                                                    window_.LocalFolder().MainIniFile(), window_.DialogParent());
    journal::TDictBrowseDlg& dialog = *dialogWindow;
    // Runs the title change once by hand, before the window shows and without waiting for the user
    // to touch the combo box.
    dialog.TitleComboChange();
    windows_.Show(dialog);
}

void TDictionaryCommands::OpenDictionaryWord(int mode, const std::string& word) {
    journal::TTitleModule* titles = window_.TitleModule();
    if (titles == nullptr) return;
    journal::TDictBrowseModule module(*titles);
    OpenDictionary(module);
    // OpenDictionary has just opened the tables in the default language; the word dialogs work in
    // the entry's language, so this has to come after it.
    module.SetLanguage(CurrentLanguageID());
    // The dialogs have to be in place before the switch below calls into the module.
    if (InstallDictionaryWordDialogs)
        InstallDictionaryWordDialogs(module);
    else
        journal::InstallWordDialogs(module, window_.LocalFolder().RootFolder(), window_.DialogParent());
    switch (mode) {
        case 0: module.AddNewWord(); break;
        case 1: module.AddWord(word); break;
        case 2:
            module.EditWord(word);
            // The Symbol page is drawn again from its own current word, not from the word passed
            // in, which may be a different one.
            if (journal::TSymbolModule* symbols = window_.SymbolModule()) symbols->ShowSymbol(symbols->CurrentWord());
            break;
        default: break;
    }
}

void TDictionaryCommands::EditEntry1Click() {
    journal::TSymbolModule* symbols = window_.SymbolModule();
    // A missing symbol module and a page without a symbol both give an empty word, and so the same
    // message.
    const std::string word = symbols != nullptr ? symbols->CurrentWord() : std::string();
    if (word.empty())
        platform::ui::MessageDlg(SNoSymbolShowing, platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK,
                                 window_.DialogParent());
    else
        OpenDictionaryWord(2, word);
}

void TDictionaryCommands::DictionaryManagement1Click() {
    journal::TTitleModule* titles = window_.TitleModule();
    if (titles == nullptr) return;
    journal::TGlobalFolder& global = window_.GlobalFolder();
    TOnDemand<journal::TAuthorDlg> dialogWindow(windows_.AuthorDlg, *titles, window_.LocalFolder().Dictionary(),
                                                global.Codes(), window_.LocalFolder().MainIniFile(), global.MyDocuments(),
                                                window_.DialogParent());
    journal::TAuthorDlg& dialog = *dialogWindow;
    dialog.Prepare();
    windows_.Show(dialog);
}

std::int32_t TDictionaryCommands::CurrentLanguageID() {
    // The order of the tests keeps the window's preconditions: DreamLanguage needs HasDreams,
    // JournalLanguage needs an open journal. Language 1 is the last resort when there are no
    // titles either.
    if (!window_.JournalOpen()) return window_.TitleModule() != nullptr ? window_.TitleModule()->DefaultLanguage() : 1;
    if (window_.HasDreams()) return window_.DreamLanguage();
    return window_.JournalLanguage();
}

}  // namespace mainapp
