#pragma once
// The user's reality checks: questions with the answer that is right or likely in the physical
// world, and tasks, kept in the anchors file "Anchors.cfg".
//
// File format, Windows-1252 with CR LF line ends (a valid UTF-8 file is converted on reading).
// Each line is trimmed of blanks and control characters, then:
//   - a line of fewer than two characters is skipped;
//   - "//" at its start makes it a comment;
//   - "%%" at its start makes it a section header: "QUESTIONS" and "TASKS" (any case, blanks
//     allowed after "%%") start those sections, any other name a section that is ignored;
//   - any other line belongs to the current section; lines before the first header are ignored.
// A question line is the question, ";" and the answer (everything after the last ";").
// Saving writes "%%Questions", the questions, one empty line, "%%Tasks", the tasks.

#include <functional>
#include <string>
#include <vector>

namespace reminder {

using TLines = std::vector<std::string>;
// Draws a whole number from 0 to N - 1 (N > 0).
using TRandom = std::function<int(int n)>;
// A random source seeded from the clock.
TRandom ClockSeededRandom();

class TAnchors {
public:
    TAnchors();

    // Records the file name and empties both lists, then reads the file. A file that cannot be
    // read raises EFOpenError (the name is recorded all the same, so a later save creates it).
    void LoadFromFile(const std::string& fileName);
    // Writes the lists to the recorded file, through a temporary file that replaces the old one,
    // so a failed save (EFCreateError) leaves the old file whole. A new file is the user's alone
    // (0600); a file replaced keeps its mode. No file name: does nothing.
    void SaveToFile() const;

    void GetLists(TLines* questionsOut, TLines* tasksOut) const;
    void SetLists(const TLines* questionsIn, const TLines* tasksIn);

    // Draws one line; an empty list gives an empty text.
    void RandomQuestion(std::string& text) const;
    void RandomTask(std::string& text) const;
    void RandomAnchor(std::string& text, bool& isQuestion) const;

    const TLines& Questions() const { return questions_; }
    const TLines& Tasks() const { return tasks_; }
    const std::string& FileName() const { return fileName_; }
    void SetRandom(TRandom random) { random_ = std::move(random); }  // test hook

private:
    TLines questions_;      // question lines as stored: text, ";", answer
    TLines tasks_;
    std::string fileName_;  // the file loaded and written
    TRandom random_;
};

// Splits a question line at its last ";": Text keeps what comes before, Answer gets what comes
// after. Without ";", Text stays whole and Answer is empty.
void SplitAnswer(std::string& text, std::string& answer);

}  // namespace reminder
