#pragma once
// The main window's analysis list: chapters addressed by title, filled and emptied by the
// journal domain. None of the chapter operations changes the lines; the caller calls
// RebuildItems afterwards. The Delete key reports the chapter of the current line.

#include "controls/lists/DravonaList.h"

namespace controls {

class TDreamList : public TDravonaList {
public:
    using TDravonaList::TDravonaList;

    TChapter* AddChapter(const std::string& title) { return ChapterModel().AddChapter(title); }
    bool FindChapter(const std::string& title, TChapter*& chapter) const { return ChapterModel().FindChapter(title, chapter); }
    void SetChapterLines(const std::string& title, const platform::TStrings& lines) {
        ChapterModel().SetChapterLines(title, lines);
    }
    void SetChapterLinesID(const std::string& title, std::int32_t chapterID, const platform::TStrings& lines) {
        ChapterModel().SetChapterLinesID(title, chapterID, lines);
    }
    void DeleteChapter(const std::string& title) { ChapterModel().DeleteChapter(title); }
    void DeleteIDChapters() { ChapterModel().DeleteIDChapters(); }

    // Delete pressed on a line of a chapter; the inherited key handling does not run then.
    TChapterEvent OnDelete;

protected:
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
};

}  // namespace controls
