#pragma once
// Operations on files and folders by name, with the semantics the suite's programs assume:
// - names are Windows-1252 and "\" counts as "/";
// - each folder level is found by its exact spelling, else by the one entry that matches ignoring
//   letter case (the fixed Windows-1252 case table), so that "Journal\Journal.dat" finds
//   "journal/JOURNAL.DAT"; two or more such entries and no exact one are an AmbiguousName error;
//   a name that does not exist keeps the spelling given, so created files are spelled as asked;
// - delete, rename and copy refuse a file that any handle (in any process) holds open, and hold
//   the file exclusively while they work;
// - rename and copy never leave a half-done result: on failure the source is untouched and
//   nothing stands under the target name;
// - the read-only attribute means the file has no write bit at all.
// Failures are returned (see FileError.h), never thrown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/files/FileError.h"
#include "platform/core/files/WinFile.h"

namespace platform {

// The path (UTF-8) that name denotes under the rules above. Fails only with AmbiguousName, or
// NotFound for an empty name; a missing file is not an error here.
TFileStatus ResolveFileName(const std::string& name, std::string& path);

// True when name denotes an existing regular file (a symbolic link is followed; a folder, a device,
// a pipe or a socket is no file).
bool FileExists(const std::string& name);
// True when anything at all stands under name: a file, a folder, a device or a symbolic link,
// also one that points nowhere.
bool NameTaken(const std::string& name);
// True when name denotes an existing folder.
bool DirectoryExists(const std::string& name);

// Deletes a file. Refused with SharingViolation while a handle holds it, AccessDenied when it
// has the read-only attribute or is a folder, NotFound when it is absent. A symbolic link is
// removed itself.
TFileStatus DeleteFile(const std::string& name);

// Renames or moves a file (or a folder, within one file system); never replaces an existing target (AlreadyExists, also for a case
// variant of the target name other than the file itself, so "a.dat" may become "A.DAT").
// Refused with SharingViolation while a handle holds the source. A move to another file system
// copies the file under a temporary name in the target folder, syncs it, moves it in and then
// deletes the source.
TFileStatus RenameFile(const std::string& oldName, const std::string& newName);

// Renames the file that holder has open (the holder may rename its own file; nobody else can
// open it meanwhile): never replaces an existing target (AlreadyExists), refuses when the
// holder's name no longer denotes its file (NotFound). Across file systems the held contents
// are copied and synced under the target name, then the old name is removed. The holder keeps
// its descriptor; its recorded name still is the old one.
TFileStatus RenameOpenFile(const TWinFile& holder, const std::string& newName);

// Copies source to dest, contents and permission bits. With failIfExists an existing dest gives
// AlreadyExists; otherwise it is replaced, unless a handle holds it (SharingViolation) or it has
// the read-only attribute (AccessDenied). The copy is written under a temporary name and synced
// before it takes the target name.
TFileStatus CopyFile(const std::string& source, const std::string& dest, bool failIfExists);

// The size in bytes of the regular file name denotes (a symbolic link followed); 0 when there is
// none or it cannot be examined.
std::int64_t FileSizeOf(const std::string& name);

// Whether the file has the read-only attribute (no write bit).
TFileStatus GetReadOnlyAttribute(const std::string& name, bool& readOnly);
// As GetReadOnlyAttribute, false when the file cannot be examined.
bool HasReadOnlyAttribute(const std::string& name);
// Setting removes every write bit; clearing gives the owner the write bit.
TFileStatus SetReadOnlyAttribute(const std::string& name, bool readOnly);

// Creates the folder and any missing parents, each new one readable by the user alone (0700,
// whatever the umask). An existing folder is success and keeps its mode; an existing file under
// one of the names gives AlreadyExists.
TFileStatus CreateFolder(const std::string& name);
// As CreateFolder, and then the folder itself must be the user's own and closed to everyone else:
// a missing one is made 0700; an existing one that the user owns is made 0700; a symbolic link, a
// folder of another user or anything that is no folder gives AccessDenied.
TFileStatus CreatePrivateFolder(const std::string& name);
// Creates a new empty file, 0600, exclusively: anything already under the name (a symbolic link
// that points nowhere included) gives AlreadyExists and is left as it is.
TFileStatus CreateNewFile(const std::string& name);
// Removes an empty folder.
TFileStatus RemoveFolder(const std::string& name);

struct TFolderEntry {
    std::string Name;        // Windows-1252
    bool IsFolder = false;   // a symbolic link counts as what it points to
    std::int64_t Size = 0;   // bytes, 0 for folders
};
// The entries of a folder, without "." and "..", sorted by name.
TFileStatus ListFolder(const std::string& name, std::vector<TFolderEntry>& entries);

// Reads the whole of a regular file into bytes. The file is opened without blocking and checked
// on the opened descriptor, so a name swapped meanwhile changes nothing: a folder gives
// AccessDenied (EISDIR), a device, pipe or socket AccessDenied (EACCES), and a file of more than
// maxBytes bytes (also one that grows past it while read) Other with EFBIG; bytes is then empty.
TFileStatus ReadRegularFile(const std::string& name, std::string& bytes, std::int64_t maxBytes);

// True when name, with every symbolic link resolved, lies inside folder (itself resolved) or one
// of its subfolders. False when either does not exist.
bool LiesInsideFolder(const std::string& name, const std::string& folder);

// Forces the folder's entries (new, renamed and removed names) to the disk.
TFileStatus SyncFolder(const std::string& name);

// ---- for callers that find their paths themselves ----
// A restore lists each folder of a user once and works on system paths (UTF-8) from there, so
// that names outside Windows-1252 keep their characters and no name costs a listing of its folder.

// The form under which two names of one folder (UTF-8) are one name apart from letter case: each
// character folded by Unicode's simple case folding (so "Ω.jpg" and "ω.JPG" meet, while "Ω.jpg"
// and "Ж.jpg" stay apart). Bytes that are no UTF-8 stay as they are.
std::string FoldedName(std::string_view utf8);

// Writes count bytes at offset of the open descriptor fd through the layer (counted, and subject
// to the test faults of WinFile.h): all of them, or a failure (DiskFull when the disk took fewer).
// name (Windows-1252) is what a failure names.
TFileStatus WriteDescriptor(int fd, std::int64_t offset, const void* buffer, std::size_t count, const std::string& name);

// Whether the regular file at path (a system path) can be taken from whoever has it: fails with
// SharingViolation while any handle, in any process, holds it open (a deny-none handle too).
// Nothing is kept; a file the caller may not read counts as free. name is what a failure names.
TFileStatus CheckNotHeld(const std::string& path, const std::string& name);

}  // namespace platform
