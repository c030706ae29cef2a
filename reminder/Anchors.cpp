/*
 * Reads the anchors file into two lists in memory, draws random lines from them and writes them
 * back. Loading decodes the whole file, splits and trims it, and sorts its lines by the section
 * header seen last. Saving writes the two lists alone, so comments and other sections do not reach
 * the new file. Draws go through a replaceable random source, and a question stays one string
 * until SplitAnswer cuts it.
 */
#include "reminder/Anchors.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileModes.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/text/Paths.h"

namespace reminder {
namespace {

// The casts matter where char is signed: a byte from 128 up would turn negative and be trimmed
// like a control character. Text of blanks alone gives an empty string.
std::string TrimControls(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// CR, LF and CR LF each end one line, so "a\r\nb\rc" gives "a", "b" and "c".
TLines SplitLines(const std::string& text) {
    TLines lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line break after it.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

TRandom ClockSeededRandom() {
    return [](int n) {
        // Reseeded from the clock before every draw.
        std::mt19937 engine(static_cast<unsigned>(std::random_device{}()) ^
                            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        // Both bounds are inclusive, hence n - 1; n = 0 would give an invalid range, so callers
        // check for an empty list first.
        return std::uniform_int_distribution<int>(0, n - 1)(engine);
    };
}

TAnchors::TAnchors() : random_(ClockSeededRandom()) {}

void TAnchors::LoadFromFile(const std::string& fileName) {
    fileName_ = fileName;
    questions_.clear();
    tasks_.clear();
    std::ifstream in(platform::Win1252ToUtf8(fileName), std::ios::binary);
    if (!in) throw platform::EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    enum { None, Questions, Tasks } section = None;
    for (const std::string& raw : SplitLines(platform::DecodeTextFile(bytes))) {
        const std::string line = TrimControls(raw);
        if (line.size() < 2 || line.compare(0, 2, "//") == 0) continue;
        if (line.compare(0, 2, "%%") == 0) {
            const std::string name = platform::AnsiUpperCase(TrimControls(line.substr(2)));
            section = name == "QUESTIONS" ? Questions : name == "TASKS" ? Tasks : None;
            continue;
        }
        if (section == Questions) questions_.push_back(line);
        if (section == Tasks) tasks_.push_back(line);
    }
}

void TAnchors::SaveToFile() const {
    if (fileName_.empty()) return;
    std::string text = "%%Questions\r\n";
    for (const auto& q : questions_) text += q + "\r\n";
    text += "\r\n%%Tasks\r\n";
    for (const auto& t : tasks_) text += t + "\r\n";

    // The user's own checks: a new file is the user's alone, a file replaced keeps its mode.
    platform::TFileReplacement replacement;
    int error = replacement.Begin(platform::ToSystemPath(fileName_), platform::kPrivateFileMode);
    // Each step runs only when those before it returned 0, so Commit is reached only after a full
    // write, and error keeps the first failure for the message.
    if (error == 0) error = replacement.Write(text.data(), text.size());
    if (error == 0) error = replacement.KeepTargetMode();
    if (error == 0) error = replacement.Commit();
    if (error != 0) throw platform::EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(error));
}

void TAnchors::GetLists(TLines* questionsOut, TLines* tasksOut) const {
    if (questionsOut != nullptr) *questionsOut = questions_;
    if (tasksOut != nullptr) *tasksOut = tasks_;
}

// Changes the lists in memory only, and a null pointer leaves its list as it was; the file follows
// at SaveToFile.
void TAnchors::SetLists(const TLines* questionsIn, const TLines* tasksIn) {
    if (questionsIn != nullptr) questions_ = *questionsIn;
    if (tasksIn != nullptr) tasks_ = *tasksIn;
}

void TAnchors::RandomQuestion(std::string& text) const {
    text = questions_.empty() ? std::string() : questions_[random_(static_cast<int>(questions_.size()))];
}

void TAnchors::RandomTask(std::string& text) const {
    text = tasks_.empty() ? std::string() : tasks_[random_(static_cast<int>(tasks_.size()))];
}

// Draws once over both lists laid end to end, so an even random source gives each line the same
// chance. With 3 questions and 2 tasks, a draw of 1 is the second question, and a draw of 4 is
// tasks_[4 - 3], the second task.
void TAnchors::RandomAnchor(std::string& text, bool& isQuestion) const {
    const int q = static_cast<int>(questions_.size());
    const int total = q + static_cast<int>(tasks_.size());
    if (total == 0) {
        text.clear();
        isQuestion = false;
        return;
    }
    const int n = random_(total);
    isQuestion = n < q;
    text = isQuestion ? questions_[n] : tasks_[n - q];
}

// Searching from the end keeps a ";" inside the question: "Day; or night?;Yes" gives "Day; or
// night?" and "Yes".
void SplitAnswer(std::string& text, std::string& answer) {
    answer.clear();
    const size_t semi = text.rfind(';');
    if (semi == std::string::npos) return;
    answer = text.substr(semi + 1);
    text.erase(semi);
}

}  // namespace reminder
