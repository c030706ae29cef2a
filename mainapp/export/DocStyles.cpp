/*
 * Holds the named export styles as a sorted list in memory and moves them between that list and an
 * ini file. LoadStyles replaces the list, Add, Rename and Delete change only memory, and
 * SaveStyles writes everything back. Because an insertion can shift positions, the selection is
 * found again by name after loading, adding or renaming.
 */
#include "mainapp/export/DocStyles.h"

#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"

namespace mainapp::exporting {

void TExtDocColors::Read(platform::TIniFile& ini, const std::string& styleName) {
    ColorStyle = ini.ReadString(styleName, "ColorStyle", "");
    ImageStyle = ini.ReadString(styleName, "ImageStyle", "");
    FontName = ini.ReadString(styleName, "FontName", "MS Sans Serif");
    FontSize = ini.ReadInteger(styleName, "FontSize", 10);
}

void TExtDocColors::Write(platform::TIniFile& ini, const std::string& styleName) const {
    ini.WriteString(styleName, "ColorStyle", ColorStyle);
    ini.WriteString(styleName, "ImageStyle", ImageStyle);
    ini.WriteString(styleName, "FontName", FontName);
    ini.WriteInteger(styleName, "FontSize", FontSize);
}

TExtDocColors NewStyleColors() {
    TExtDocColors colors;
    colors.ColorStyle = "BGCOLOR=\"#FFFFFF\" ";
    return colors;
}

std::vector<std::string> ReadStyleNames(platform::TIniFile& ini) { return ini.ReadSection(kAvailableStyles); }

// The length test drops a bare ".gif" (four characters), while "a.gif" (five) is kept.
std::string EffectiveImageStyle(const std::string& imageStyle) {
    if (imageStyle == "None" || imageStyle.size() <= 4) return "";
    return imageStyle;
}

void TDocStyleList::LoadStyles(platform::TIniFile& ini, const std::string& selectName) {
    styles_.clear();
    selected_ = -1;
    for (const std::string& name : ReadStyleNames(ini)) {
        TStyle style;
        style.Name = name;
        style.Colors.Read(ini, name);
        InsertSorted(std::move(style));
    }
    selected_ = IndexOf(selectName);
}

void TDocStyleList::SaveStyles(platform::TIniFile& ini) const {
    for (const TStyle& style : styles_) style.Colors.Write(ini, style.Name);
    // Without the erase, the names of renamed and deleted styles would stay listed and come back
    // at the next load.
    ini.EraseSection(kAvailableStyles);
    for (const TStyle& style : styles_) ini.WriteString(kAvailableStyles, style.Name, "");
}

// Stepping past equal names puts a newcomer behind them: "blue" inserted into "Blue", "Red" lands
// at index 1.
int TDocStyleList::InsertSorted(TStyle style) {
    std::size_t at = 0;
    while (at < styles_.size() && platform::AnsiCompareText(styles_[at].Name, style.Name) <= 0) ++at;
    styles_.insert(styles_.begin() + static_cast<std::ptrdiff_t>(at), std::move(style));
    return static_cast<int>(at);
}

int TDocStyleList::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i].Name == name) return static_cast<int>(i);
    return -1;
}

int TDocStyleList::Add(const std::string& name, const TExtDocColors& colors) {
    InsertSorted(TStyle{name, colors});
    selected_ = IndexOf(name);
    return selected_;
}

bool TDocStyleList::Rename(int index, const std::string& name) {
    if (index < 0 || index >= Count() || name.empty() || name == styles_[static_cast<std::size_t>(index)].Name)
        return false;
    // The style is taken out and inserted again because the new name may sort elsewhere. A change
    // of letter case alone counts as a rename, since the guard above compares exactly.
    TStyle style = std::move(styles_[static_cast<std::size_t>(index)]);
    styles_.erase(styles_.begin() + index);
    style.Name = name;
    InsertSorted(std::move(style));
    selected_ = IndexOf(name);
    return true;
}

bool TDocStyleList::Delete(int index) {
    if (index < 0 || index >= Count() || Count() <= 1) return false;
    styles_.erase(styles_.begin() + index);
    // Deleting index 2 selects 1; deleting index 0 selects 0, now the style that moved up. The
    // list keeps at least one style, so the index stays valid.
    selected_ = index > 0 ? index - 1 : 0;
    return true;
}

}  // namespace mainapp::exporting
