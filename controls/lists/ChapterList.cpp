/*
 * Derives a flat run of lines from the chapters and converts between line indexes and chapters.
 * RebuildItems derives the lines as a whole and ToggleChapter edits them in place; both wrap the
 * change in observer calls. The lookups count rows from the chapters as they stand, so their
 * answers can differ from the lines until RebuildItems follows a chapter change. The operations by
 * title touch only the chapters.
 */
#include "controls/lists/ChapterList.h"

#include <algorithm>

#include "platform/core/text/SysUtils.h"

namespace controls {

void TChapterList::RebuildItems() {
    if (observer_) observer_->AboutToReset();
    items_.BeginUpdate();
    items_.Clear();
    for (int c = 0; c < chapters_.Count(); ++c) {
        const TChapter* chapter = chapters_.GetItem(c);
        items_.AddObject(chapter->Title, platform::ObjectFromId(chapter->Data));
        if (chapter->Collapsed)
            for (int m = 0; m < chapter->Members.Count(); ++m)
                items_.AddObject(chapter->Members.StringRef(m), chapter->Members.Objects(m));
    }
    items_.EndUpdate();
    if (observer_) observer_->ResetDone();
}

// Walks the title rows and remembers the last chapter whose title lies above index. With an open
// chapter of two members and then a closed one, the titles are rows 0 and 3; index 2 stops at
// title 3 and gives chapterNo 0, lineNo 2 - 1 = 1. An index past the last row is not rejected: it
// yields the last chapter and a lineNo beyond its listed members.
bool TChapterList::LocateItem(int index, int& chapterNo, int& lineNo) const {
    chapterNo = -1;
    lineNo = -1;
    int row = 0, firstMember = 0;
    for (int c = 0; c < chapters_.Count(); ++c) {
        const TChapter* chapter = chapters_.GetItem(c);
        const int title = row++;
        if (title == index) {
            chapterNo = c;
            return true;
        }
        if (title > index) break;
        chapterNo = c;
        firstMember = row;
        if (chapter->Collapsed) row += chapter->Members.Count();
    }
    if (chapterNo >= 0) lineNo = index - firstMember;
    return false;
}

bool TChapterList::ChapterOfItem(int index, TChapter*& chapter) const {
    chapter = nullptr;
    if (index < 0 || chapters_.Count() == 0) return false;
    int rows = 0;
    for (int c = 0; c < chapters_.Count(); ++c) {
        TChapter* candidate = chapters_.GetItem(c);
        // Here rows is the number of rows up to the end of this chapter. For an open chapter of
        // two members and a closed one it runs 3, 4: index 3 finds the second chapter, index 4
        // falls to the check below the loop, and index 5 fails.
        rows += 1 + (candidate->Collapsed ? candidate->Members.Count() : 0);
        if (rows > index) {
            chapter = candidate;
            return true;
        }
    }
    if (index == rows) {
        chapter = chapters_.GetItem(chapters_.Count() - 1);
        return true;
    }
    return false;
}

int TChapterList::TitleRowOf(const TChapter* chapter) const noexcept {
    int row = 0;
    for (int c = 0; c < chapters_.Count(); ++c) {
        const TChapter* candidate = chapters_.GetItem(c);
        if (candidate == chapter) return row;
        row += 1 + (candidate->Collapsed ? candidate->Members.Count() : 0);
    }
    return -1;
}

void TChapterList::ToggleChapter(int index, int chapterNo) {
    TChapter* chapter = chapters_.GetItem(chapterNo);
    chapter->Collapsed = !chapter->Collapsed;
    const int members = chapter->Members.Count();
    if (chapter->Collapsed) {
        const int at = std::clamp(index + 1, 0, items_.Count());
        // An empty chapter still changes state, but the observer is not told of an insertion of no
        // rows.
        if (members == 0) return;
        if (observer_) observer_->RowsAboutToBeInserted(at, members);
        for (int m = 0; m < members; ++m)
            items_.InsertObject(at + m, chapter->Members.StringRef(m), chapter->Members.Objects(m));
        if (observer_) observer_->RowsInserted();
    } else {
        // Lines that are not there (the list was not rebuilt after a change) are not removed.
        const int at = index + 1;
        const int count = std::min(members, items_.Count() - at);
        if (at < 0 || count <= 0) return;
        if (observer_) observer_->RowsAboutToBeRemoved(at, count);
        // The lines below move up after each deletion, so the next one to remove is again at the
        // same index.
        for (int m = 0; m < count; ++m) items_.Delete(at);
        if (observer_) observer_->RowsRemoved();
    }
}

TChapter* TChapterList::AddChapter(const std::string& title) {
    TChapter* chapter = chapters_.Add();
    chapter->Title = title;
    chapter->Collapsed = true;
    return chapter;
}

bool TChapterList::FindChapter(const std::string& title, TChapter*& chapter) const {
    chapter = nullptr;
    for (int c = 0; c < chapters_.Count(); ++c)
        if (platform::SameText(chapters_.GetItem(c)->Title, title)) {
            chapter = chapters_.GetItem(c);
            return true;
        }
    return false;
}

void TChapterList::SetChapterLines(const std::string& title, const platform::TStrings& lines) {
    TChapter* chapter = nullptr;
    // A chapter appended here starts open; one that exists keeps its open or closed state and its
    // ChapterID.
    if (!FindChapter(title, chapter)) chapter = AddChapter(title);
    chapter->Members.BeginUpdate();
    chapter->Members.Clear();
    for (int i = 0; i < lines.Count(); ++i) chapter->Members.AddObject(lines.Strings(i), lines.Objects(i));
    chapter->Members.EndUpdate();
}

void TChapterList::SetChapterLinesID(const std::string& title, std::int32_t chapterID,
                                     const platform::TStrings& lines) {
    SetChapterLines(title, lines);
    TChapter* chapter = nullptr;
    if (FindChapter(title, chapter)) chapter->ChapterID = chapterID;
}

void TChapterList::DeleteChapter(const std::string& title) {
    TChapter* chapter = nullptr;
    if (FindChapter(title, chapter)) chapters_.Delete(chapters_.IndexOf(chapter));
}

void TChapterList::DeleteIDChapters() {
    // Runs backwards so that a deletion shifts only chapters already looked at.
    for (int c = chapters_.Count() - 1; c >= 0; --c)
        if (chapters_.GetItem(c)->ChapterID > 0) chapters_.Delete(c);
}

}  // namespace controls
