/*
 * Keeps an ini file in memory as a list of parsed lines, answers lookups from it and writes
 * changes back by replacing the file. A read first calls Refresh, which compares the file's stat
 * data with the remembered state and loads the file again when they differ. A write goes through
 * Modify: it takes the writer lock, refreshes, lets a callback change a copy of the lines, and has
 * Commit store them. The lines and the remembered state must describe the same file content, so
 * after a write both move on only once the replacement succeeded. The typed reads and writes
 * convert text and go through ReadString and WriteString.
 */
#include "platform/core/files/FileReplacement.h"
#include "platform/core/settings/IniFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileModes.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"

namespace platform {

// One line of the file. The bytes on disk are kept so that lines nobody changed are written back
// exactly as they were, whatever their encoding; name and value are the parsed Windows-1252 view.
struct TIniFile::TLine {
    // Other covers blank lines, ";" comments, and lines with no "=" or nothing before it. Lookups
    // pass over them, but they are written back with the rest.
    enum class TKind { Other, Section, Key };
    std::string raw;    // the line as stored, without its line end
    TKind kind = TKind::Other;
    std::string name;   // section name or key, trimmed
    std::string value;  // the value as read: trimmed, one pair of enclosing quotes removed
};

// The file as last read or written.
struct TIniFile::TFileState {
    bool looked = false;  // the file has been looked at since construction or UpdateFile
    // From here to modified is the fingerprint that Refresh compares with a new stat. A file that
    // was replaced shows by its inode even if size and time agree.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool utf8 = false;          // lines are stored as UTF-8
    bool byteOrderMark = false;  // the file begins with a UTF-8 byte order mark
    // Taken from the first line break of the file and used for the whole file on writing, so mixed
    // line ends become one kind. It stays CRLF for a new file or one without a line break.
    std::string lineEnd = "\r\n";
    std::string loadError;  // why an existing file could not be read; writing it is refused
};

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Trims first, so blanks inside the quotes survive. Both ends must carry the same quote: "a" gives
// a, while 'a" stays as it is.
std::string Unquote(std::string_view value) {
    value = TrimView(value);
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string SystemError(int error) { return FromSystemPath(std::strerror(error)); }

// A value as it goes into the file: line breaks become blanks, and a value that would not read
// back as it is (blanks at its ends, enclosing quotes) is put inside double quotes.
std::string StoredValue(std::string_view value) {
    std::string result;
    result.reserve(value.size() + 2);
    for (size_t i = 0; i < value.size(); ++i) {
        // A CRLF is one break: the CR is skipped and the LF becomes the blank, so "a\r\nb" is
        // stored as "a b", with one blank.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        result += (value[i] == '\r' || value[i] == '\n') ? ' ' : value[i];
    }
    // Reading takes off just one pair of quotes, so a value that is itself "x" with its quotes is
    // stored as ""x"" and comes back whole.
    if (!result.empty() && (IsTrimmed(result.front()) || IsTrimmed(result.back()) ||
                            (result.size() >= 2 && IsQuote(result.front()) && result.front() == result.back())))
        result = '"' + result + '"';
    return result;
}

// The value that reading gives back after writing value.
std::string ValueAsRead(std::string_view value) { return Unquote(StoredValue(value)); }

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// MakeLine ends a section name at the first "]", so "a]b" would read back as "a", and a line break
// would split the header in two. An empty name passes and is stored as "[]".
std::string CheckedSection(std::string_view section, const std::string& fileName) {
    const std::string_view name = TrimView(section);
    if (name.find(']') != std::string_view::npos || HasLineBreak(name))
        throw EIniFileError("The section name \"" + std::string(section) + "\" cannot be stored in " + fileName);
    return std::string(name);
}

// Refuses names that MakeLine would read as something else: "=" would end the key early, a leading
// ";" makes a comment and a leading "[" a section header.
std::string CheckedKey(std::string_view key, const std::string& fileName) {
    const std::string_view name = TrimView(key);
    if (name.empty() || name.find('=') != std::string_view::npos || name.front() == ';' || name.front() == '[' ||
        HasLineBreak(name))
        throw EIniFileError("The key \"" + std::string(key) + "\" cannot be stored in " + fileName);
    return std::string(name);
}

// Takes a comma or a point as the decimal mark, whatever the locale. "1,5" gives 1.5; "1,234.5"
// becomes "1.234.5", where parsing stops at the second point, and is refused. result is left
// untouched on failure.
bool ParseIniFloat(std::string_view text, double& result) {
    std::string number(TrimView(text));
    // from_chars does not accept a leading plus sign.
    if (!number.empty() && number.front() == '+') number.erase(0, 1);
    for (char& c : number)
        if (c == ',') c = '.';
    if (number.empty()) return false;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be used up, so "12abc" is no number. from_chars also reads "inf" and
    // "nan", which the last test turns away.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return false;
    result = value;
    return true;
}

// Shared by the whole process: a change applies to later lock attempts of every TIniFile, while a
// wait already begun keeps its deadline.
std::atomic<int> g_writer_lock_wait_ms{TIniFile::kWriterLockWaitMs};

// Holds the file's writer lock: ini writers in every process take turns per file, so each one
// changes the latest file and no change is lost. The lock is an empty file of the writer's own
// beside the ini file, "." + its name + ".lock", 0600 and never reached through a link: a folder
// or file that others can open is never locked, so nobody else can hold the writers off. The wait
// is bounded; a lock not had by then is the write's failure.
class TWriterLock {
public:
    // error receives 0, or the errno why the lock could not be had (EWOULDBLOCK: still held by
    // another writer when the wait ended).
    TWriterLock(const std::string& systemTarget, int& error) {
        // "conf/app.ini" gives "conf/.app.ini.lock", and "app.ini" without a folder gives
        // ".app.ini.lock".
        const size_t slash = systemTarget.rfind('/');
        const std::string lockPath = slash == std::string::npos
                                         ? "." + systemTarget + ".lock"
                                         : systemTarget.substr(0, slash + 1) + "." + systemTarget.substr(slash + 1) + ".lock";
        // O_CLOEXEC matters for the lock itself: a started program that inherited the descriptor
        // would keep the flock alive after this process closed its own.
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kPrivateFileMode);
        if (fd_ < 0) {
            // With O_NOFOLLOW a link at the lock's path fails with ELOOP, which is reported as a
            // denied access.
            error = errno == ELOOP ? EACCES : errno;
            return;
        }
        struct stat info {};
        // O_CREAT also opens what was already there, so the opened descriptor is examined, not the
        // path, which could name something else by now.
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            error = EACCES;
            Release();
            return;
        }
        // A steady clock, so that setting the system time neither stretches nor cuts the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_writer_lock_wait_ms.load());
        // flock has no time limit of its own, so the lock is tried without blocking every 5 ms
        // until the deadline.
        for (;;) {
            // Success leaves error unwritten, so the caller must pass it in as 0, as Modify does.
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            // Checked after the attempt, so a wait of 0 ms still tries once.
            if (std::chrono::steady_clock::now() >= deadline) {
                // The last attempt may have ended with EINTR; Modify recognises a wait that ran
                // out by EWOULDBLOCK.
                errno = EWOULDBLOCK;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Saved before Release, whose close may change errno.
        error = errno;
        Release();
    }
    // The lock file stays on disk. Were it deleted, a writer waiting on the old file and one
    // creating a new file could both believe they hold the lock.
    ~TWriterLock() { Release(); }
    TWriterLock(const TWriterLock&) = delete;
    TWriterLock& operator=(const TWriterLock&) = delete;

private:
    void Release() noexcept {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
        // The destructor also runs after a constructor that gave up and released; -1 keeps it from
        // closing a descriptor number that may have been reused.
        fd_ = -1;
    }
    int fd_ = -1;
};

// The file that a write replaces: a symbolic link is followed, so the link stays a link.
std::string WriteTarget(const std::string& systemPath) {
    struct stat info {};
    // lstat looks at the link itself, where stat would describe the file behind it.
    if (::lstat(systemPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(systemPath.c_str(), nullptr)) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    // Also reached for a link that realpath cannot resolve, such as one to a missing file; the
    // link's own path is then the target.
    return systemPath;
}

}  // namespace

// Does not touch the disk: the state starts with looked unset, so the first read or write loads
// the file.
TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)), state_(std::make_unique<TFileState>()) {}

// Defined here because destroying state_ needs the complete TFileState, which this file defines.
TIniFile::~TIniFile() = default;


// A negative wait restores the default; 0 means a single attempt.
void TIniFile::SetWriterLockWait(int milliseconds) noexcept {
    g_writer_lock_wait_ms.store(milliseconds < 0 ? kWriterLockWaitMs : milliseconds);
}

// Makes the next Refresh load the file even if its fingerprint is unchanged. Nothing is read here.
void TIniFile::UpdateFile() { state_->looked = false; }

std::string TIniFile::Encode(std::string_view text) const {
    return state_->utf8 ? Win1252ToUtf8(text) : std::string(text);
}

// Parses loaded lines and newly written ones alike, so the lines in memory after a write match
// what loading them would give. text is Windows-1252; raw follows the encoding in state_, which
// must therefore be set before.
TIniFile::TLine TIniFile::MakeLine(std::string text) const {
    TLine line;
    line.raw = Encode(text);
    const std::string_view trimmed = TrimView(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        line.kind = TLine::TKind::Section;
        std::string_view name = trimmed.substr(1);
        // Text after the "]" is ignored, and a missing "]" takes the rest of the line: "[Main"
        // reads as section Main.
        name = name.substr(0, name.find(']'));
        line.name = std::string(TrimView(name));
    } else if (!trimmed.empty() && trimmed.front() != ';') {
        // The first "=" divides the line, so "a=b=c" is key a with the value "b=c".
        const size_t equals = trimmed.find('=');
        if (equals != std::string_view::npos && !TrimView(trimmed.substr(0, equals)).empty()) {
            line.kind = TLine::TKind::Key;
            line.name = std::string(TrimView(trimmed.substr(0, equals)));
            line.value = Unquote(trimmed.substr(equals + 1));
        }
    }
    return line;
}

// A file that was missing and still is counts as unchanged. After a failed open the stored
// fingerprint does not match a real file, so the next call tries again.
void TIniFile::Refresh() {
    TFileState& state = *state_;
    if (state.looked) {
        struct stat info {};
        const bool exists = ::stat(ToSystemPath(fileName_).c_str(), &info) == 0;
        if (exists == state.exists &&
            (!exists || (info.st_dev == state.device && info.st_ino == state.inode && info.st_size == state.size &&
                         info.st_mtim.tv_sec == state.modified.tv_sec &&
                         info.st_mtim.tv_nsec == state.modified.tv_nsec)))
            return;
    }
    Load();
}

// Throws no error of its own for an unreadable file: it leaves the lines empty and sets loadError.
// Reads then give their defaults, while Modify refuses to write.
void TIniFile::Load() {
    TFileState fresh;
    fresh.looked = true;
    lines_.clear();
    const int fd = ::open(ToSystemPath(fileName_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an ordinary empty one that the first write creates. Other errors mean
        // that something may be there, which a write must not replace unread.
        if (errno != ENOENT && errno != ENOTDIR) {
            fresh.exists = true;
            fresh.loadError = SystemError(errno);
        }
        *state_ = std::move(fresh);
        return;
    }
    std::string content;
    struct stat info {};
    // Taken before reading: if the file is changed meanwhile, the older size or time is remembered
    // and the next Refresh can notice the difference.
    bool ok = ::fstat(fd, &info) == 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fresh.loadError = SystemError(errno);
            ok = false;
        }
        if (n <= 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    // Here only fstat can have failed without a message, since a failed read has set its own
    // above.
    if (fresh.loadError.empty() && !ok) fresh.loadError = SystemError(errno);
    ::close(fd);
    fresh.exists = true;
    fresh.device = info.st_dev;
    fresh.inode = info.st_ino;
    fresh.size = info.st_size;
    fresh.modified = info.st_mtim;
    if (!fresh.loadError.empty()) {
        *state_ = std::move(fresh);
        return;
    }

    std::string_view text(content);
    // The mark has to go before parsing, or a "[" on the first line would not be the line's first
    // character.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        fresh.byteOrderMark = true;
        text.remove_prefix(3);
        // A mark alone does not decide: if the rest is not valid UTF-8, the lines are taken as
        // Windows-1252, and the mark is still written back.
        fresh.utf8 = IsValidUtf8(text);
    } else {
        fresh.utf8 = LooksLikeUtf8(text);
    }
    const size_t firstBreak = text.find('\n');
    if (firstBreak != std::string_view::npos) fresh.lineEnd = (firstBreak > 0 && text[firstBreak - 1] == '\r') ? "\r\n" : "\n";
    *state_ = std::move(fresh);

    // state_ was set just before because MakeLine reads its encoding. A break at the end of the
    // file adds no empty line, and a last line without a break is kept like the others.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        TLine line = MakeLine(state_->utf8 ? Utf8ToWin1252(raw) : std::string(raw));
        // Puts the original bytes back in place of those MakeLine encoded, since converting there
        // and back need not give the same bytes.
        line.raw = std::string(raw);
        lines_.push_back(std::move(line));
    }
}

namespace {

// The first section of a name is the one found; later ones with the same name stay hidden from
// reads. Returns npos when there is none.
template <class Lines>
size_t FindSection(const Lines& lines, std::string_view section) {
    const std::string_view name = TrimView(section);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == std::decay_t<decltype(lines[i])>::TKind::Section && SameText(lines[i].name, name)) return i;
    return std::string::npos;
}

// The index of the next section header, or the number of lines after the last section. The
// section's content is header + 1 up to, but not including, this index.
template <class Lines>
size_t SectionEnd(const Lines& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != std::decay_t<decltype(lines[i])>::TKind::Section) ++i;
    return i;
}

// Accepts npos as header, so callers can pass FindSection's result straight in. Of several equal
// keys in the section the first is found.
template <class Lines>
size_t FindKey(const Lines& lines, size_t header, std::string_view key) {
    if (header == std::string::npos) return std::string::npos;
    const std::string_view name = TrimView(key);
    const size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines[i].kind == std::decay_t<decltype(lines[i])>::TKind::Key && SameText(lines[i].name, name)) return i;
    return std::string::npos;
}

}  // namespace

// Runs one change under the writer lock. change edits the lines it is given and returns whether it
// altered them; on false the ini file is not written. If anything throws, lines_ still holds what
// was last loaded.
template <class Change>
void TIniFile::Modify(Change change) {
    // The lock is named after the link's target, so writers that come through a link and through
    // the real path meet at the same lock file.
    const std::string target = WriteTarget(ToSystemPath(fileName_));
    int lockError = 0;
    TWriterLock lock(target, lockError);
    if (lockError == EWOULDBLOCK)
        throw EIniFileError("Unable to write to " + fileName_ + ": another program is still writing it");
    if (lockError != 0) throw EIniFileError("Unable to write to " + fileName_ + ": " + SystemError(lockError));
    // Must follow the lock: with the lines read earlier, a change that another writer made in
    // between would be overwritten.
    Refresh();
    if (!state_->loadError.empty())
        throw EIniFileError("Unable to write to " + fileName_ + ": " + state_->loadError);
    std::vector<TLine> lines = lines_;
    if (!change(lines)) return;
    Commit(lines);
    // After Commit, which may have re-encoded the raw text of these lines.
    lines_ = std::move(lines);
}

// Relies on Modify holding the lock and having refreshed. Each step runs only if those before it
// succeeded, and the state is updated after the last one, so a failure leaves it describing the
// old file.
void TIniFile::Commit(std::vector<TLine>& lines) {
    const std::string target = WriteTarget(ToSystemPath(fileName_));

    std::string content = state_->byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const TLine& line : lines) {
        content += line.raw;
        content += state_->lineEnd;
    }
    // A Windows-1252 file whose write took away the last bytes that were not UTF-8 ("Ã©" left
    // beside a changed value) would read as UTF-8 next time, and its other values would change:
    // such a file is written as UTF-8 instead, so that every value reads back as it was.
    const bool toUtf8 = !state_->utf8 && LooksLikeUtf8(content);
    if (toUtf8) {
        // Only raw changes; name and value are Windows-1252 in either case.
        for (TLine& line : lines) line.raw = Win1252ToUtf8(line.raw);
        content.clear();
        for (const TLine& line : lines) {
            content += line.raw;
            content += state_->lineEnd;
        }
    }

    // A new file gets the mode asked for; a file replaced keeps its own. The commit makes the
    // rename itself durable.
    TFileReplacement replacement;
    // An existing file's replacement starts out private and gets the target's mode from
    // KeepTargetMode once it is written.
    int error = replacement.Begin(target, state_->exists ? 0600 : newFileMode_);
    if (error == 0) error = replacement.Write(content.data(), content.size());
    if (error == 0 && state_->exists) error = replacement.KeepTargetMode();
    struct stat info {};
    // Taken from the open replacement before it is put in place. It is this file's inode, size and
    // time that Refresh must find later; a stat of the path afterwards could describe someone
    // else's newer file and hide that change.
    if (error == 0 && ::fstat(replacement.Descriptor(), &info) != 0) error = errno;
    if (error == 0) error = replacement.Commit();
    if (error != 0) throw EIniFileError("Unable to write to " + fileName_ + ": " + SystemError(error));
    // Not earlier: had the commit failed, the file and lines_ would still be Windows-1252.
    if (toUtf8) state_->utf8 = true;
    state_->looked = true;
    state_->exists = true;
    state_->device = info.st_dev;
    state_->inode = info.st_ino;
    state_->size = info.st_size;
    state_->modified = info.st_mtim;
}

// The default stands in for a missing key only; a key with nothing after its "=" gives an empty
// string.
std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) {
    Refresh();
    const size_t line = FindKey(lines_, FindSection(lines_, section), key);
    return line == std::string::npos ? std::string(defaultValue) : lines_[line].value;
}

// Changes the first matching key, the one reads see, or adds the key, and the section too if
// needed. The names are checked before the lock is taken, so a bad name touches no file.
void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sectionName = CheckedSection(section, fileName_);
    const std::string keyName = CheckedKey(key, fileName_);
    const std::string stored = StoredValue(value);
    const std::string asRead = ValueAsRead(value);
    Modify([&](std::vector<TLine>& lines) {
        const size_t header = FindSection(lines, sectionName);
        if (header == std::string::npos) {
            // One blank line sets the new section apart, unless the file is empty or already ends
            // in a blank line.
            if (!lines.empty() && !TrimView(lines.back().raw).empty()) lines.push_back(MakeLine(""));
            lines.push_back(MakeLine("[" + sectionName + "]"));
            lines.push_back(MakeLine(keyName + "=" + stored));
            return true;
        }
        const size_t existing = FindKey(lines, header, keyName);
        if (existing != std::string::npos) {
            // Compares with what reading would return, not with the stored text, so a value that
            // differs only in its quoting or outer blanks causes no write.
            if (lines[existing].value == asRead) return false;
            // Keeps the key's spelling from the file; the spacing and quoting of the old line are
            // not kept.
            lines[existing] = MakeLine(lines[existing].name + "=" + stored);
            return true;
        }
        // A new key goes behind the section's last key, ahead of blank lines and comments that
        // follow it. With the header at 3, keys at 4 and 5 and a blank at 6, it is inserted at 6;
        // without keys it goes right under the header.
        size_t last = header;
        const size_t end = SectionEnd(lines, header);
        for (size_t i = header + 1; i < end; ++i)
            if (lines[i].kind == TLine::TKind::Key) last = i;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), MakeLine(keyName + "=" + stored));
        return true;
    });
}

// A missing key, an empty value and text that is no integer all give the default.
int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) {
    int value = 0;
    return TryStrToInt(ReadString(section, key, ""), value) ? value : defaultValue;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

// Any integer other than 0 counts as true. The default goes through as 1 or 0, so text that is no
// integer gives it back unchanged.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) {
    double value = 0;
    return ParseIniFloat(ReadString(section, key, ""), value) ? value : defaultValue;
}

// to_chars writes the shortest text that reads back as the same double, with a point in every
// locale; 64 characters are ample for that. An infinity or NaN is stored as a word, which
// ReadFloat answers with its default.
void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    WriteString(section, key, error == std::errc() ? std::string_view(buffer, end - buffer) : std::string_view("0"));
}

namespace {
using TDateParser = bool (*)(std::string_view, TDateTime&);
// An empty text, from a missing key or an empty value, gives the default without asking the
// parser, as does text the parser rejects.
TDateTime ReadWith(TDateParser parse, const std::string& text, TDateTime defaultValue) {
    TDateTime value = 0;
    return !text.empty() && parse(text, value) ? value : defaultValue;
}
}  // namespace

TDateTime TIniFile::ReadDate(std::string_view section, std::string_view key, TDateTime defaultValue) {
    return ReadWith(&TryStrToDate, ReadString(section, key, ""), defaultValue);
}

TDateTime TIniFile::ReadTime(std::string_view section, std::string_view key, TDateTime defaultValue) {
    return ReadWith(&TryStrToTime, ReadString(section, key, ""), defaultValue);
}

TDateTime TIniFile::ReadDateTime(std::string_view section, std::string_view key, TDateTime defaultValue) {
    return ReadWith(&TryStrToDateTime, ReadString(section, key, ""), defaultValue);
}

void TIniFile::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, DateToStr(value));
}

void TIniFile::WriteTime(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, TimeToStr(value));
}

void TIniFile::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, DateTimeToStr(value));
}

// Names come in file order. A repeated key is listed once, at its first place, since FindKey
// returns that index: a, b, a gives a, b.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) {
    Refresh();
    std::vector<std::string> keys;
    const size_t header = FindSection(lines_, section);
    if (header == std::string::npos) return keys;
    const size_t end = SectionEnd(lines_, header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == TLine::TKind::Key && FindKey(lines_, header, lines_[i].name) == i)
            keys.push_back(lines_[i].name);
    return keys;
}

// Uses the same first-occurrence test as for keys, so each listed section is the one that lookups
// by that name reach.
std::vector<std::string> TIniFile::ReadSections() {
    Refresh();
    std::vector<std::string> sections;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == TLine::TKind::Section && FindSection(lines_, lines_[i].name) == i)
            sections.push_back(lines_[i].name);
    return sections;
}

// The values are the parsed ones, without outer blanks and quotes, and match what ReadString
// returns for the same key.
std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) {
    Refresh();
    std::vector<std::string> values;
    const size_t header = FindSection(lines_, section);
    if (header == std::string::npos) return values;
    const size_t end = SectionEnd(lines_, header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == TLine::TKind::Key && FindKey(lines_, header, lines_[i].name) == i)
            values.push_back(lines_[i].name + "=" + lines_[i].value);
    return values;
}

void TIniFile::ReadSection(std::string_view section, TStrings& strings) { strings.SetLines(ReadSection(section)); }

void TIniFile::ReadSections(TStrings& strings) { strings.SetLines(ReadSections()); }

void TIniFile::ReadSectionValues(std::string_view section, TStrings& strings) {
    strings.SetLines(ReadSectionValues(section));
}

bool TIniFile::SectionExists(std::string_view section) {
    Refresh();
    return FindSection(lines_, section) != std::string::npos;
}

// Also true for a key with an empty value, which ReadString with an empty default cannot tell from
// a missing one.
bool TIniFile::ValueExists(std::string_view section, std::string_view key) {
    Refresh();
    return FindKey(lines_, FindSection(lines_, section), key) != std::string::npos;
}

// Removes every section of this name: if only the first went, the next one would come into view
// and the section would seem to exist still. The search starts afresh each time because erasing
// moves the indexes.
void TIniFile::EraseSection(std::string_view section) {
    Modify([&](std::vector<TLine>& lines) {
        bool changed = false;
        for (size_t header = FindSection(lines, section); header != std::string::npos;
             header = FindSection(lines, section)) {
            // Comments and blank lines up to the next header belong to the section and go with it.
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                        lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, header)));
            changed = true;
        }
        return changed;
    });
}

// Works in the first section of the name and removes repeated keys too, since a later one would
// otherwise take the deleted one's place in reads. The header's index stays valid because the
// erased lines lie behind it; a missing section ends the loop at once.
void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Modify([&](std::vector<TLine>& lines) {
        const size_t header = FindSection(lines, section);
        bool changed = false;
        for (size_t line = FindKey(lines, header, key); line != std::string::npos; line = FindKey(lines, header, key)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
            changed = true;
        }
        return changed;
    });
}

// Adds an empty section at the end of the file; if the name is already there, the ini file is not
// rewritten.
void TIniFile::EnsureSection(std::string_view section) {
    const std::string sectionName = CheckedSection(section, fileName_);
    Modify([&](std::vector<TLine>& lines) {
        if (FindSection(lines, sectionName) != std::string::npos) return false;
        if (!lines.empty() && !TrimView(lines.back().raw).empty()) lines.push_back(MakeLine(""));
        lines.push_back(MakeLine("[" + sectionName + "]"));
        return true;
    });
}

}  // namespace platform
