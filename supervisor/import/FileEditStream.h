#pragma once
// TFileEditStream: an editable text bound to a file, which it reads block by block (a document of
// any size is never one string) and saves safely.
//
// Saving never puts the document at risk: the new version is written to a temporary file of its
// own beside the document (created exclusively, forced to the disk), the current version becomes
// the ".bak" file (a hard link, or a copy), and one atomic rename puts the new version in place.
// Whatever step fails (a write, a full disk, the backup, the rename), the document is left as it
// was and no temporary file remains; the ".bak" then holds either its previous contents or the
// current document. A document whose own extension is ".bak" gets no backup (it would be its own).

#include "supervisor/import/SearchFixedStream.h"

#include "platform/core/Exceptions.h"

#include <string>

namespace supervisor {

// The saved version could not be put in place; the document is unchanged.
class ESaveError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TFileEditStream : public TSearchFixedStream {
public:
    static constexpr const char* BackupFailedText = "Unable to rename current file to \".bak\" file";
    static constexpr const char* ReplaceFailedText = "Unable to replace current file";
    static constexpr const char* TooLargeText = "The file is larger than 2 GB.";

    TFileEditStream() = default;

    // Keep the previous version as FileName with the extension ".bak" when saving (default true).
    bool BackupFiles() const { return backupFiles_; }
    void SetBackupFiles(bool Value) { backupFiles_ = Value; }

    const std::string& FileName() const { return fileName_; }
    // Loads the file (LoadFromFile).
    void SetFileName(const std::string& Value) { LoadFromFile(Value); }

    // Releases the current text and, when the file exists, reads its text from it (the file is
    // held open for reading, shared, until the text is released). A file that does not exist
    // gives an empty text. Raises platform::EFOpenError naming the file when it cannot be read or
    // is larger than 2 GB (TooLargeText).
    virtual void LoadFromFile(const std::string& FileName);
    // Writes the whole text to FileName as described above; afterwards the stream holds no text
    // (load it again before further use). Raises platform::EFCreateError or EWriteError naming
    // FileName when the new version cannot be written (also when FileName is read-only), ESaveError with FileName + ": " +
    // BackupFailedText + " (" + the ".bak" name + ")" when the backup cannot be made and with
    // FileName + ": " + ReplaceFailedText when the rename fails.
    virtual void SaveToFile(const std::string& FileName);
    // SaveToFile(FileName()).
    void Save() { SaveToFile(fileName_); }

private:
    std::string fileName_;
    bool backupFiles_ = true;
};

}  // namespace supervisor
