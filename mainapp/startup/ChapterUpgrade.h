#pragma once
// The one change of a user's chapter table since version 3.0: the field Print (whether a text
// field is printed, "1" by default). Older users' tables gain it at the first start.

#include <cstdint>
#include <string>

namespace mainapp {

// When "Chapter.DAT" in journalFolder has user minor version "0": adds Print (small integer,
// field number 7, default "1") and makes it version 3.1, keeping the table's locale, scrambling,
// password, description and blob block size. A table at any other minor version is left alone.
// Answers whether the table was changed. Engine failures reach the caller.
bool UpgradeChapterTable(const std::string& journalFolder);

// The chapter ID of the dream description as Chapter.DAT stores it: the MemberID of the first
// member of the dream description list (SectionID 2, ChapterID 1, Index 0); 0 when there is none.
// The running program takes it from the description editor's chapter control; tests that look
// at the stored texts without the program use this.
std::int32_t DescriptionChapterID(const std::string& journalFolder);

}  // namespace mainapp
