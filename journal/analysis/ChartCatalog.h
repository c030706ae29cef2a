#pragma once
// A family, not one class: the chart kinds, the catalogue of the list's lines and what each
// chart draws, kept together because each chart is one row of the catalogue.
//
// The fourteen content charts: which line of the chart window's list shows which chart, and what
// each chart draws from the count tables (title, categories in the order they are added, the
// pie's values and colours, the bars' percentages).
//
// A pie shows the user's own counts of one scale, one slice per category in a fixed colour. A
// bar chart sets three series side by side, the user, the average male and the average female,
// each bar the category's share of its row's total in whole percent (truncated). Only the
// character and object bars add their categories in reverse table order. The interaction level
// bars (friendliness, aggression, sex) take the share of the level in all interactions of the
// row, so the bars of one kind do not add up to 100.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/analysis/ChartCounts.h"
#include "platform/core/Color.h"

namespace journal {

enum class TChartKind {
    CharactersPie,
    CharactersBars,
    EmotionsPie,
    EmotionsBars,
    ObjectsPie,
    ObjectsBars,
    InteractionsPie,
    InteractionsBars,
    FriendlinessPie,
    FriendlinessBars,
    AggressionPie,
    AggressionBars,
    SexPie,
    SexBars,
};
inline constexpr int kChartKindCount = 14;

// One chapter of the chart window's list: its title, its ID and its lines.
struct TChartChapter {
    std::string Title;
    int ID = 0;
    std::vector<std::string> Lines;
};

// The list's chapters: "Character" (ID 0), "Emotion" (1), "Location" (2) with "Pie" and "Bars",
// "Social Interactions" (3) with "Main Pie", "Main Bars", "Friendly Pie", "Friendly Bars",
// "Aggressive Pie", "Aggressive Bars", "Sex Pie", "Sex Bars".
const std::vector<TChartChapter>& ChartChapters();

// The chart of a list line, found by the chapter's title and the line's position among its lines
// from 0; nullopt for any other chapter or line (a title line is -1).
std::optional<TChartKind> ChartOfLine(const std::string& chapterTitle, int line);

// What one chart draws.
struct TChartDrawing {
    TChartKind Kind = TChartKind::CharactersPie;
    bool Pie = true;
    // The title prefix followed by the period label ("Characters - [2025]").
    std::string Title;
    // The categories in the order they are added to the series.
    std::vector<std::string> Categories;
    // Pie: the user's counts and the slices' colours, one per category.
    std::vector<std::int32_t> PieValues;
    std::vector<platform::TColor> PieColors;
    // Bars: per count row (kUserRow, kMaleRow, kFemaleRow) one percentage per category.
    std::array<std::vector<std::int32_t>, kCountRows> BarValues;
};

// The chart of kind drawn from counts, its title ending in periodLabel.
TChartDrawing MakeChartDrawing(TChartKind kind, const TChartCounts& counts, const std::string& periodLabel);

}  // namespace journal
