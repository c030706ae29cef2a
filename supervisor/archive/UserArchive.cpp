/*
 * Judges user names, measures free disk space and turns check and unpacking results into messages;
 * nothing is kept between calls. Both failure texts switch on the outcome first, and for a refused
 * archive go on to its verdict. The verdicts that restore and template word in their own way are
 * picked out there, and the others go to one shared helper.
 */
#include "supervisor/archive/UserArchive.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/core/CodePage.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "supervisor/archive/ArchiveTexts.h"
#include "supervisor/archive/CheckedArchive.h"

namespace supervisor {

namespace fs = std::filesystem;

namespace {

// Strips blanks only, so a tab stays. Text of nothing but blanks returns early, because substr
// would throw when asked to start at npos.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// ---- user names ----

std::string UserNameProblem(const std::string& name) {
    // This test comes first because name[0] below needs at least one character.
    if (Trimmed(name).empty()) return "The name may not be empty.";
    if (Trimmed(name) != name) return "The name may not begin or end with a blank.";
    // A name beginning with "." is hidden, and names the programs' own work beside the users.
    if (name[0] == '.') return "The name may not begin with \".\".";
    // Read as unsigned, Windows-1252 letters from 0x80 up stay large; as signed chars they would
    // be negative and fall under 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return "The name may not contain \"/\", \"\\\" or control characters.";
    // Tested last, so "a/" is told about its "/" and not about its length.
    if (name.size() < 3) return "The name must have at least 3 characters.";
    return {};
}

bool IsValidUserName(const std::string& name) { return UserNameProblem(name).empty(); }

// ---- free space ----

std::int64_t GetFreeDiskSpace(const std::string& folder, std::string* measuredAt) {
    fs::path at = platform::ToSystemPath(platform::NormalizePathDelimiters(folder));
    std::error_code ec;
    // Climbs to the nearest folder that exists: for "/data/users/Anna" with only "/data" there, it
    // stops at "/data". An error from exists counts as not existing, so the climb goes on.
    while (!at.empty() && !fs::exists(at, ec)) {
        // The root is its own parent; without this the loop would never end there.
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    // A relative name such as "users" has an empty parent, which stands for the current folder.
    if (at.empty()) at = ".";
    if (measuredAt) *measuredAt = platform::Utf8ToWin1252(at.string());
    struct statvfs info {};
    if (::statvfs(at.c_str(), &info) != 0) return 0;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. Both are widened before they are multiplied.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// ---- checking ----

TArchiveCheck CheckArchive(const std::string& zipFile, bool userLayout) { return TCheckedArchive(zipFile, userLayout).Check(); }

// ---- messages ----

namespace {

// The texts both kinds of unpacking give when the archive's check refused it.
std::string RefusalText(const TArchiveCheck& check) {
    switch (check.Verdict) {
    case TArchiveVerdict::Unnamed: return CountedText(kUnnamedText, check.Count);
    case TArchiveVerdict::SeveralUsers: return CountedText(kSeveralUsersText, check.Count);
    case TArchiveVerdict::Unsafe: return CountedText(kUnsafeText, check.Count);
    case TArchiveVerdict::Duplicates: return CountedText(kDuplicatesText, check.Count);
    case TArchiveVerdict::TooDeep: return platform::Format(kTooDeepText, {kMaxNameDepth});
    case TArchiveVerdict::TooManyNames:
        // The shift turns bytes into MB: 16 << 20 is shown as 16.
        return platform::Format(kTooManyNamesText, {kMaxEntries, static_cast<int>(kMaxDirectoryBytes >> 20)});
    case TArchiveVerdict::Oversized: return platform::Format(kOversizedText, {check.Count});
    case TArchiveVerdict::TableApart: return platform::Format(kTableApartText, {check.Detail, check.Missing});
    case TArchiveVerdict::NotAnArchive: return kNotAnArchiveText;
    // Incomplete would land here too and be told as an archive without files, so both callers word
    // it before they call.
    default: return kNoFilesText;
    }
}

}  // namespace

std::string RestoreFailureText(const TUnzipResult& result) {
    switch (result.Outcome) {
    case TUnzipOutcome::Done: return {};
    case TUnzipOutcome::Refused:
        // Incomplete is kept from RefusalText, whose default text would be wrong for it.
        return result.Check.Verdict == TArchiveVerdict::Incomplete ? kRestoreIncompleteText : RefusalText(result.Check);
    case TUnzipOutcome::BadCRC: return platform::Format(kRestoreBadCRCText, {result.Detail});
    case TUnzipOutcome::Incomplete:
        // Detail is empty when no entry can be named, and then the text without a place for a name
        // is used.
        return result.Detail.empty() ? kRestoreIncompleteText : platform::Format(kRestoreIncompleteAtText, {result.Detail});
    case TUnzipOutcome::BadTable: return platform::Format(kBadTableText, {result.Detail, result.Problem});
    case TUnzipOutcome::NoSpace: return platform::Format(kRestoreNoSpaceText, {result.Detail});
    case TUnzipOutcome::FileError: return platform::Format(kFileErrorText, {result.Detail});
    }
    // Reached only by a value outside the enumeration, as each outcome returns above.
    return {};
}

std::string TemplateFailureText(const TUnzipResult& result) {
    switch (result.Outcome) {
    case TUnzipOutcome::Done: return {};
    case TUnzipOutcome::Refused:
        // A template that is no archive at all gets the same words as a damaged one; a restore
        // tells the two apart.
        return result.Check.Verdict == TArchiveVerdict::Incomplete || result.Check.Verdict == TArchiveVerdict::NotAnArchive
                   ? kIncompleteText
                   : RefusalText(result.Check);
    case TUnzipOutcome::BadCRC: return kBadCRCText;
    case TUnzipOutcome::Incomplete: return kIncompleteText;
    case TUnzipOutcome::BadTable: return platform::Format(kBadTableText, {result.Detail, result.Problem});
    case TUnzipOutcome::NoSpace: return platform::Format(kNoSpaceText, {result.Detail});
    case TUnzipOutcome::FileError: return platform::Format(kFileErrorText, {result.Detail});
    }
    return {};
}

}  // namespace supervisor
