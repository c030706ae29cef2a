#pragma once
// A chaptered list without widgets: the chapters and the lines derived from them.
//
// The lines (Items) are, per chapter in order, the title (object: the chapter's Data) and, when
// the chapter is open (Collapsed True), each member line with its object. The lines never follow
// the chapters by themselves: the owner changes chapters and then calls RebuildItems; only a
// title toggle (ToggleChapter) changes lines in place. A list box shows Items and learns of every
// change through the row observer, in the order begin-change, change, end-change.
//
// The journal lists' operations (the chapters addressed by title) live here too, so the journal
// domain's use of the analysis list can be checked headless.

#include <functional>
#include <string>

#include "controls/lists/Chapter.h"
#include "platform/core/text/StringList.h"

namespace controls {

// Told of every change of the lines, before and after.
class TChapterRowObserver {
public:
    virtual ~TChapterRowObserver() = default;
    virtual void RowsAboutToBeInserted(int first, int count) = 0;
    virtual void RowsInserted() = 0;
    virtual void RowsAboutToBeRemoved(int first, int count) = 0;
    virtual void RowsRemoved() = 0;
    virtual void AboutToReset() = 0;
    virtual void ResetDone() = 0;
};

class TChapterList {
public:
    TChapterList() : chapters_(this) {}
    TChapterList(const TChapterList&) = delete;
    TChapterList& operator=(const TChapterList&) = delete;

    TChapters& Chapters() noexcept { return chapters_; }
    const TChapters& Chapters() const noexcept { return chapters_; }

    // The lines as last derived; empty until the first RebuildItems.
    const platform::TStringList& Items() const noexcept { return items_; }
    int ItemCount() const noexcept { return items_.Count(); }

    // Derives the lines from the chapters again.
    void RebuildItems();

    // True when line index is a chapter title (chapterNo := that chapter, lineNo := -1);
    // otherwise chapterNo := the chapter whose member it is and lineNo := its index in Members.
    // Counted from the chapters, not from the lines. With no chapters: false, chapterNo -1.
    bool LocateItem(int index, int& chapterNo, int& lineNo) const;

    // The chapter whose rows (title, and members while open) reach past index; for an index
    // equal to the number of rows (a point below the last line) the last chapter. False (and
    // nullptr) for an empty list, a negative index or one past the rows.
    bool ChapterOfItem(int index, TChapter*& chapter) const;
    // The row of the chapter's title line as the chapters count it; -1 when it is not listed.
    int TitleRowOf(const TChapter* chapter) const noexcept;

    // Opens or closes the chapter chapterNo whose title is line index: opening inserts its
    // member lines right below the title, closing removes as many lines there. Other lines
    // stay as they are.
    void ToggleChapter(int index, int chapterNo);

    // ---- the journal lists' operations; none rebuilds the lines ----
    // Appends an open chapter (members listed) with that title.
    TChapter* AddChapter(const std::string& title);
    // The first chapter whose title equals title, a-z and A-Z taken as equal.
    bool FindChapter(const std::string& title, TChapter*& chapter) const;
    // The chapter with that title (appended when missing) gets a copy of lines, strings and
    // objects, as its members.
    void SetChapterLines(const std::string& title, const platform::TStrings& lines);
    void SetChapterLinesID(const std::string& title, std::int32_t chapterID, const platform::TStrings& lines);
    // Frees the chapter with that title, if any.
    void DeleteChapter(const std::string& title);
    // Frees every chapter whose ChapterID is above 0; the others keep their order.
    void DeleteIDChapters();

    // At most one observer; nullptr detaches it.
    void SetRowObserver(TChapterRowObserver* observer) noexcept { observer_ = observer; }

private:
    TChapters chapters_;
    platform::TStringList items_;
    TChapterRowObserver* observer_ = nullptr;
};

}  // namespace controls
