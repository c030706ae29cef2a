#pragma once
// TFontList: the families of the installed screen fonts, sorted (letter case ignored), each
// name once whatever its letter case. The fonts dialog and the document styles choose from it.

#include <string>

#include "platform/core/text/StringList.h"

namespace mainapp {

class TFontList {
public:
    // Replaces the list by the families the font system reports now.
    void Fill();
    // The index of the first name equal to Name without regard to letter case; -1 when none.
    int IndexOfName(const std::string& name) const;
    // The index of the family that shows for Name: Name itself when installed, else the family
    // the font system substitutes for it; -1 when that is not listed either.
    int IndexOfShown(const std::string& name) const;

    int Count() const { return list_.Count(); }
    std::string Names(int index) const { return list_.Strings(index); }
    const platform::TStringList& List() const noexcept { return list_; }

private:
    platform::TStringList list_;  // sorted, case-insensitive, no duplicates
};

}  // namespace mainapp
