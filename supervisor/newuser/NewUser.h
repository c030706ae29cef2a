#pragma once
// Adding a user, apart from the wizard's window: the free-space check, the name's check on the
// wizard's name page, the user's folder made and filled from the template archive, the user's
// language in the user's ini file, the user's own dictionary title, and the users folder recorded
// in the shared configuration file. Messages go through platform::ui::MessageDlg.
// Paths are Windows-1252 with "/" (the file layer's); folders end with "/".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "supervisor/archive/WorkDisplay.h"

namespace engine {
class TStrataTable;
}

namespace supervisor {

inline constexpr std::int64_t kMinimumFreeKB = 2048;
inline constexpr const char* kLowSpaceText = "There is less than 2 MegaBytes space left on drive %s, please make more room.";
inline constexpr const char* kEnterNameText = "Please enter your name before continuing.";
inline constexpr const char* kCouldNotCreateFolderText = "Could not create folder %s.";
inline constexpr const char* kTemplateFolderMissingText = "Oops, the database template is missing!\r\n%s";
inline constexpr const char* kTemplateFileMissingText = "The template file %s is missing, the new user can not be added.";
inline constexpr const char* kTemplateInstalledText = "The database for the new user is installed.\r\n(%d files were copied.)";
inline constexpr const char* kTemplateArchiveName = "Template.zip";

// Bytes free for folder and the folder measured (its nearest existing ancestor); tests replace it.
using TFreeSpaceQuery = std::function<std::int64_t(const std::string& folder, std::string& measuredAt)>;
TFreeSpaceQuery DefaultFreeSpaceQuery();

// The kilobytes free for folder (0 when they cannot be measured); measuredAt gets the folder
// measured, which names the place in the message instead of a drive.
std::int64_t GetFreeDiskSpaceKB(const std::string& folder, std::string& measuredAt, const TFreeSpaceQuery& query);
// False, after telling the user, when fewer than 2,048 KB are free for the users folder.
bool EnoughRoomForNewUser(const std::string& dreamFolder, const TFreeSpaceQuery& query = DefaultFreeSpaceQuery());

// The wizard's name page: trims name (and writes it back); false, after telling the user, when
// it is empty or cannot name a user's folder.
bool AcceptUserName(std::string& name);

// Unpacks templateFolder's "Template.zip" into userFolder (which exists), telling the user the
// outcome; false after the message of what failed. display (when given) shows the unpacking.
bool InstallTemplate(const std::string& templateFolder, const std::string& userFolder, TWorkDisplay* display = nullptr);

// How the template reaches a new user's folder: InstallTemplate itself, or the progress window
// around it.
using TTemplateInstaller = std::function<bool(const std::string& templateFolder, const std::string& userFolder)>;

class TNewUser {
public:
    // templateFolder: the folder holding "Template.zip" (ending with "/"); an empty installer
    // unpacks without a window.
    explicit TNewUser(std::string templateFolder, TTemplateInstaller installer = {})
        : templateFolder_(std::move(templateFolder)), installer_(std::move(installer)) {}

    // Makes folder + name and fills it from the template; false after the message of the step
    // that failed. A folder made before the failure stays.
    bool Install(const std::string& folder, const std::string& name);
    // False when the folder (in any letter case) exists already or cannot be made.
    bool CreateUserFolder(const std::string& userFolder);
    bool InstallDatabase(const std::string& userFolder);
    bool UnpackTemplate(const std::string& templateFolder, const std::string& userFolder);

private:
    std::string templateFolder_;
    TTemplateInstaller installer_;
};

// The user's ini file gets [Language] with the one language as the installed list and default.
void WriteUserLanguage(const std::string& iniFile, const std::string& languageName, int languageID);
// The user's dictionary titles, as the wizard writes the user's own one.
class TDictTitleModule {
public:
    TDictTitleModule();
    ~TDictTitleModule();
    TDictTitleModule(const TDictTitleModule&) = delete;
    TDictTitleModule& operator=(const TDictTitleModule&) = delete;

    // Opens Title.DAT of dictionaryFolder, waiting for a lock up to 15 times, 100 ms apart.
    void OpenTables(const std::string& dictionaryFolder);
    // Appends a title of kind 1 with the name as author and "<name>'s Dictionary" as title (each
    // cut to the fields' 40 characters) in the language; the engine numbers it.
    void AddTitle(const std::string& name, int languageID);

private:
    std::unique_ptr<engine::TStrataTable> titleTable_;
};

// Appends the user's own title to Title.DAT of dictionaryFolder (TDictTitleModule).
void AddOwnDictionary(const std::string& dictionaryFolder, const std::string& name, int languageID);
// Install, then the language and the title; false when the install failed.
bool CreateUser(const std::string& templateFolder, std::string folder, const std::string& name,
                const std::string& languageName, int languageID, const TTemplateInstaller& installer = {});
// The users folder as typed on the wizard's first page, as it is recorded and used: trimmed, "\"
// read as "/", absolute (a relative one would depend on where each program was started), with a
// trailing "/".
std::string FirstRunFolder(const std::string& typed);
// Records the users folder (FirstRunFolder of folder) as [SearchPath] "DreamFolder" of configFile.
void WriteDreamFolder(const std::string& configFile, const std::string& folder);

}  // namespace supervisor
