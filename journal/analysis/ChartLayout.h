#pragma once
// The size of the chart window and the width of its list, kept in the user's ini file under
// [Charts] "Height", "Width" and "TocWidth" (pixels).

#include <string>

namespace journal {

struct TChartLayout {
    int Height = 0;
    int Width = 0;
    int TocWidth = 0;
    bool operator==(const TChartLayout&) const = default;
};

// The stored layout: a value that is missing or no integer gives current's; the result is
// clamped so the window fits the screen (screenWidth x screenHeight) and the list leaves room
// for the chart. A missing or unreadable ini file gives current, clamped.
TChartLayout ReadChartLayout(const std::string& iniFile, const TChartLayout& current, int screenWidth,
                             int screenHeight);

// Writes the three values; raises EIniFileError when the file cannot be written.
void WriteChartLayout(const std::string& iniFile, const TChartLayout& layout);

}  // namespace journal
