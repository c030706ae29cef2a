#pragma once
// A family: the style list TDocStyleList, one style in memory (TExtDocColors) and the functions
// that read styles, kept together because all of them read and write the one file DocStyles.ini.
//
// Document styles: named presentation values for exported entries, kept in DocStyles.ini in the
// user's folder. [Available styles] lists the styles (one key per name, empty values); each
// style's section, named exactly like it, holds "ColorStyle" (HTML body attributes such as
// BGCOLOR="#FFFFFF" followed by a blank), "ImageStyle", "FontName" and "FontSize"; [Active
// styles] "No" is the preview's selected index. Sections of renamed or deleted styles stay
// unread in the file. Names compare case-sensitively.
//
// TDocStyleList is what the document styles dialog edits: the styles in the list box's sorted
// order, the index whose values the editor shows, and New, Rename, Delete and Save as the dialog
// runs them. Nothing reaches the file before SaveStyles.

#include <string>
#include <vector>

namespace platform {
class TIniFile;
}

namespace mainapp::exporting {

inline constexpr const char* kAvailableStyles = "Available styles";
inline constexpr const char* kActiveStyles = "Active styles";

// One style in memory.
struct TExtDocColors {
    std::string ColorStyle;
    std::string ImageStyle;
    std::string FontName = "MS Sans Serif";
    int FontSize = 10;

    // Reads the style's four keys (defaults: empty, empty, "MS Sans Serif", 10).
    void Read(platform::TIniFile& ini, const std::string& styleName);
    void Write(platform::TIniFile& ini, const std::string& styleName) const;
};

// The values of a new style: a white page, no image, "MS Sans Serif", 10.
TExtDocColors NewStyleColors();

// The style names, in file order.
std::vector<std::string> ReadStyleNames(platform::TIniFile& ini);

// "None" and any value of four characters or fewer mean no image.
std::string EffectiveImageStyle(const std::string& imageStyle);

class TDocStyleList {
public:
    struct TStyle {
        std::string Name;
        TExtDocColors Colors;
    };

    // Fills the list from the file's [Available styles] (sorted, letter case ignored) and
    // selects the first style named exactly selectName; no match selects nothing.
    void LoadStyles(platform::TIniFile& ini, const std::string& selectName);
    // Writes every style's keys, then [Available styles] anew in list order.
    void SaveStyles(platform::TIniFile& ini) const;

    // Adds a style with the new-style values under name (sorted into place) and selects the
    // first style of that exact name; answers its index.
    int Add(const std::string& name, const TExtDocColors& colors = NewStyleColors());
    // Renames the style at index to name, re-sorts and selects the first style of that name.
    // An empty name or the same text changes nothing; false then.
    bool Rename(int index, const std::string& name);
    // Removes the style at index unless it is the last one left; selects the style before it
    // (or the first). False when refused.
    bool Delete(int index);

    int Count() const { return static_cast<int>(styles_.size()); }
    const std::vector<TStyle>& Styles() const noexcept { return styles_; }
    TStyle& At(int index) { return styles_.at(static_cast<std::size_t>(index)); }
    // The selected style's index, -1 for none.
    int Selected() const noexcept { return selected_; }
    void Select(int index) { selected_ = index >= 0 && index < Count() ? index : -1; }
    // The first index whose name equals name exactly, -1 for none.
    int IndexOf(const std::string& name) const;

private:
    int InsertSorted(TStyle style);

    std::vector<TStyle> styles_;
    int selected_ = -1;
};

}  // namespace mainapp::exporting
