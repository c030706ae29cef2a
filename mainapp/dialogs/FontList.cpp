/*
 * Collects the installed font families into a sorted list and looks names up in it, falling back
 * on the font system's substitute for a name that is not listed.
 */
#include "mainapp/dialogs/FontList.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include "platform/ui/QtText.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::ToQString;

void TFontList::Fill() {
    list_.BeginUpdate();
    list_.Clear();
    list_.SetCaseSensitive(false);
    list_.SetSorted(true);
    list_.SetDuplicates(platform::dupIgnore);
    for (const QString& family : QFontDatabase::families()) {
        // Families the font system marks as private (its own fall-backs) are not the user's.
        if (QFontDatabase::isPrivateFamily(family)) continue;
        list_.Add(FromQString(family));
    }
    list_.EndUpdate();
}

int TFontList::IndexOfName(const std::string& name) const {
    int index = -1;
    return list_.Find(name, index) ? index : -1;
}

int TFontList::IndexOfShown(const std::string& name) const {
    if (const int index = IndexOfName(name); index >= 0) return index;
    // An empty name stops here; otherwise Qt would resolve it to some default family and report
    // that as the match.
    if (name.empty()) return -1;
    return IndexOfName(FromQString(QFontInfo(QFont(ToQString(name))).family()));
}

}  // namespace mainapp
