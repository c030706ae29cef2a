#pragma once
// The journal's chaptered-list operations (IChapterList) over a controls::TChapterList: the
// program passes the analysis list's own model (DreamList's ChapterModel()), tests a bare one.
// The adapter keeps no chapters of its own.

#include "controls/lists/ChapterList.h"
#include "journal/JournalServices.h"

namespace journal {

class TChapterListAdapter : public IChapterList {
public:
    explicit TChapterListAdapter(controls::TChapterList& list) : list_(list) {}

    bool FindChapter(const std::string& title) override {
        controls::TChapter* chapter = nullptr;
        return list_.FindChapter(title, chapter);
    }
    void AddChapter(const std::string& title) override { list_.AddChapter(title); }
    void DeleteChapter(const std::string& title) override { list_.DeleteChapter(title); }
    void DeleteIDChapters() override { list_.DeleteIDChapters(); }
    void SetChapterLines(const std::string& title, const platform::TStrings& lines) override {
        list_.SetChapterLines(title, lines);
    }
    void SetChapterLinesID(const std::string& title, std::int32_t chapterID, const platform::TStrings& lines) override {
        list_.SetChapterLinesID(title, chapterID, lines);
    }
    void RebuildItems() override { list_.RebuildItems(); }

    controls::TChapterList& List() noexcept { return list_; }

private:
    controls::TChapterList& list_;
};

}  // namespace journal
