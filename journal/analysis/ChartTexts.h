/*
 * Plain compile-time strings with no logic; as inline constants they share one definition among
 * the sources that include them.
 */
#pragma once
// The texts of the chart window and its period dialog, and the names of its ini settings.

namespace journal::charttexts {

inline constexpr const char* kCaption = "Dream Charts";
// The leading space belongs to the text: put after kCaption it gives "Dream Charts All dreams".
inline constexpr const char* kAllDreamsSuffix = " All dreams";
inline constexpr const char* kYearSeparator = " - ";
inline constexpr const char* kChartTitle = "Dream chart";

inline constexpr const char* kPieSeries = "Pie";
inline constexpr const char* kMaleSeries = "Average male";
inline constexpr const char* kFemaleSeries = "Average female";

inline constexpr const char* kSetPeriod = "Set Period...";
inline constexpr const char* kCopy = "Copy";
inline constexpr const char* kSaveAs = "Save As...";
inline constexpr const char* kBitmapExtension = "bmp";
// Label and pattern alternate between the bars, so a new file type needs both parts.
inline constexpr const char* kBitmapFilter = "Bitmap file (*.bmp)|*.bmp|All files (*.*)|*.*";
// Takes exactly one string argument, the file name, for its %s.
inline constexpr const char* kBitmapNotSaved = "The chart could not be saved as \"%s\".";

inline constexpr const char* kIntervalCaption = "Dreams used for the charts";
inline constexpr const char* kIntervalPrompt = "Select wanted range:";
inline constexpr const char* kAllDreams = "All dreams";
inline constexpr const char* kOK = "OK";
inline constexpr const char* kCancel = "Cancel";

// [Charts] in the user's ini file.
inline constexpr const char* kSection = "Charts";
// Renaming a key makes the values users have already stored under the old name unreachable.
inline constexpr const char* kHeight = "Height";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kTocWidth = "TocWidth";

}  // namespace journal::charttexts
