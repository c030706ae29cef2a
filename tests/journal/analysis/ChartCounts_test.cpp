// Where a name's coding counts, shares in whole percent, and what each of the fourteen charts
// draws from given counts.
#include "journal/analysis/ChartCatalog.h"
#include "journal/analysis/ChartCounts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace journal;

namespace {

// The four numbers of a coding and the scale and column it should count in; nullopt means that it
// counts nowhere.
struct TPlaceCase {
    int TypeID, HallID, Group, Relation;
    std::optional<TCountPlace> Place;
};

}  // namespace

TEST(ChartCounts, WhereACodingCounts) {
    using S = TScale;
    // The cases sit on both sides of each limit. For characters, relations 0 to 7 share column 0,
    // and 8 to 13 take columns 1 to 6, so relation 10 lands in 3. For objects, group 11 is column
    // 0 and 15 is column 4, while 20, 30, 40 and 50 take columns 5 to 8. For interactions the
    // group picks the scale and the relation is the column, with 8, 7 and 5 columns, so the same
    // relation 7 counts as aggression but not as friendliness.
    const TPlaceCase cases[] = {
        // characters: people only; relations 0..7 are the family, 14 (Mythical) counts nowhere
        {1, 1, 0, 0, TCountPlace{S::Characters, 0}},
        {1, 1, 1, 7, TCountPlace{S::Characters, 0}},
        {1, 1, 0, 8, TCountPlace{S::Characters, 1}},
        {1, 1, 0, 9, TCountPlace{S::Characters, 2}},
        {1, 1, 1, 10, TCountPlace{S::Characters, 3}},
        {1, 1, 0, 11, TCountPlace{S::Characters, 4}},
        {1, 1, 0, 12, TCountPlace{S::Characters, 5}},
        {1, 1, 0, 13, TCountPlace{S::Characters, 6}},
        {1, 1, 0, 14, std::nullopt},
        {1, 1, 0, -1, std::nullopt},
        {1, 1, 2, 9, std::nullopt},  // an animal
        {1, 1, 3, 9, std::nullopt},  // a group of animals
        {1, 3, 11, 0, std::nullopt},  // an object's coding of a name attached as a character
        {1, 4, 0, 0, std::nullopt},
        // own emotions: Happy, Sad, Anger, Confusion, Apprehension from codes 4, 2, 0, 3, 1
        {2, 2, 4, 0, TCountPlace{S::Emotions, 0}},
        {2, 2, 2, 0, TCountPlace{S::Emotions, 1}},
        {2, 2, 0, 0, TCountPlace{S::Emotions, 2}},
        {2, 2, 3, 0, TCountPlace{S::Emotions, 3}},
        {2, 2, 1, 0, TCountPlace{S::Emotions, 4}},
        {2, 2, 5, 0, std::nullopt},
        {2, 1, 0, 0, std::nullopt},
        {3, 2, 4, 0, std::nullopt},  // witnessed
        // objects
        {4, 3, 10, 0, std::nullopt},
        {4, 3, 11, 0, TCountPlace{S::Objects, 0}},
        {4, 3, 15, 0, TCountPlace{S::Objects, 4}},
        {4, 3, 16, 0, std::nullopt},
        {4, 3, 20, 0, TCountPlace{S::Objects, 5}},
        {4, 3, 30, 0, TCountPlace{S::Objects, 6}},
        {4, 3, 40, 0, TCountPlace{S::Objects, 7}},
        {4, 3, 50, 0, TCountPlace{S::Objects, 8}},
        {4, 3, 21, 0, std::nullopt},
        {4, 1, 11, 0, std::nullopt},
        // interactions
        {5, 4, 0, 0, TCountPlace{S::Aggression, 0}},
        {5, 4, 0, 7, TCountPlace{S::Aggression, 7}},
        {5, 4, 0, 8, std::nullopt},
        {5, 4, 1, 6, TCountPlace{S::Friendliness, 6}},
        {5, 4, 1, 7, std::nullopt},
        {5, 4, 2, 4, TCountPlace{S::Sexuality, 4}},
        {5, 4, 2, 5, std::nullopt},
        {5, 4, 3, 0, std::nullopt},
        {5, 4, -1, 0, std::nullopt},
        {5, 1, 0, 0, std::nullopt},
        // other coding kinds
        {0, 1, 0, 0, std::nullopt},
        {6, 4, 0, 0, std::nullopt},
    };
    for (const TPlaceCase& c : cases) {
        // The message names the coding, since a failing row of the table could not be told from
        // the others otherwise.
        EXPECT_EQ(CountPlaceOf(c.TypeID, c.HallID, c.Group, c.Relation), c.Place)
            << "TypeID " << c.TypeID << " HallID " << c.HallID << " codes " << c.Group << "/" << c.Relation;
    }
}

TEST(ChartCounts, PercentageTruncatesAndNeverDividesByZero) {
    EXPECT_EQ(Percentage(1, 3), 33);
    EXPECT_EQ(Percentage(2, 3), 66);
    EXPECT_EQ(Percentage(3, 3), 100);
    // 106 of 975 is 10.87 percent, and the fraction is cut off, not rounded. Shares of one whole
    // can therefore add up to less than 100.
    EXPECT_EQ(Percentage(106, 975), 10);
    EXPECT_EQ(Percentage(0, 0), 0);
    EXPECT_EQ(Percentage(5, 0), 0);
    // A whole of zero or less gives 0, so an empty chart needs no check of its own before asking
    // for shares.
    EXPECT_EQ(Percentage(5, -1), 0);
    // Sums of 32-bit norms do not overflow.
    EXPECT_EQ(Percentage(2'000'000'000, 4'000'000'000LL), 50);
}

TEST(ChartCounts, RowsAndTotals) {
    TChartCounts counts;
    // One value in each of the three interaction scales, and one in the characters, which must
    // stay out of the interaction total.
    counts.Table(TScale::Aggression).SetValue(kMaleRow, 0, 3);
    counts.Table(TScale::Friendliness).SetValue(kMaleRow, 6, 4);
    counts.Table(TScale::Sexuality).SetValue(kMaleRow, 4, 5);
    counts.Table(TScale::Characters).SetValue(kMaleRow, 6, 9);
    counts.Table(TScale::Characters).Increment(kUserRow, 2);
    // Sums the male row only; the user row was incremented just above and is left unsummed on
    // purpose.
    counts.SumTotals(kMaleRow);
    // 3 + 4 + 5 from the three interaction scales; the 9 characters have their own total.
    EXPECT_EQ(counts.InteractionTotal(kMaleRow), 12);
    EXPECT_EQ(counts.Table(TScale::Characters).Total(kMaleRow), 9);
    // A row's total waits for SumTotals; clearing a row leaves the others.
    EXPECT_EQ(counts.Table(TScale::Characters).Total(kUserRow), 0);
    counts.ClearRow(kUserRow);
    EXPECT_EQ(counts.Table(TScale::Characters).Value(kUserRow, 2), 0);
    EXPECT_EQ(counts.Table(TScale::Characters).Value(kMaleRow, 6), 9);
    // Clearing the user row touches neither the values nor the sums of the male row.
    EXPECT_EQ(counts.InteractionTotal(kMaleRow), 12);
}

TEST(ChartCatalog, ListLinesAndTheirCharts) {
    const std::vector<TChartChapter>& chapters = ChartChapters();
    // Stops here on a wrong count, as the lines below index the fourth chapter.
    ASSERT_EQ(chapters.size(), 4u);
    EXPECT_EQ(chapters[3].Title, "Social Interactions");
    EXPECT_EQ(chapters[3].ID, 3);
    EXPECT_EQ(chapters[3].Lines, (std::vector<std::string>{"Main Pie", "Main Bars", "Friendly Pie", "Friendly Bars",
                                                           "Aggressive Pie", "Aggressive Bars", "Sex Pie", "Sex Bars"}));
    using K = TChartKind;
    const struct {
        const char* Chapter;
        int Line;
        std::optional<TChartKind> Chart;
    } cases[] = {
        {"Character", 0, K::CharactersPie},        {"Character", 1, K::CharactersBars},
        {"Character", 2, std::nullopt},            {"Character", -1, std::nullopt},
        {"Emotion", 1, K::EmotionsBars},           {"Location", 0, K::ObjectsPie},
        {"Location", 2, std::nullopt},             {"Social Interactions", 0, K::InteractionsPie},
        {"Social Interactions", 1, K::InteractionsBars}, {"Social Interactions", 2, K::FriendlinessPie},
        {"Social Interactions", 5, K::AggressionBars},   {"Social Interactions", 7, K::SexBars},
        {"Social Interactions", 8, std::nullopt},  {"character", 0, std::nullopt},
        {"Analysis", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChartOfLine(c.Chapter, c.Line), c.Chart) << c.Chapter << " " << c.Line;
}

namespace {

// Colours are compared by component, so a failure does not depend on how TColor packs its bytes.
// The defaulted comparison also lets whole vectors be compared.
struct TRgb {
    int R, G, B;
    bool operator==(const TRgb&) const = default;
};
TRgb RgbOf(platform::TColor c) { return {platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c)}; }

}  // namespace

TEST(ChartCatalog, PieColoursAndTitles) {
    const TRgb red{255, 0, 0}, olive{128, 128, 0}, blue{0, 0, 255}, yellow{255, 255, 0}, navy{0, 0, 128},
        lime{0, 255, 0}, silver{192, 192, 192}, fuchsia{255, 0, 255}, purple{128, 0, 128}, maroon{128, 0, 0};
    using K = TChartKind;
    // The colours are listed in column order and their number is the number of columns of the
    // scale, so this table also fixes how many slices and bars each chart has.
    const struct {
        TChartKind Kind;
        const char* Title;
        std::vector<TRgb> Colors;
    } pies[] = {
        {K::CharactersPie, "Characters - [2025]", {red, olive, blue, yellow, navy, lime, silver}},
        {K::EmotionsPie, "Own emotions - [2025]", {yellow, navy, red, silver, olive}},
        {K::ObjectsPie, "Objects - [2025]", {yellow, navy, red, silver, olive, fuchsia, lime, purple, maroon}},
        {K::InteractionsPie, "Interactions - [2025]", {yellow, navy, red}},
        {K::FriendlinessPie, "Friendliness - [2025]", {yellow, navy, red, silver, olive, fuchsia, lime}},
        {K::AggressionPie, "Aggression - [2025]", {yellow, navy, red, silver, olive, fuchsia, lime, purple}},
        {K::SexPie, "Sex - [2025]", {yellow, navy, red, silver, olive}},
    };
    // With no counts at all, every chart must still have its full set of entries.
    const TChartCounts counts;
    for (const auto& pie : pies) {
        const TChartDrawing drawing = MakeChartDrawing(pie.Kind, counts, "[2025]");
        EXPECT_TRUE(drawing.Pie);
        EXPECT_EQ(drawing.Title, pie.Title);
        std::vector<TRgb> colors;
        for (platform::TColor c : drawing.PieColors) colors.push_back(RgbOf(c));
        EXPECT_EQ(colors, pie.Colors) << pie.Title;
        // Empty columns stay as zeros instead of being dropped, which keeps each value beside the
        // colour of its column.
        EXPECT_EQ(drawing.PieValues, std::vector<std::int32_t>(pie.Colors.size(), 0)) << pie.Title;
        // The bars of the same scale carry the same title and as many categories.
        const TChartDrawing bars = MakeChartDrawing(static_cast<K>(static_cast<int>(pie.Kind) + 1), counts, "[2025]");
        // The bars' kind was reached by adding 1 to the pie's, so in TChartKind each pie must be
        // followed directly by the bars of its scale.
        EXPECT_FALSE(bars.Pie);
        EXPECT_EQ(bars.Title, pie.Title);
        EXPECT_EQ(bars.Categories.size(), pie.Colors.size());
        // Every row of bars has one value per category, even where nothing was counted.
        for (const auto& row : bars.BarValues) EXPECT_EQ(row, std::vector<std::int32_t>(pie.Colors.size(), 0));
    }
}
