#pragma once
// A small family: the words of backup, restore and the new user's template installation as the
// user reads them, one constant each, with TCountedText for those worded by a count. They stand
// apart from the archive's functions (UserArchive.h) so that the messages are found in one place
// and the tests can check the words against them.
//
// Texts are Windows-1252; "%s" and "%d" mark what is filled in, in order.

#include <string>

namespace supervisor {

// A restore's refusals name what is wrong and say that nothing was changed, as nothing was. A
// count is worded in three forms (none, one, a number), each text here giving them in that order
// (the last with "%d"). The new user's template texts do not say it: the wizard has made the new
// user's folder before the template is unpacked, and the folder stays, empty.
struct TCountedText {
    const char* None;
    const char* One;
    const char* Many;
};
// The form of text for count, with the count filled in.
std::string CountedText(const TCountedText& text, int count);

inline constexpr const char* kNoFilesText =
    "There are no files in the chosen archive. Please verify if this is the correct file. Nothing was changed.";
inline constexpr const char* kNotAnArchiveText =
    "The chosen file is not a zip archive, or its end is missing. Please verify if this is the correct file. Nothing "
    "was changed.";
inline constexpr TCountedText kUnnamedText = {
    "The chosen file doesn't look right. There are no files in the archive without a user name. Please verify if this "
    "is the correct file. Nothing was changed.",
    "The chosen file doesn't look right. There is 1 file in the archive without a user name. Please verify if this is "
    "the correct file. Nothing was changed.",
    "The chosen file doesn't look right. There are %d files in the archive without a user name. Please verify if this "
    "is the correct file. Nothing was changed."};
inline constexpr TCountedText kSeveralUsersText = {
    "The chosen file doesn't look right. There seem to be no user names in the archive. Please verify if this is the "
    "correct file. Nothing was changed.",
    "The chosen file doesn't look right. There seems to be 1 user name in the archive. Please verify if this is the "
    "correct file. Nothing was changed.",
    "The chosen file doesn't look right. There seem to be %d different user names in the archive. Please verify if "
    "this is the correct file. Nothing was changed."};
// Entries that would leave the user's folder, links, devices, encrypted entries.
inline constexpr TCountedText kUnsafeText = {
    "The chosen file doesn't look right. There are no files in the archive that can not be restored safely. Please "
    "verify if this is the correct file. Nothing was changed.",
    "The chosen file doesn't look right. There is 1 file in the archive that can not be restored safely. Please "
    "verify if this is the correct file. Nothing was changed.",
    "The chosen file doesn't look right. There are %d files in the archive that can not be restored safely. Please "
    "verify if this is the correct file. Nothing was changed."};
inline constexpr TCountedText kDuplicatesText = {
    "The chosen file doesn't look right. There are no files in the archive whose names differ only in letter case. "
    "Please verify if this is the correct file. Nothing was changed.",
    "The chosen file doesn't look right. There is 1 file in the archive whose name differs only in letter case from "
    "another one's. Please verify if this is the correct file. Nothing was changed.",
    "The chosen file doesn't look right. There are %d files in the archive whose names differ only in letter case. "
    "Please verify if this is the correct file. Nothing was changed."};
inline constexpr const char* kOversizedText =
    "The chosen file doesn't look right. The files in the archive would unpack to %d MB, far more than an archive of "
    "its size holds. Please verify if this is the correct file. Nothing was changed.";
inline constexpr const char* kTableApartText =
    "The chosen file doesn't look right. The archive holds %s without %s, and the two belong together. Please verify "
    "if this is the correct file. Nothing was changed.";
inline constexpr const char* kTooDeepText =
    "The chosen file doesn't look right. It holds names nested in more than %d folders. Please verify if this is the "
    "correct file. Nothing was changed.";
inline constexpr const char* kTooManyNamesText =
    "The chosen file doesn't look right. It holds more names than a user's folder does: more than %d files, or more "
    "than %d MB of names. Please verify if this is the correct file. Nothing was changed.";
// A restore that met a damaged archive or table before any file of the user's was replaced.
inline constexpr const char* kRestoreBadCRCText =
    "Zip file has bad CRC number in %s, the backup was not restored. Nothing was changed.";
inline constexpr const char* kRestoreIncompleteText =
    "Zip file is incomplete, the backup was not restored. Nothing was changed.";
inline constexpr const char* kRestoreIncompleteAtText =
    "Zip file is incomplete at %s, the backup was not restored. Nothing was changed.";
inline constexpr const char* kBadTableText =
    "The table %s in the archive is damaged: %s. The backup was not restored. Nothing was changed.";
// The new user's template archive.
inline constexpr const char* kBadCRCText = "Zip file has bad CRC number, the new user can not be installed.";
inline constexpr const char* kIncompleteText = "Zip file is incomplete, the new user can not be installed.";
inline constexpr const char* kNoSpaceText = "There is not enough space left in %s to unpack the archive.";
inline constexpr const char* kRestoreNoSpaceText =
    "There is not enough space left in %s to unpack the archive. Nothing was changed.";
inline constexpr const char* kFileErrorText = "The files could not be unpacked, nothing was changed. %s";

// A backup that found a file other than the one it listed when it came to read it.
inline constexpr const char* kBackupChangedText = "The file %s changed while the backup was written.";
inline constexpr const char* kBackupBecameLinkText = "The file %s was replaced by a link while the backup was written.";
inline constexpr const char* kBackupBecameNoFileText =
    "The file %s was replaced by a folder, pipe or device while the backup was written.";
inline constexpr const char* kBackupOtherFileText =
    "The file %s was replaced by another file while the backup was written.";

}  // namespace supervisor
