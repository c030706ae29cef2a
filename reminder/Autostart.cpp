/*
 * Keeps the start-at-login entry as a desktop file, so what is on disk is the only state and
 * nothing is cached between calls. Looking up, adding and removing all go through MatchingEntries,
 * which makes them agree on which spellings of a name are the same entry. Adding builds the Exec
 * value with QuoteExecArgument, and SplitExecLine undoes those steps in reverse order. Names and
 * paths come in as Windows-1252 and are turned into UTF-8 before they reach the disk.
 */
#include "reminder/Autostart.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"

namespace reminder {
namespace {

// A relative or empty XDG_CONFIG_HOME is ignored, as a value must start with '/' to be taken, and
// HOME is used instead. With HOME unset as well the result is "/.config".
std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(platform::AsciiLowerChar(static_cast<unsigned char>(c)));
    return s;
}

// The files in the autostart folder whose name is NAME.desktop without regard to case.
std::vector<std::string> MatchingEntries(const std::string& name) {
    std::vector<std::string> found;
    const std::string folder = AutostartFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    // Both sides are lowered in the same way, so "Tessaly" also finds TESSALY.desktop.
    const std::string wanted = Lower(platform::Win1252ToUtf8(name) + ".desktop");
    while (dirent* entry = ::readdir(dir))
        if (Lower(entry->d_name) == wanted) found.push_back(folder + entry->d_name);
    ::closedir(dir);
    return found;
}

// A file that cannot be read gives no lines and so counts as not hidden.
bool IsHidden(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // The prefix test is only a quick filter: "Hidden[de]=true" passes it too and is dropped
        // by the exact key comparison below. Keys in other groups do not count.
        if (inEntry && line.rfind("Hidden", 0) == 0) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            if (key == "Hidden" && Lower(value) == "true") return true;
        }
    }
    return false;
}

}  // namespace

std::string AutostartFolder() { return ConfigHome() + "/autostart/"; }

std::string QuoteExecArgument(const std::string& program) {
    const std::string utf8 = platform::Win1252ToUtf8(program);
    static const char* reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted as well, as it would otherwise vanish from the line.
    const bool quote = utf8.empty() || utf8.find_first_of(reserved) != std::string::npos;
    std::string arg;
    for (char c : utf8) {
        // A single percent sign starts a field code in an Exec line, so a literal one is doubled,
        // quoted or not.
        if (c == '%') {
            arg += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        arg += c;
    }
    // Quoting comes first and string escaping second, so a backslash added above is doubled below:
    // /a$b becomes "/a\$b" here and "/a\\$b" in the file.
    if (quote) arg = '"' + arg + '"';
    // The value is a desktop-entry string, which escapes its own backslashes and line breaks.
    std::string value;
    for (char c : arg) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

// Works in two passes: the first takes off the string escapes, the second splits at spaces outside
// quotes. So "/a\\$b" turns into "/a\$b" and then into the single argument /a$b.
std::vector<std::string> SplitExecLine(const std::string& exec) {
    std::string unescaped;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            const char n = exec[++i];
            unescaped += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            unescaped += exec[i];
        }
    }
    std::vector<std::string> args;
    std::string current;
    // inArg records that an argument has begun even while it has no characters, so "" yields an
    // empty argument and several spaces in a row yield none.
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
                current += '%';
                ++i;
            } else {
                current += c;
            }
        } else if (c == '"') {
            quoted = inArg = true;
        } else if (c == ' ') {
            if (inArg) args.push_back(platform::Utf8ToWin1252(current));
            current.clear();
            inArg = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += '%';
            inArg = true;
            ++i;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(platform::Utf8ToWin1252(current));
    return args;
}

bool IsInRunKey(const std::string& name) {
    for (const auto& path : MatchingEntries(name))
        if (!IsHidden(path)) return true;
    return false;
}

void AddToRunKey(const std::string& name, const std::string& programPath) {
    const std::string folder = AutostartFolder();
    // Folders made on the way are the user's alone, as every folder the suite makes.
    (void)platform::CreateFolder(platform::ExcludeTrailingPathDelimiter(platform::FromSystemPath(folder)));
    const std::string utf8Name = platform::Win1252ToUtf8(name);
    const std::string path = folder + Lower(utf8Name) + ".desktop";
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + utf8Name +
                             "\nComment=Reality-check reminder of the Dravona suite\nExec=" +
                             QuoteExecArgument(programPath) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // An entry holds nothing private: it is readable as the desktop's own entries are.
    platform::TFileReplacement entry;
    // The new text is written and flushed before other spellings are removed, so a failure up to
    // here returns with the existing entries untouched.
    if (entry.Begin(path, 0644) != 0 || entry.Write(text.data(), text.size()) != 0 || entry.Flush() != 0) return;
    // One entry only: other spellings of the name go, so the entry written is the one in force.
    for (const auto& other : MatchingEntries(name))
        if (other != path) ::unlink(other.c_str());
    (void)entry.Commit();
}

// Hidden entries are deleted too, since the match goes by file name alone.
void RemoveFromRunKey(const std::string& name) {
    for (const auto& path : MatchingEntries(name)) ::unlink(path.c_str());
}

}  // namespace reminder
