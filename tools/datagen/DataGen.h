#pragma once
// The data generator: every table and file the suite ships, made by the engine from the text in
// data/, and new users made the way the administration program makes them. The program
// dravona-datagen is a thin shell over these calls; tests of other parts use them to make their
// own journals.
//
// Paths are Windows-1252 text with "/" (as everywhere in the suite). Every call starts the engine
// when it is not started. Failures raise EDataGenError (a source breaking a rule: file, line,
// rule) or the engine's own errors; what a call replaces stays as it was when it fails.
//
// MakeUserTables and MakeUserTable need only the sources; CreateUser needs a program folder with
// Database and Database template, by default the build's (the target dist_database makes it, and
// the test binaries that may call CreateUser depend on it).
//
// Layout made under a program folder DIST:
//   DIST/Database/Codes/Codes.DAT, NORMS.DAT (+ README.md, the norms' source and credit)
//   DIST/Database/Symbols/Morve.DAT             the built-in dictionary of languages 1-3
//   DIST/Database/Template/W_xx.DAT, .IDX       the empty word list (last EntryID 1507)
//   DIST/Database template/Template.zip         a new user's tables, paths relative to the user
//   DIST/Database template/Questions.html       questions for describing a symbol

#include <cstdint>
#include <string>

namespace datagen {

// data/ of the source tree this library was built from.
std::string SourceDataFolder();
// The program folder of the build this library belongs to (build/dist).
std::string BuildDistFolder();

// Makes DIST/Database from dataFolder's schema, dictionaries and norms. Built in a temporary
// folder beside it and moved in whole: on failure the old DIST/Database stays.
void MakeSystemTables(const std::string& dist, const std::string& dataFolder = SourceDataFolder());
// Makes DIST/Database template (the archive and Questions.html), the same way.
void MakeTemplate(const std::string& dist, const std::string& dataFolder = SourceDataFolder());

// Makes every table of a new user's folder in userFolder (which may exist; the tables must not),
// with the shipped rows: chapters, label categories, the three built-in word lists and LTW.dat.
void MakeUserTables(const std::string& userFolder, const std::string& dataFolder = SourceDataFolder());
// Makes one of them, named by its path in the user's folder ("Journal/Journal.DAT"), with its
// shipped rows.
void MakeUserTable(const std::string& userFolder, const std::string& path,
                   const std::string& dataFolder = SourceDataFolder());

struct TNewUserOptions {
    std::string Language = "ENGLISH";  // a Language of Codes.DAT (letter case does not matter)
    std::string EntriesFile;           // entries to write (format: Entries.h); empty for none
    std::string Dist = BuildDistFolder();  // the program folder with Database and its template
    bool TourSeen = false;  // true: [Startup] Demo=0, as for a user who switched the start-up tour off
    int GenerateDreams = -1;    // 0 or more: a journal generated from Seed (GeneratedJournal.h)
    std::uint32_t Seed = 1;
};

// Makes the user Name in usersFolder as the new-user wizard does, without dialogs: the folder,
// the template unpacked into it, Dravona.ini's [Language] with the one language, and the user's
// own dictionary title (KindID 1, author Name, title "Name's Dictionary"); then the entries and
// the generated journal.
// Refuses a name that is not one folder component, an existing folder and a missing archive;
// on failure removes the folder it made. Returns the user's folder, ending with "/". The single
// steps are in supervisor/newuser/NewUser.h.
std::string CreateUser(const std::string& usersFolder, const std::string& name,
                       const TNewUserOptions& options = {});

}  // namespace datagen
