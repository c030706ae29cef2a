#pragma once
// The chapters of a chaptered list: each chapter is a title line and, while it is open, its
// member lines below it. Plain data without widgets, so the journal lists can be filled and
// checked headless; the list boxes only show what a TChapterList derives from it.
//
// Collapsed True means the chapter is open: its members are listed under the title. (The name
// is the one the stored forms and callers use; read it as "expanded".)

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/text/StringList.h"

namespace controls {

class TChapterList;

class TChapter {
public:
    TChapter() = default;
    TChapter(const TChapter&) = delete;
    TChapter& operator=(const TChapter&) = delete;

    std::int32_t ChapterID = 0;
    bool Collapsed = false;   // True: the members are listed
    std::int32_t Data = 0;    // carried as the object of the chapter's title line
    std::string Title;
    // The member lines, each with an object the caller keeps (the list never frees it).
    platform::TStringList Members;

    // The title, or the chapter's class name when the title is empty.
    std::string DisplayName() const { return Title.empty() ? "TChapter" : Title; }
};

// The chapters of one list in display order. Owns its chapters.
class TChapters {
public:
    explicit TChapters(TChapterList* owner = nullptr) : owner_(owner) {}
    TChapters(const TChapters&) = delete;
    TChapters& operator=(const TChapters&) = delete;

    // Appends a new, empty chapter and answers it.
    TChapter* Add();
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    // The chapter at index (0 <= index < Count(); others raise EListError).
    TChapter* GetItem(int index) const;
    // The position of the chapter, or -1.
    int IndexOf(const TChapter* chapter) const noexcept;
    // Frees the chapter at index; it leaves the collection.
    void Delete(int index);
    void Clear();
    TChapterList* Owner() const noexcept { return owner_; }

private:
    TChapterList* owner_;
    std::vector<std::unique_ptr<TChapter>> items_;
};

}  // namespace controls
