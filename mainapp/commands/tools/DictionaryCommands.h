#pragma once
// TDictionaryCommands: the main window's dictionary commands (the Symbol menu): browsing the
// dictionaries, adding a word to the user's own dictionary, editing the symbol the Symbol page
// shows, and managing the dictionary titles. Each opens the user's dictionaries and the system's
// symbols in the default language for the one command. The window comes through
// IDictionaryWindow; without the dictionary titles (before the state restore) nothing opens.

#include <cstdint>
#include <functional>
#include <string>

#include "mainapp/commands/ToolWindows.h"

class QWidget;

namespace journal {
class TDictBrowseModule;
class TGlobalFolder;
class TLocalFolder;
class TSymbolModule;
class TTitleModule;
}  // namespace journal

namespace mainapp {

class TCommandTable;

// What the dictionary commands need of the main window.
class IDictionaryWindow {
public:
    virtual ~IDictionaryWindow() = default;
    // The dictionary titles and the symbol pages of the state restore; nullptr before it.
    virtual journal::TTitleModule* TitleModule() = 0;
    virtual journal::TSymbolModule* SymbolModule() = 0;
    // True while the journal data module is open.
    virtual bool JournalOpen() = 0;
    // True while the journal is open and holds a dream the dream list shows.
    virtual bool HasDreams() = 0;
    // The LanguageID of the current dream. REQUIRES: HasDreams().
    virtual std::int32_t DreamLanguage() = 0;
    // The language the journal gives new entries. REQUIRES: JournalOpen().
    virtual std::int32_t JournalLanguage() = 0;
    virtual journal::TLocalFolder& LocalFolder() = 0;
    virtual journal::TGlobalFolder& GlobalFolder() = 0;
    virtual QWidget* DialogParent() = 0;
};

// The message of Edit Showing Entry without a symbol on the Symbol page.
extern const char* const SNoSymbolShowing;

class TDictionaryCommands {
public:
    // windows shows the commands' windows and names them (it lives as long as the commands).
    TDictionaryCommands(IDictionaryWindow& window, TToolWindows& windows) : window_(window), windows_(windows) {}

    // The word dialogs a dictionary command gives its browse module. Empty: the program's own.
    std::function<void(journal::TDictBrowseModule& module)> InstallDictionaryWordDialogs;

    // Adds the commands of the Symbol menu.
    void AddTo(TCommandTable& table);

    void BrowseDictionary1Click();
    // Opens the user's dictionaries for one word in the current entry's language: mode 0 asks
    // for a new word, 1 adds Word, 2 edits Word and then shows the edited text on the Symbol
    // page; any other mode does nothing. Without the title module nothing happens.
    void OpenDictionaryWord(int mode, const std::string& word);
    // The symbol the Symbol page shows, edited; without one, SNoSymbolShowing.
    void EditEntry1Click();
    void DictionaryManagement1Click();
    // The language of the current dream; with no dream, the language new entries get.
    std::int32_t CurrentLanguageID();

private:
    // The dictionary tables for the user's dictionaries and the system's symbols, in the
    // default language, with the word grid's source live.
    void OpenDictionary(journal::TDictBrowseModule& module);

    IDictionaryWindow& window_;
    TToolWindows& windows_;
};

}  // namespace mainapp
