#include "tools/datagen/Entries.h"

#include <cstdio>

#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/Paragraphs.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"
#include "tools/datagen/sources/DataGenError.h"
#include "tools/datagen/sources/Schema.h"
#include "tools/datagen/sources/SourceText.h"

namespace datagen {

namespace {

constexpr int kDreamTitleChapter = -10;
constexpr int kDiaryTitleChapter = -20;

int ParseSetting(const std::string& value, int low, int high, const std::string& file, int line,
                 const std::string& key) {
    const std::string text = platform::Trim(value);
    if (text.size() == 1 || text.size() == 2) {
        bool digits = true;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        if (digits) {
            const int v = std::stoi(text);
            if (v >= low && v <= high) return v;
        }
    }
    throw EDataGenError(file, line, "\"" + key + "\" takes a number from " + std::to_string(low) + " to " +
                                        std::to_string(high));
}

void ParseHead(const std::string& line, TJournalEntry& entry, const std::string& file, int number) {
    char kind[16] = {};
    int y = 0, m = 0, d = 0, hh = -1, mm = -1;
    char end = 0;
    const int n = std::sscanf(line.c_str(), "@%15s %4d-%2d-%2d %2d:%2d%c", kind, &y, &m, &d, &hh, &mm, &end);
    const std::string k = kind;
    if ((k != "DREAM" && k != "DIARY") || (n != 4 && n != 6))
        throw EDataGenError(file, number, "an entry begins with \"@DREAM YYYY-MM-DD [HH:MM]\" or \"@DIARY ...\"");
    platform::TDateTime date;
    if (!platform::TryEncodeDate(y, m, d, date)) throw EDataGenError(file, number, "the date is no day of the calendar");
    if (n == 6) {
        if (hh > 23 || mm > 59 || hh < 0 || mm < 0) throw EDataGenError(file, number, "the time is no time of day");
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", hh, mm);
        entry.Time = text;
    }
    entry.Diary = k == "DIARY";
    entry.Year = y;
    entry.Month = m;
    entry.Day = d;
}

// The MemberID of the first chapter of a list in primary order.
int FirstChapter(engine::TStrataTable& chapters, int section, int chapter) {
    for (chapters.First(); !chapters.Eof(); chapters.Next())
        if (chapters.FieldByName("SectionID")->AsInteger() == section &&
            chapters.FieldByName("ChapterID")->AsInteger() == chapter)
            return chapters.FieldByName("MemberID")->AsInteger();
    throw EDataGenError("Chapter.DAT has no text field in section " + std::to_string(section) + ", list " +
                        std::to_string(chapter));
}

void AppendText(engine::TStrataTable& texts, int journalID, int chapterID, const std::string& text) {
    texts.Append();
    texts.FieldByName("JournalID")->SetAsInteger(journalID);
    texts.FieldByName("ChapterID")->SetAsInteger(chapterID);
    texts.FieldByName("Description")->SetAsString(text);
    texts.Post();
}

}  // namespace

std::vector<TJournalEntry> ReadEntries(const std::string& file) {
    const std::vector<std::string> lines = ReadSourceLines(file);
    std::vector<TJournalEntry> entries;
    std::size_t i = 0;
    while (i < lines.size() && (platform::Trim(lines[i]).empty() || lines[i][0] == '#')) ++i;
    while (i < lines.size()) {
        const int number = static_cast<int>(i + 1);
        if (lines[i].empty() || lines[i][0] != '@')
            throw EDataGenError(file, number, "an entry must begin with an \"@DREAM\" or \"@DIARY\" line");
        TJournalEntry entry;
        entry.Line = number;
        ParseHead(platform::TrimRight(lines[i]), entry, file, number);
        ++i;
        // Settings up to the first empty line.
        for (; i < lines.size() && !platform::Trim(lines[i]).empty(); ++i) {
            const int at = static_cast<int>(i + 1);
            const std::size_t colon = lines[i].find(':');
            if (colon == std::string::npos) throw EDataGenError(file, at, "a setting has the form \"key: value\"");
            const std::string key = platform::Trim(lines[i].substr(0, colon));
            const std::string value = platform::Trim(lines[i].substr(colon + 1));
            if (key == "title") {
                if (value.size() > 80) throw EDataGenError(file, at, "a title has at most 80 characters");
                entry.Title = value;
            } else if (key == "hidden") entry.Hidden = ParseSetting(value, 0, 1, file, at, key);
            else if (key == "lucid") entry.Lucid = ParseSetting(value, 0, 4, file, at, key);
            else if (key == "incubated") entry.Incubated = ParseSetting(value, 0, 1, file, at, key);
            else if (key == "psi") entry.Psi = ParseSetting(value, 0, 1, file, at, key);
            else if (key == "language") entry.LanguageID = ParseSetting(value, 1, 99, file, at, key);
            else throw EDataGenError(file, at, "unknown setting \"" + key + "\"");
        }
        // Paragraphs up to the next "@" line.
        std::string paragraph;
        for (; i < lines.size() && (lines[i].empty() || lines[i][0] != '@'); ++i) {
            const std::string text = platform::Trim(lines[i]);
            if (text.empty()) {
                if (!paragraph.empty()) entry.Paragraphs.push_back(paragraph);
                paragraph.clear();
                continue;
            }
            paragraph += paragraph.empty() ? text : " " + text;
        }
        if (!paragraph.empty()) entry.Paragraphs.push_back(paragraph);
        if (entry.Paragraphs.empty()) throw EDataGenError(file, number, "the entry has no text");
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string EntryHTML(const TJournalEntry& entry) {
    std::string text;
    for (std::size_t i = 0; i < entry.Paragraphs.size(); ++i) {
        if (i > 0) text += "\r\n\r\n";
        text += entry.Paragraphs[i];
    }
    return journal::TextToEntryHTML(text);
}

std::vector<int> WriteEntries(const std::string& userFolder, const std::vector<TJournalEntry>& entries,
                              int defaultLanguage) {
    std::vector<int> ids;
    ids.reserve(entries.size());
    auto journalTable = OpenExclusive(userFolder, "Journal/Journal.DAT");
    auto texts = OpenExclusive(userFolder, "Journal/TextField.DAT");
    int dreamChapter = 0, diaryChapter = 0;
    {
        auto chapters = OpenExclusive(userFolder, "Journal/Chapter.DAT");
        dreamChapter = FirstChapter(*chapters, 2, 1);
        diaryChapter = FirstChapter(*chapters, 1, 1);
        chapters->Close();
    }
    for (const TJournalEntry& entry : entries) {
        journalTable->Append();
        journalTable->FieldByName("JournalType")->SetAsInteger(entry.Diary ? 2 : 1);
        journalTable->FieldByName("LanguageID")->SetAsInteger(entry.LanguageID > 0 ? entry.LanguageID : defaultLanguage);
        journalTable->FieldByName("Date")->SetAsDateTime(platform::EncodeDate(entry.Year, entry.Month, entry.Day));
        if (!entry.Time.empty()) journalTable->FieldByName("Time")->SetAsString(entry.Time);
        journalTable->FieldByName("Title")->SetAsString(entry.Title);
        journalTable->FieldByName("Hidden")->SetAsInteger(entry.Hidden);
        if (entry.Lucid >= 0) journalTable->FieldByName("LucidRating")->SetAsInteger(entry.Lucid);
        if (entry.Incubated >= 0) journalTable->FieldByName("IncubationRating")->SetAsInteger(entry.Incubated);
        if (entry.Psi >= 0) journalTable->FieldByName("PsiRating")->SetAsInteger(entry.Psi);
        journalTable->Post();
        const int id = journalTable->FieldByName("JournalID")->AsInteger();
        ids.push_back(id);
        if (!entry.Title.empty()) AppendText(*texts, id, entry.Diary ? kDiaryTitleChapter : kDreamTitleChapter, entry.Title);
        const std::string html = EntryHTML(entry);
        AppendText(*texts, id, entry.Diary ? diaryChapter : dreamChapter, html);
        if (!entry.Diary) {
            journalTable->Edit();
            journalTable->FieldByName("WordCount")->SetAsInteger(journal::CountHTMLWords(html));
            journalTable->Post();
        }
    }
    texts->Close();
    journalTable->Close();
    return ids;
}

}  // namespace datagen
