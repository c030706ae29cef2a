#pragma once
// The user's installed dictionary languages and the default language, kept in the [Language]
// section of the user's "Dravona.ini":
//   DefaultLanguage=2
//   InstalledLanguages=ENGLISH,1;DUTCH,2;
// In memory the list is a string list of language names, each with its 32-bit language ID as the
// line's object. Also the two-bit group/animal code of a character in the analysis register.

#include <string>

#include "platform/core/text/StringList.h"

namespace journal {

// The language ID stored as a line's object, and back.
inline void* LanguageObject(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
inline int LanguageID(void* object) { return static_cast<int>(reinterpret_cast<intptr_t>(object)); }

class TDefLang {
public:
    // Clears Languages and reads the list. A missing file, section or key gives the defaults: the
    // default language 1 and the one language "ENGLISH" with ID 1. Malformed items (no comma, or
    // the comma first or last) are skipped; an ID that is no integer raises EConvertError, with
    // the items read so far left in Languages.
    static void ReadLanguages(const std::string& iniFile, platform::TStrings& languages, int& defaultLanguage);
    static void WriteLanguages(const std::string& iniFile, const platform::TStrings& languages, int defaultLanguage);
    // Gives every language code of Codes an empty word list of its own: copies SourceFolder's
    // "W_xx.dat" and "W_xx.idx" to DestFolder's "W_<code>.dat" and ".idx", unless that word list
    // exists already. Codes that are not two letters are skipped, as is a failed copy; both are
    // written to the diagnostic output only.
    static void CopyWordFiles(const platform::TStrings& codes, const std::string& sourceFolder,
                              const std::string& destFolder);
};

// Fills Items with the installed languages; DefaultIndex is the index of the last line whose ID
// is the default language, -1 when none is.
void ListInstalledLanguages(const std::string& iniFile, platform::TStrings& items, int& defaultIndex);

int EncodeGroupAnimal(bool group, bool animal);
bool IsGroupCode(int code);
bool IsAnimalCode(int code);

}  // namespace journal
