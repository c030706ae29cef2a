/*
 * Creates a new user: checks free space and the name, makes the user's folder, unpacks the
 * template archive into it, then writes the language setting and a dictionary title. CreateUser
 * runs the steps from the folder onwards; the space and name checks are separate calls that it
 * does not make itself. Expected failures are shown in a message box where they are found and
 * passed up as false, so callers need not report them again. The free-space query and the template
 * installer can be replaced by the caller.
 */
#include "supervisor/newuser/NewUser.h"

#include <memory>

#include "engine/base/FileSession.h"
#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/DefLang.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/archive/UserArchive.h"

namespace supervisor {

namespace {

using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;

// Replaces the first mark alone and does not search the inserted value, so a folder name that
// contains "%s" stays as it is.
std::string Replace(std::string text, const std::string& mark, const std::string& value) {
    const auto at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), value);
    return text;
}

// Makes the folder end in exactly one added or converted slash: "Users" and "Users\" both become
// "Users/". Backslashes further inside are kept.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() == '\\') folder.back() = '/';
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

TFreeSpaceQuery DefaultFreeSpaceQuery() {
    return [](const std::string& folder, std::string& measuredAt) { return GetFreeDiskSpace(folder, &measuredAt); };
}

std::int64_t GetFreeDiskSpaceKB(const std::string& folder, std::string& measuredAt, const TFreeSpaceQuery& query) {
    const std::int64_t bytes = query(folder, measuredAt);
    // Whole kilobytes, rounded down: 2047 bytes give 1. Zero or a negative answer from the query
    // counts as no space.
    return bytes > 0 ? bytes / 1024 : 0;
}

// The message names measuredAt, the place the query reports, which may differ from the folder
// asked about.
bool EnoughRoomForNewUser(const std::string& dreamFolder, const TFreeSpaceQuery& query) {
    std::string measuredAt;
    if (GetFreeDiskSpaceKB(dreamFolder, measuredAt, query) >= kMinimumFreeKB) return true;
    MessageDlg(Replace(kLowSpaceText, "%s", measuredAt), TMsgDlgType::mtInformation, platform::ui::mbOK);
    return false;
}

// The caller's name is trimmed in place, even when it is then refused: " Anna " comes back as
// "Anna". An empty text from UserNameProblem means that the name can be used.
bool AcceptUserName(std::string& name) {
    name = platform::Trim(name);
    if (name.empty()) {
        MessageDlg(kEnterNameText, TMsgDlgType::mtInformation, platform::ui::mbOK);
        return false;
    }
    const std::string problem = UserNameProblem(name);
    if (!problem.empty()) {
        MessageDlg(problem, TMsgDlgType::mtInformation, platform::ui::mbOK);
        return false;
    }
    return true;
}

bool TNewUser::Install(const std::string& folder, const std::string& name) {
    // Joined without a separator, so folder must end in one; CreateUser sees to that with
    // WithSlash.
    const std::string userFolder = folder + name;
    if (!CreateUserFolder(userFolder)) {
        MessageDlg(Replace(kCouldNotCreateFolderText, "%s", userFolder), TMsgDlgType::mtError, platform::ui::mbOK);
        return false;
    }
    return InstallDatabase(userFolder);
}

bool TNewUser::CreateUserFolder(const std::string& userFolder) {
    // NameTaken finds a variant in other letter case too: "anna" beside "Anna" is no new user.
    if (platform::NameTaken(userFolder)) return false;
    // Success needs both: the call reports no error and the folder can be found afterwards.
    return platform::CreateFolder(userFolder).Ok() && platform::DirectoryExists(userFolder);
}

bool TNewUser::InstallDatabase(const std::string& userFolder) {
    if (!platform::DirectoryExists(templateFolder_)) {
        MessageDlg(Replace(kTemplateFolderMissingText, "%s", templateFolder_), TMsgDlgType::mtError, platform::ui::mbOK);
        return false;
    }
    std::string folder = userFolder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return UnpackTemplate(templateFolder_, folder);
}

bool TNewUser::UnpackTemplate(const std::string& templateFolder, const std::string& userFolder) {
    // An installer handed to the constructor replaces the real unpacking; an empty one means
    // InstallTemplate.
    return installer_ ? installer_(templateFolder, userFolder) : InstallTemplate(templateFolder, userFolder);
}

bool InstallTemplate(const std::string& templateFolder, const std::string& userFolder, TWorkDisplay* display) {
    const std::string archive = WithSlash(templateFolder) + kTemplateArchiveName;
    if (!platform::FileExists(archive)) {
        MessageDlg(Replace(kTemplateFileMissingText, "%s", archive), TMsgDlgType::mtError, platform::ui::mbOK);
        return false;
    }
    TWorkScope work(display, kTemplateWorkText);
    const TUnzipResult result = InstallArchive(archive, userFolder, true, work.Progress());
    // Ended here and not at the end of the scope, so the work is over before either message box
    // waits for the user.
    work.End();
    if (result.Outcome != TUnzipOutcome::Done) {
        MessageDlg(TemplateFailureText(result), TMsgDlgType::mtError, platform::ui::mbOK);
        return false;
    }
    MessageDlg(Replace(kTemplateInstalledText, "%d", std::to_string(result.Files)), TMsgDlgType::mtInformation,
               platform::ui::mbOK);
    return true;
}

// Writes a list of one language, with the same ID as the entry's object and as the separate ID
// argument.
void WriteUserLanguage(const std::string& iniFile, const std::string& languageName, int languageID) {
    platform::TStringList languages;
    languages.AddObject(languageName, journal::LanguageObject(languageID));
    journal::TDefLang::WriteLanguages(iniFile, languages, languageID);
}

TDictTitleModule::TDictTitleModule() = default;
TDictTitleModule::~TDictTitleModule() = default;

void TDictTitleModule::OpenTables(const std::string& dictionaryFolder) {
    engine::StartEngineSession();
    titleTable_ = engine::MakeSharedTable({.Folder = dictionaryFolder, .File = "Title.DAT"});
    titleTable_->Open();
}

// Needs OpenTables first, which sets titleTable_. Both texts are cut to 40 bytes; "'s Dictionary"
// takes 13, so a name of up to 27 keeps its title whole. The new row is stored by Post.
void TDictTitleModule::AddTitle(const std::string& name, int languageID) {
    titleTable_->Append();
    titleTable_->FieldByName("KindID")->SetAsInteger(1);
    titleTable_->FieldByName("Author")->SetAsString(name.substr(0, 40));
    titleTable_->FieldByName("Title")->SetAsString((name + "'s Dictionary").substr(0, 40));
    titleTable_->FieldByName("LanguageID")->SetAsInteger(languageID);
    titleTable_->Post();
}

void AddOwnDictionary(const std::string& dictionaryFolder, const std::string& name, int languageID) {
    TDictTitleModule module;
    module.OpenTables(dictionaryFolder);
    module.AddTitle(name, languageID);
}

bool CreateUser(const std::string& templateFolder, std::string folder, const std::string& name,
                const std::string& languageName, int languageID, const TTemplateInstaller& templateInstaller) {
    folder = WithSlash(folder);
    TNewUser installer(templateFolder, templateInstaller);
    // Has to succeed first, since the two steps below write inside the new user's folder. For
    // folder "D:/Users" and name "Anna" they use "D:/Users/Anna/Dravona.ini" and
    // "D:/Users/Anna/Dictionary".
    if (!installer.Install(folder, name)) return false;
    WriteUserLanguage(folder + name + "/Dravona.ini", languageName, languageID);
    AddOwnDictionary(folder + name + "/Dictionary", name, languageID);
    return true;
}

// Blanks are trimmed before the path is expanded, as they would otherwise count as part of it. The
// result ends in a delimiter, so a user's name can be appended directly.
std::string FirstRunFolder(const std::string& typed) {
    const std::string folder = platform::NormalizePathDelimiters(platform::Trim(typed));
    return platform::IncludeTrailingPathDelimiter(platform::ExpandFileName(folder));
}

void WriteDreamFolder(const std::string& configFile, const std::string& folder) {
    platform::TIniFile ini(configFile);
    // The typed text is put through FirstRunFolder here, so callers can pass it as entered.
    ini.WriteString("SearchPath", "DreamFolder", FirstRunFolder(folder));
}

}  // namespace supervisor
