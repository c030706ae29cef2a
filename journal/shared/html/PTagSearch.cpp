/*
 * Finds tags by plain scans for "<" and the next ">" and copies them out through work_.
 * FindNextTag leaves its result in foundPos_ and tagSize_, where FindTag and GetFoundTag pick it
 * up. SetText does not reset those two, so GetFoundTag belongs after a successful search in the
 * current text.
 */
#include "journal/shared/html/PTagSearch.h"

#include <algorithm>
#include <cstring>

namespace journal {

namespace {
constexpr int kDefaultWorkSize = 4096;
}

TPTagSearch::TPTagSearch() : work_(kDefaultWorkSize) {}

void TPTagSearch::SetText(const char* Text) {
    text_ = Text;
    length_ = Text ? static_cast<int>(std::strlen(Text)) : 0;
}

void TPTagSearch::SetWorkSize(int value) {
    if (value <= 0 || value == WorkSize()) return;
    // Swapping in a new vector gives back the old storage even when the buffer shrinks, which a
    // resize would not.
    std::vector<char>(static_cast<std::size_t>(value)).swap(work_);
}

bool TPTagSearch::FindNextTag(int FromPos) {
    if (!text_ || FromPos < 0 || FromPos >= length_) return false;
    const char* end = text_ + length_;
    const char* open = std::find(text_ + FromPos, end, '<');
    if (open == end) return false;
    const char* close = std::find(open + 1, end, '>');
    if (close == end) return false;
    foundPos_ = static_cast<int>(open - text_);
    tagSize_ = static_cast<int>(close - open) + 1;
    return true;
}

bool TPTagSearch::FindTag(int FromPos) {
    int pos = FromPos;
    while (FindNextTag(pos)) {
        const char* tag = text_ + foundPos_;
        if (endTag_) {
            // The size test keeps tag[2] off the closing ">": "</>" has 3 characters and fails,
            // "</t>" has 4.
            if (tagSize_ > 3 && tag[1] == '/' && (tag[2] == upChar_ || tag[2] == lowChar_)) return true;
        } else {
            if (tagSize_ > 2 && (tag[1] == upChar_ || tag[1] == lowChar_)) return true;
        }
        pos = foundPos_ + tagSize_;
    }
    return false;
}

std::string TPTagSearch::GetFoundTag() {
    if (tagSize_ == 0) return std::string();
    return GetSubText(foundPos_, tagSize_);
}

std::string TPTagSearch::GetSubText(int Offset, int Count) {
    if (!text_ || Offset < 0 || Count <= 0 || Offset >= length_) return std::string();
    // With 10 characters of text, Offset 7 and Count 100, the default buffer gives min(100, 3,
    // 4095) = 3.
    const int count = std::min({Count, length_ - Offset, WorkSize() - 1});
    if (count <= 0) return std::string();
    std::memcpy(work_.data(), text_ + Offset, static_cast<std::size_t>(count));
    return std::string(work_.data(), static_cast<std::size_t>(count));
}

}  // namespace journal
