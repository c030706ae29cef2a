/*
 * Reads and writes the user's language settings in the ini file, copies the empty word lists and
 * packs two flags into a number. The installed languages are one string of "NAME,ID;" items, which
 * ReadLanguages takes apart and WriteLanguages puts together. ListInstalledLanguages builds on
 * ReadLanguages and adds the position of the default.
 */
#include "journal/shared/DefLang.h"

#include <cstdio>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"

namespace journal {
namespace {

constexpr const char* kLanguageSection = "Language";

// Adds one "NAME,ID" item; skips it when the comma is missing, first or last.
void AddItem(const std::string& item, platform::TStrings& languages) {
    const size_t comma = item.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == item.size()) return;
    const int id = platform::StrToInt(item.substr(comma + 1));
    languages.AddObject(item.substr(0, comma), LanguageObject(id));
}

}  // namespace

void TDefLang::ReadLanguages(const std::string& iniFile, platform::TStrings& languages, int& defaultLanguage) {
    languages.Clear();
    platform::TIniFile ini(iniFile);
    defaultLanguage = ini.ReadInteger(kLanguageSection, "DefaultLanguage", 1);
    std::string text = platform::Trim(ini.ReadString(kLanguageSection, "InstalledLanguages", ""));
    // The text "ENGLISH,1;DUTCH,2;" first loses its last semicolon; the loop then takes ENGLISH
    // with 1, and the rest, DUTCH with 2, is added after it. An empty item between two semicolons
    // is dropped by AddItem.
    if (!text.empty()) {
        while (!text.empty() && text.back() == ';') text.pop_back();
        for (size_t semi; (semi = text.find(';')) != std::string::npos;) {
            const std::string item = platform::TrimRight(text.substr(0, semi));
            text = platform::TrimLeft(text.substr(semi + 1));
            AddItem(item, languages);
        }
        // The shortest complete item, such as "A,1", has three characters.
        if (text.size() > 2) AddItem(text, languages);
    }
    // The list is never returned empty, even when the ini entry is missing or holds no usable
    // item.
    if (languages.Count() == 0) languages.AddObject("ENGLISH", LanguageObject(1));
}

void TDefLang::WriteLanguages(const std::string& iniFile, const platform::TStrings& languages, int defaultLanguage) {
    platform::TIniFile ini(iniFile);
    ini.WriteInteger(kLanguageSection, "DefaultLanguage", defaultLanguage);
    std::string text;
    for (int i = 0; i < languages.Count(); ++i)
        text += languages.Strings(i) + "," + std::to_string(LanguageID(languages.Objects(i))) + ";";
    ini.WriteString(kLanguageSection, "InstalledLanguages", text);
}

void TDefLang::CopyWordFiles(const platform::TStrings& codes, const std::string& sourceFolder,
                             const std::string& destFolder) {
    for (int i = 0; i < codes.Count(); ++i) {
        const std::string code = codes.Strings(i);
        // Codes come from the user's ini text: only two letters make a file name of ours.
        const bool twoLetters = code.size() == 2 && platform::IsWin1252Letter(static_cast<unsigned char>(code[0])) &&
                                platform::IsWin1252Letter(static_cast<unsigned char>(code[1]));
        if (!twoLetters) {
            std::fprintf(stderr, "Dravona: language code \"%s\" skipped for word lists\n",
                         platform::Win1252ToUtf8(code).c_str());
            continue;
        }
        // The names are simply joined, so destFolder must end with a delimiter, as sourceFolder
        // must.
        const std::string target = destFolder + "W_" + code;
        // The .dat file alone decides: when it exists, neither file is copied, so the user's words
        // are not replaced by the empty list.
        if (platform::FileExists(target + ".dat")) continue;
        for (const char* ext : {".dat", ".idx"}) {
            const std::string source = sourceFolder + "W_xx" + ext;
            if (!platform::FileExists(source)) continue;
            const platform::TFileStatus status = platform::CopyFile(source, target + ext, false);
            // A failed copy is only reported; the next file and the next language are still tried.
            if (status.Failed())
                std::fprintf(stderr, "Dravona: word list %s not copied: %s\n",
                             platform::Win1252ToUtf8(target + ext).c_str(), platform::Win1252ToUtf8(status.Message()).c_str());
        }
    }
}

// The index counts lines in ini order, so it fits items only if that list keeps insertion order
// and duplicates. When two lines have the default's ID the last one wins; -1 means none has it.
void ListInstalledLanguages(const std::string& iniFile, platform::TStrings& items, int& defaultIndex) {
    items.Clear();
    defaultIndex = -1;
    platform::TStringList languages;
    int defaultLanguage = 1;
    TDefLang::ReadLanguages(iniFile, languages, defaultLanguage);
    for (int i = 0; i < languages.Count(); ++i) {
        items.AddObject(languages.Strings(i), languages.Objects(i));
        if (LanguageID(languages.Objects(i)) == defaultLanguage) defaultIndex = i;
    }
}

// Group counts 1 and animal 2, so both together give 3, which IsGroupCode and IsAnimalCode both
// accept.
int EncodeGroupAnimal(bool group, bool animal) { return (group ? 1 : 0) + (animal ? 2 : 0); }
bool IsGroupCode(int code) { return code == 1 || code == 3; }
bool IsAnimalCode(int code) { return code == 2 || code == 3; }

}  // namespace journal
