/*
 * Loads and stores window and font settings in an ini file, and prepares two other things for the
 * user: a short date format with a full year, and a copy of the question page. Readers put a
 * default in place of missing or unusable values, so callers get a filled structure even from an
 * empty file. Window defaults come from the screen size, through DefaultWindowSize. The question
 * page is copied on a best-effort basis, with no error reported.
 */
#include "mainapp/startup/AppState.h"

#include <charconv>
#include <cstdint>

#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/files/WinFile.h"

namespace mainapp {

namespace {

constexpr const char* kLayout = "General Layout";
constexpr const char* kQuestionPage = "Questions.html";
// The largest question page copied: far beyond any page of questions.
constexpr std::int64_t kMaxQuestionPageBytes = std::int64_t{16} * 1024 * 1024;

// An integer value, or fallback when the key is missing or its text is not a whole number.
int ReadNumber(platform::TIniFile& ini, const char* section, const char* key, int fallback) {
    // The empty default makes a missing key and an empty value look alike; both end in fallback.
    const std::string text = ini.ReadString(section, key, "");
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    if (first == last) return fallback;
    // The whole text must be consumed: " 12 " gives 12 after trimming, while "12px", "+5" and a
    // number too large for int give fallback.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return fallback;
    return value;
}

// Numbers other than 0 count as true, so 2 and -1 do too; a word such as "yes" is no number and
// gives the fallback.
bool ReadFlag(platform::TIniFile& ini, const char* section, const char* key, bool fallback) {
    const int value = ReadNumber(ini, section, key, fallback ? 1 : 0);
    return value != 0;
}

}  // namespace

TWindowSize DefaultWindowSize(int screenWidth, int screenHeight) {
    constexpr std::int64_t w = kDesignedWindowWidth, h = kDesignedWindowHeight;
    // Working in fifths puts off the rounding to one final division: a screen width of 1920 gives
    // 7680 here and, if width is the limit, a window 1536 wide. The 64-bit type keeps the products
    // below from overflowing int.
    const std::int64_t roomWidth = std::int64_t{screenWidth} * 4, roomHeight = std::int64_t{screenHeight} * 4;  // fifths
    TWindowSize size;
    // The width meets its four fifths first when screenWidth / w <= screenHeight / h.
    if (roomWidth * h <= roomHeight * w) {
        size.Width = static_cast<int>(roomWidth / 5);
        size.Height = static_cast<int>(roomWidth * h / (5 * w));
    } else {
        size.Height = static_cast<int>(roomHeight / 5);
        size.Width = static_cast<int>(roomHeight * w / (5 * h));
    }
    // The designed size is the minimum, even on a screen too small for it; the centred Left or Top
    // then comes out negative.
    if (size.Width < w || size.Height < h) size = {kDesignedWindowWidth, kDesignedWindowHeight};
    return size;
}

TWindowSettings ReadWindowSettings(const std::string& iniFile, int screenWidth, int screenHeight, bool demoDefault,
                                   bool advancedDefault, bool confirmDefault) {
    TWindowSettings s;
    platform::TIniFile ini(iniFile);
    const TWindowSize size = DefaultWindowSize(screenWidth, screenHeight);
    const int defaultLeft = (screenWidth - size.Width) / 2;
    const int defaultTop = (screenHeight - size.Height) / 2;
    s.Left = ReadNumber(ini, kLayout, "Left", defaultLeft);
    s.Top = ReadNumber(ini, kLayout, "Top", defaultTop);
    s.Width = ReadNumber(ini, kLayout, "Width", size.Width);
    s.Height = ReadNumber(ini, kLayout, "Height", size.Height);
    // A stored size of zero or less discards the position as well: Width=0 with Left=50 gives the
    // default for all four, so size and position still fit together.
    if (s.Width <= 0 || s.Height <= 0) {
        s.Width = size.Width;
        s.Height = size.Height;
        s.Left = defaultLeft;
        s.Top = defaultTop;
    }
    s.WindowState = ReadNumber(ini, kLayout, "WindowState", 0);
    if (s.WindowState < 0 || s.WindowState > 2) s.WindowState = 0;
    s.DescriptionsLists = ReadFlag(ini, kLayout, "DescriptionsLists", true);
    s.AnalysisLists = ReadFlag(ini, kLayout, "AnalysisLists", true);
    // Demo is only read: WriteWindowSettings does not store it.
    s.Demo = ReadFlag(ini, "Startup", "Demo", demoDefault);
    s.Advanced = ReadFlag(ini, "Startup", "Advanced", advancedDefault);
    s.ConfirmSymbolDrop = ReadFlag(ini, "Options", "Confirm symbol drop", confirmDefault);
    return s;
}

void WriteWindowSettings(const std::string& iniFile, const TWindowSettings& s) {
    platform::TIniFile ini(iniFile);
    // In states 1 and 2 the position and size already in the file are left alone, so the last ones
    // saved in state 0 survive.
    if (s.WindowState == 0) {
        ini.WriteInteger(kLayout, "Left", s.Left);
        ini.WriteInteger(kLayout, "Top", s.Top);
        ini.WriteInteger(kLayout, "Width", s.Width);
        ini.WriteInteger(kLayout, "Height", s.Height);
    }
    ini.WriteInteger(kLayout, "WindowState", s.WindowState);
    ini.WriteBool("Startup", "Advanced", s.Advanced);
    ini.WriteBool("Options", "Confirm symbol drop", s.ConfirmSymbolDrop);
    ini.WriteBool(kLayout, "DescriptionsLists", s.DescriptionsLists);
    ini.WriteBool(kLayout, "AnalysisLists", s.AnalysisLists);
}

TFontSettings ReadFontSettings(const std::string& iniFile, const std::string& defaultName, int defaultSize) {
    platform::TIniFile ini(iniFile);
    const auto read = [&](const char* nameKey, const char* sizeKey) {
        TFontChoice font;
        font.Name = ini.ReadString("Fonts", nameKey, "");
        if (font.Name.empty()) font.Name = defaultName;
        font.Size = ReadNumber(ini, "Fonts", sizeKey, defaultSize);
        // A size that is no number already became the default in ReadNumber; this catches 0 and
        // negative ones.
        if (font.Size <= 0) font.Size = defaultSize;
        return font;
    };
    TFontSettings s;
    s.Editor = read("EditorFont", "EditorSize");
    s.DreamGrid = read("DreamGridFont", "DreamGridSize");
    s.List = read("ListFont", "ListSize");
    s.Viewer = read("ViewerFont", "ViewerSize");
    return s;
}

// Widens the first run of "y" in the short format. "dd/MM/yy" with long format "d MMMM yyyy" has
// runs of 2 and 4 and becomes "dd/MM/yyyy". If either format lacks a "y", or the short run already
// has four, the short format is returned unchanged.
std::string FourDigitYear(const std::string& shortFormat, const std::string& longFormat) {
    const auto pShort = shortFormat.find('y');
    const auto pLong = longFormat.find('y');
    if (pShort == std::string::npos || pLong == std::string::npos) return shortFormat;
    std::size_t nShort = 0;
    while (pShort + nShort < shortFormat.size() && shortFormat[pShort + nShort] == 'y') ++nShort;
    if (nShort >= 4) return shortFormat;
    std::size_t nLong = 0;
    while (pLong + nLong < longFormat.size() && longFormat[pLong + nLong] == 'y') ++nLong;
    std::string result = shortFormat;
    // A long format with a run below four still gives four, so "d/M/y" with "d MMMM yy" becomes
    // "d/M/yyyy".
    result.replace(pShort, nShort, std::string(nLong >= 4 ? nLong : 4, 'y'));
    return result;
}

void CopyQuestionPage(const std::string& rootFolder, const std::string& templateFolder) {
    const std::string page = platform::IncludeTrailingPathDelimiter(rootFolder) + kQuestionPage;
    const std::string templatePage = platform::IncludeTrailingPathDelimiter(templateFolder) + kQuestionPage;
    // An existing page is kept, whatever it contains, so the user's own changes are not
    // overwritten.
    if (platform::FileExists(page) || !platform::FileExists(templatePage)) return;
    std::string bytes;
    // Reading comes before creating, so a template that is unreadable or too large leaves no empty
    // page behind.
    if (platform::ReadRegularFile(templatePage, bytes, kMaxQuestionPageBytes).Failed()) return;
    // A new file is 0600: the page joins the user's private folder, whatever the template's mode.
    if (platform::CreateNewFile(page).Failed()) return;
    platform::TWinFile file;
    bool written = file.Open(page, platform::TFileAccess::ReadWrite, platform::TFileShare::Exclusive).Ok() &&
                   file.Write(bytes.data(), bytes.size()).Ok() && file.Flush().Ok();
    file.Close();
    // A half-written page would pass the FileExists check on the next call and never be replaced,
    // so it is removed, after closing.
    if (!written) platform::DeleteFile(page);
}

}  // namespace mainapp
