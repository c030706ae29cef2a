/*
 * Loads and saves the chart window's size and list width through an ini file. Reading falls back
 * to the current layout value by value and fits each number to the screen; writing stores the
 * numbers as given.
 */
#include "journal/analysis/ChartLayout.h"

#include <algorithm>

#include "journal/analysis/ChartTexts.h"
#include "platform/core/settings/IniFile.h"

namespace journal {

namespace {

// The smallest window that still shows a list and a chart.
constexpr int kMinHeight = 200;
constexpr int kMinWidth = 300;
constexpr int kMinTocWidth = 40;
constexpr int kMinChartWidth = 150;

// value within [low, high]; a range the screen makes empty gives high.
int Fit(int value, int low, int high) { return low > high ? high : std::clamp(value, low, high); }

}  // namespace

TChartLayout ReadChartLayout(const std::string& iniFile, const TChartLayout& current, int screenWidth,
                             int screenHeight) {
    using namespace charttexts;
    platform::TIniFile ini(iniFile);
    TChartLayout layout;
    layout.Height = Fit(ini.ReadInteger(kSection, kHeight, current.Height), kMinHeight, screenHeight);
    layout.Width = Fit(ini.ReadInteger(kSection, kWidth, current.Width), kMinWidth, screenWidth);
    // Comes after Width because its upper limit uses the clamped width: a window of 300 allows a
    // list of 40 to 150. Below a width of 190 that range is empty, and Fit returns the upper
    // limit, favouring the chart.
    layout.TocWidth = Fit(ini.ReadInteger(kSection, kTocWidth, current.TocWidth), kMinTocWidth,
                          layout.Width - kMinChartWidth);
    return layout;
}

void WriteChartLayout(const std::string& iniFile, const TChartLayout& layout) {
    using namespace charttexts;
    platform::TIniFile ini(iniFile);
    ini.WriteInteger(kSection, kHeight, layout.Height);
    ini.WriteInteger(kSection, kWidth, layout.Width);
    ini.WriteInteger(kSection, kTocWidth, layout.TocWidth);
}

}  // namespace journal
