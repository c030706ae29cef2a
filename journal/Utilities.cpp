/*
 * Gathers helpers that mostly stand alone: timing, starting programs, copying a file with
 * messages, colour texts, a folder list and string cutting. The process routines share one error
 * number per thread, which failures set and LastError reads, so it must be read on the same thread
 * before the next start. ShellExec passes whatever is not executable on to ShellOpen. The two
 * colour routines search the same tables, system colours first, which lets a stored text read back
 * to the same value.
 */
#include "journal/Utilities.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "journal/shared/UiHooks.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/process/Process.h"
#include "platform/core/text/SysUtils.h"

namespace journal {
namespace {

// One per thread: a start on a worker thread does not disturb the number another thread is about
// to read.
thread_local int g_lastError = 0;

// The hook may be unset; the message is then dropped and the caller's result is the only sign of
// what happened.
void Show(const std::string& text, bool isError) {
    if (UiHooks().ShowMessage) UiHooks().ShowMessage(text, isError);
}

// A file that runs as a program: it has an execute bit.
bool IsExecutableFile(const std::string& name) {
    std::string path;
    if (platform::ResolveFileName(name, path).Failed()) return false;
    // Folders usually have an execute bit as well, so access is not enough to tell a program.
    return ::access(path.c_str(), X_OK) == 0 && platform::FileExists(name);
}

// Splits at characters up to code 32 outside double quotes; the unsigned cast keeps accented
// letters, negative as plain char, from counting as blanks. There is no escape for a quote, and an
// unclosed one runs to the end of the text.
std::vector<std::string> SplitParams(const std::string& params) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (char c : params) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (!quoted && static_cast<unsigned char>(c) <= 32) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

}  // namespace

// The clock is set before the body reads it, so a watch is running even if Start is never called.
TStopWatch::TStopWatch(TClock clock) : clock_(clock ? std::move(clock) : TClock(&std::chrono::steady_clock::now)) {
    start_ = clock_();
}

void TStopWatch::Start() { start_ = clock_(); }

std::string TStopWatch::ElapsedText() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start_).count();
    // The seconds wrap at 60 while the milliseconds are the plain remainder: 125007 ms gives 125 %
    // 60 = 5 and 7, so "5sec7".
    return std::to_string((ms / 1000) % 60) + "sec" + std::to_string(ms % 1000);
}

int LastError() { return g_lastError; }

int WinExecAndWait(const std::string& program, const std::vector<std::string>& args) {
    const platform::TProcessExit exit = platform::SpawnAndWait(program, args);
    if (!exit.Started) {
        g_lastError = exit.Errno;
        return 30;
    }
    // A signalled end is failure whatever ExitCode holds, so both are tested.
    if (!exit.Signaled && exit.ExitCode == 0) return 32;
    g_lastError = 0x2000 + (exit.Signaled ? 128 + exit.Signal : exit.ExitCode);
    return 30;
}

int ShellExec(const std::string& fileName, const std::string& params, const std::string& directory) {
    if (IsExecutableFile(fileName)) {
        const platform::TSpawnResult started = platform::Spawn(fileName, SplitParams(params), directory);
        // Set on success too, unlike in the other start routines, so an earlier error does not
        // survive a successful spawn.
        g_lastError = started.Errno;
        // ENOENT becomes 2, "not found"; every other failed start becomes 5.
        return started.Started ? 42 : (started.Errno == ENOENT ? 2 : 5);
    }
    return ShellOpen(fileName);
}

int ShellOpen(const std::string& target) {
    const platform::TOpenDocumentResult result = platform::OpenDocument(target);
    if (result.Started) return 42;
    // A refusal text means the target itself was turned down; without one, the opener failed to
    // start and the answer is 31.
    if (!result.Refusal.empty()) {
        g_lastError = result.Errno;
        // Only a target without a colon that is neither file nor folder counts as missing.
        const bool missing = target.find(':') == std::string::npos && !platform::FileExists(target) &&
                             !platform::DirectoryExists(target);
        return missing ? 2 : 5;
    }
    g_lastError = result.Errno;
    return 31;
}

bool CopyNewFile(const std::string& source, const std::string& dest, const std::string& existsText,
                 const std::string& doneFormat) {
    if (platform::FileExists(dest)) {
        Show(existsText, true);
        return false;
    }
    // The test above only picks the friendlier message. A file created between the two steps makes
    // this copy fail, and the user sees the error below instead.
    const platform::TFileStatus status = platform::CopyFile(source, dest, true);
    if (status.Failed()) {
        Show("The file \"" + dest + "\" could not be created. " + status.Message(), true);
        return false;
    }
    Show(platform::Format(doneFormat, {dest}), false);
    return true;
}

namespace {

struct TNamedColor {
    const char* name;
    uint32_t value;
};

// Red goes in the low byte: Rgb(255, 0, 0) is 0x0000FF and Rgb(0, 0, 128) is 0x800000.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// System colours are 0x80000000 + the system colour index.
constexpr TNamedColor kSystemColors[] = {
    {"clScrollBar", 0},        {"clBackground", 1},       {"clActiveCaption", 2},        {"clInactiveCaption", 3},
    {"clMenu", 4},             {"clWindow", 5},           {"clWindowFrame", 6},          {"clMenuText", 7},
    {"clWindowText", 8},       {"clCaptionText", 9},      {"clActiveBorder", 10},        {"clInactiveBorder", 11},
    {"clAppWorkSpace", 12},    {"clHighlight", 13},       {"clHighlightText", 14},       {"clBtnFace", 15},
    {"clBtnShadow", 16},       {"clGrayText", 17},        {"clBtnText", 18},             {"clInactiveCaptionText", 19},
    {"clBtnHighlight", 20},
};
// clGray and clSilver come before their aliases clDkGray and clLtGray: ColorToString names a
// value by the first entry that has it.
constexpr TNamedColor kFixedColors[] = {
    {"clAqua", Rgb(0, 255, 255)},     {"clBlack", Rgb(0, 0, 0)},        {"clBlue", Rgb(0, 0, 255)},
    {"clGray", Rgb(128, 128, 128)},   {"clDkGray", Rgb(128, 128, 128)}, {"clFuchsia", Rgb(255, 0, 255)},
    {"clGreen", Rgb(0, 128, 0)},      {"clLime", Rgb(0, 255, 0)},       {"clSilver", Rgb(192, 192, 192)},
    {"clLtGray", Rgb(192, 192, 192)}, {"clNavy", Rgb(0, 0, 128)},       {"clOlive", Rgb(128, 128, 0)},
    {"clRed", Rgb(255, 0, 0)},        {"clTeal", Rgb(0, 128, 128)},     {"clWhite", Rgb(255, 255, 255)},
    {"clYellow", Rgb(255, 255, 0)},
};

}  // namespace

// System colours have the top bit set and so come back negative: "clBtnFace" is 0x80000000 + 15 =
// 0x8000000F. Alias names such as "clDkGray" are read here although ColorToString does not write
// them.
int32_t ColorNameToColor(const std::string& name) {
    for (const auto& n : kSystemColors)
        if (name == n.name) return static_cast<int32_t>(0x80000000u + n.value);
    for (const auto& n : kFixedColors)
        if (name == n.name) return static_cast<int32_t>(n.value);
    return platform::StrToInt(name);
}

std::string ColorToString(int32_t color) {
    const auto value = static_cast<uint32_t>(color);
    for (const auto& n : kSystemColors)
        if (value == 0x80000000u + n.value) return n.name;
    for (const auto& n : kFixedColors)
        if (value == n.value) return n.name;
    // Exactly "$", eight digits and the closing null; a longer format needs a larger buffer.
    char text[10];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(value));
    return text;
}

// A folder that does not exist leaves the list as it was, while one that exists but cannot be
// listed leaves it empty.
void ListMethodFolders(platform::TStringList& list, const std::string& folder) {
    if (!platform::DirectoryExists(folder)) return;
    TBusyCursor busy;
    list.BeginUpdate();
    list.Clear();
    // Sorting is switched on before the first add, so each name goes to its place together with
    // its object.
    list.SetSorted(true);
    std::vector<platform::TFolderEntry> entries;
    if (platform::ListFolder(folder, entries).Ok()) {
        const std::string base = platform::IncludeTrailingPathDelimiter(folder);
        for (const auto& entry : entries) {
            // The length test comes first and spares the disk lookup; it also drops "." and ".."
            // should they be listed.
            if (entry.Name.size() <= 2 || !platform::FileExists(base + entry.Name + "/Index.html")) continue;
            const bool framework = platform::FileExists(base + entry.Name + "/Framework.txt");
            // The object slot carries the number itself, not an address: read it back as an
            // integer and never dereference or free it.
            list.AddObject(entry.Name, reinterpret_cast<void*>(static_cast<intptr_t>(framework ? 1 : 0)));
        }
    }
    list.EndUpdate();
}

// Each round cuts one item off the front: "x, y" adds "x", then "y" with its leading blank
// removed. Blank text leaves the list empty, and quotes do not protect a comma.
void SplitCommaList(const std::string& text, platform::TStrings& list) {
    list.Clear();
    std::string rest = platform::Trim(text);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (comma == std::string::npos) {
            list.Add(rest);
            break;
        }
        list.Add(rest.substr(0, comma));
        rest = platform::TrimLeft(rest.substr(comma + 1));
    }
}

void StripToColon(std::string& s) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos) return;
    s.erase(0, colon + 1);
    const size_t first = s.find_first_not_of(' ');
    // When only blanks follow the colon, nothing is found and the whole rest is erased, leaving
    // "".
    s.erase(0, first == std::string::npos ? s.size() : first);
}

// Works on both ends only; blank lines between text stay, and a tab counts as text and stops the
// trimming. All-blank text ends with b == e and becomes "".
void TrimBlankLines(std::string& s) {
    auto blank = [](char c) { return c == '\r' || c == '\n' || c == ' '; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    s = s.substr(b, e - b);
}

std::string LastFolderName(const std::string& path) {
    const std::string normal = platform::NormalizePathDelimiters(path);
    const size_t slash = normal.rfind('/');
    if (slash == std::string::npos) return "";
    // Cutting at the last slash drops the file name, or nothing after a trailing slash. "b/x.txt"
    // leaves "b", which has no earlier slash and is the answer itself; "/x.txt" leaves "".
    const std::string folder = normal.substr(0, slash);
    const size_t previous = folder.rfind('/');
    return previous == std::string::npos ? folder : folder.substr(previous + 1);
}

// Signs, blanks and decimal points fail; the length is not limited, so a passing text may still be
// too large for an integer.
bool IsDigitsOnly(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace journal
