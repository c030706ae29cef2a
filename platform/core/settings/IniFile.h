#pragma once
// TIniFile: a settings file in the Windows profile format ("[Section]" lines followed by
// "Key=Value" lines), read and written the way the suite's files have always been.
//
// Reading:
// - Section names and keys ignore ASCII letter case; the first section or key of a name wins.
// - A value reads trimmed of blanks; one enclosing pair of matching quotes (both " or both ')
//   is removed, anything else is verbatim ("ENGLISH,1;DUTCH,2;", "D:\Sys\", "BGCOLOR="#FFFFFF"").
// - ";" lines are comments. Comments, blank lines, unknown lines and the order of everything are
//   kept when the file is written.
// - A missing or unreadable file reads as empty; reading never creates a file.
// - A file that is valid UTF-8 with non-ASCII bytes is read as UTF-8 and converted; such a file
//   stays UTF-8 when written, and lines that were not changed keep their bytes. Any other file
//   is Windows-1252; one that a write would leave looking like UTF-8 is written as UTF-8, so that
//   its values keep reading as they were.
// - When the file changed on disk since it was last read (another object or program wrote it),
//   it is read again before the next read or write.
//
// Writing:
// - Every write reaches the disk before it returns: the whole file is written to a temporary file
//   in the same folder, synced and renamed over the old one, so the file on disk is always either
//   the old or the new one. The file keeps its mode and its line ending (CR LF or LF); a new file
//   gets CR LF, and is the user's alone (0600). Writers in several processes take turns, each
//   working on the latest file, through a lock file of their own beside it ("." + name + ".lock");
//   a writer that cannot have the lock within kWriterLockWaitMs fails with EIniFileError.
// - A rewritten line keeps its key's spelling; a new key follows its section's last key; a new
//   section goes at the end of the file after an empty line.
// - A line break in a value is written as a blank. A value that would not read back as written
//   (blanks at its ends, or enclosed in matching quotes) is written inside double quotes.
// - A key that is empty or holds "=" (or begins with ";" or "["), and a section name holding "]",
//   are refused with EIniFileError; so are line breaks in either.
// - A failed write raises EIniFileError naming the file and leaves the file as it was.
//   The file is written through the file layer, whose test faults (files/WinFile.h) reach it.
//
// All texts are Windows-1252. An object is not shared between threads.

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/core/time/DateTime.h"
#include "platform/core/files/FileModes.h"

namespace platform {

class TStrings;

class TIniFile {
public:
    // fileName: the file's path (Windows-1252, "/" separators). Nothing is read until needed.
    explicit TIniFile(std::string fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const noexcept { return fileName_; }

    // The mode a file created by this object gets (less the umask); 0600 unless changed.
    void SetNewFileMode(mode_t mode) noexcept { newFileMode_ = mode; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // A decimal integer, or hexadecimal after "$" or "0x", with an optional sign; anything else,
    // or a number outside 32 bits, gives defaultValue.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue);
    void WriteInteger(std::string_view section, std::string_view key, int value);

    // True when the value is an integer other than 0; a value that is no integer (also "true")
    // gives defaultValue. Written as 1 or 0.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Test hooks, the typed values no program stores (the tests, the ini fuzz check and the golden
    // table files use them):
    //
    // Written with "." as the decimal separator whatever the regional settings, so the file reads
    // the same everywhere; reading accepts "." or ",". A value that is no number gives defaultValue.
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue);
    void WriteFloat(std::string_view section, std::string_view key, double value);

    // Dates and times in the regional settings' short formats, as the class library always wrote
    // them; a value that does not convert gives defaultValue.
    TDateTime ReadDate(std::string_view section, std::string_view key, TDateTime defaultValue);
    TDateTime ReadTime(std::string_view section, std::string_view key, TDateTime defaultValue);
    TDateTime ReadDateTime(std::string_view section, std::string_view key, TDateTime defaultValue);
    void WriteDate(std::string_view section, std::string_view key, TDateTime value);
    void WriteTime(std::string_view section, std::string_view key, TDateTime value);
    void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);

    // The keys of a section in file order (first spelling of each); empty when it does not exist.
    std::vector<std::string> ReadSection(std::string_view section);
    // The names of all sections in file order (first spelling of each).
    std::vector<std::string> ReadSections();
    // "Key=Value" for every key of a section, values as ReadString gives them.
    std::vector<std::string> ReadSectionValues(std::string_view section);
    // The same three into a string list, which is cleared first.
    void ReadSection(std::string_view section, TStrings& strings);
    void ReadSections(TStrings& strings);
    void ReadSectionValues(std::string_view section, TStrings& strings);

    bool SectionExists(std::string_view section);
    bool ValueExists(std::string_view section, std::string_view key);

    // Removes every section of that name with all its lines. Nothing is written when there is none.
    void EraseSection(std::string_view section);
    // Removes the key (and any later duplicates of it) from the section. Nothing is written when
    // the key does not exist.
    void DeleteKey(std::string_view section, std::string_view key);
    // Adds an empty section at the end unless one of that name exists.
    void EnsureSection(std::string_view section);

    // Test hook: every write is already on disk when it returns; this only makes the next read
    // look at the file again.
    void UpdateFile();

    // How long a write waits for another writer of the same file before it fails with
    // EIniFileError: kWriterLockWaitMs unless a test sets it (a negative value restores it).
    static constexpr int kWriterLockWaitMs = 5000;
    static void SetWriterLockWait(int milliseconds) noexcept;

private:
    struct TLine;
    struct TFileState;

    // Reads the file again when it changed on disk since the last look.
    void Refresh();
    void Load();
    // Runs change on a copy of the lines while holding the file's writer lock, after bringing
    // the lines up to date; when change reports a change the copy is written and becomes current.
    template <class Change>
    void Modify(Change change);
    void Commit(std::vector<TLine>& lines);
    std::string Encode(std::string_view text) const;
    TLine MakeLine(std::string text) const;

    std::string fileName_;
    mode_t newFileMode_ = kPrivateFileMode;
    std::vector<TLine> lines_;
    std::unique_ptr<TFileState> state_;  // what the file on disk looked like when last read
};

}  // namespace platform
