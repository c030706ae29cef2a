/*
 * Turns a line of the chart list into a ready-to-draw description of one chart. ChartChapters
 * supplies the list, ChartOfLine maps a chapter title and a line back to a kind, and
 * MakeChartDrawing splits that kind into a scale and a pie or bar form, then fills title,
 * categories and numbers from the count tables. The tables are only read here, so their rows must
 * be counted and summed beforehand. The list, the kinds and the scales are tied together by
 * position and by title text, so a change to one has to be carried through the others.
 */
#include "journal/analysis/ChartCatalog.h"

#include <algorithm>

namespace journal {

namespace {

using namespace platform;

// One scale as the charts show it: the title prefix, the categories in table order and the
// pie colour of each.
struct TScaleLook {
    const char* TitlePrefix;
    std::vector<std::string> Categories;
    std::vector<TColor> Colors;
};

// The tables are static, so the returned reference stays valid and callers can hold it without
// copying. The names and colours of a scale must match CategoryCount in number and the count table
// in order: the bars index the names by category, and the pie pairs name, value and colour by
// position.
const TScaleLook& LookOf(TScale scale) {
    static const TScaleLook characters{
        "Characters - ",
        {"Family", "Relatives", "Known", "Prominents", "Occupational", "Ethnic", "Strangers"},
        {clRed, clOlive, clBlue, clYellow, clNavy, clLime, clSilver}};
    static const TScaleLook emotions{"Own emotions - ",
                                     {"Happy", "Sad", "Anger", "Confusion", "Apprehension"},
                                     {clYellow, clNavy, clRed, clSilver, clOlive}};
    static const TScaleLook objects{"Objects - ",
                                    {"Residential", "Vocational", "Entertainment", "Institutional", "Miscellaneous",
                                     "Travel", "Street", "Region", "Nature"},
                                    {clYellow, clNavy, clRed, clSilver, clOlive, clFuchsia, clLime, clPurple, clMaroon}};
    static const TScaleLook aggression{"Aggression - ",
                                       {"Covert", "Verbal", "Rejection", "Serious threat", "Destruction",
                                        "Chasing/confining", "Attack", "Murder"},
                                       {clYellow, clNavy, clRed, clSilver, clOlive, clFuchsia, clLime, clPurple}};
    static const TScaleLook friendliness{"Friendliness - ",
                                         {"Covert", "Verbal", "Gift, loan", "Helping, protecting", "Inviting, dating",
                                          "Physical", "Marriage"},
                                         {clYellow, clNavy, clRed, clSilver, clOlive, clFuchsia, clLime}};
    static const TScaleLook sexuality{"Sex - ",
                                      {"Sexual fantaties", "Sexual overtures", "Kissing", "Petting",
                                       "Sexual intercourse"},
                                      {clYellow, clNavy, clRed, clSilver, clOlive}};
    switch (scale) {
        case TScale::Characters: return characters;
        case TScale::Emotions: return emotions;
        case TScale::Objects: return objects;
        case TScale::Aggression: return aggression;
        case TScale::Friendliness: return friendliness;
        case TScale::Sexuality: return sexuality;
    }
    // Reached only by a value outside the enum; the function still has to return a valid
    // reference.
    return characters;
}

// A pie of one scale: the user's counts.
void FillScalePie(TChartDrawing& drawing, TScale scale, const TChartCounts& counts) {
    const TScaleLook& look = LookOf(scale);
    const TCountTable& table = counts.Table(scale);
    drawing.Categories = look.Categories;
    drawing.PieColors = look.Colors;
    // Raw counts go in, not percentages. The value at position c belongs to the name and colour at
    // c, and since values are appended, PieValues must be empty on entry.
    for (int c = 0; c < table.Categories(); ++c) drawing.PieValues.push_back(table.Value(kUserRow, c));
}

// Bars of one scale: each category's share in the row's total of the scale, or in the row's
// interaction grand total when inInteractions is set.
void FillScaleBars(TChartDrawing& drawing, TScale scale, const TChartCounts& counts, bool reversed,
                   bool inInteractions) {
    const TScaleLook& look = LookOf(scale);
    const TCountTable& table = counts.Table(scale);
    // Holds category numbers; names and values below are both read through it, so a bar keeps its
    // own label. Reversed, the seven character categories run 6 to 0, which puts Strangers first
    // and Family last.
    std::vector<int> order(static_cast<std::size_t>(table.Categories()));
    for (int c = 0; c < table.Categories(); ++c) order[static_cast<std::size_t>(c)] = c;
    if (reversed) std::reverse(order.begin(), order.end());
    for (int c : order) drawing.Categories.push_back(look.Categories[static_cast<std::size_t>(c)]);
    for (int row = 0; row < kCountRows; ++row) {
        // The divisor decides what a bar means: a level counted 3 times in a scale totalling 6,
        // within 12 interactions, shows 25 against the interactions and would show 50 against its
        // scale.
        const std::int64_t total = inInteractions ? counts.InteractionTotal(row) : table.Total(row);
        for (int c : order) drawing.BarValues[static_cast<std::size_t>(row)].push_back(Percentage(table.Value(row, c), total));
    }
}

}  // namespace

// The titles double as lookup keys: ChartOfLine compares against the same texts and takes the
// position in Lines as its index, so renaming a chapter or moving a line must be done in both
// places.
const std::vector<TChartChapter>& ChartChapters() {
    static const std::vector<TChartChapter> chapters{
        {"Character", 0, {"Pie", "Bars"}},
        {"Emotion", 1, {"Pie", "Bars"}},
        {"Location", 2, {"Pie", "Bars"}},
        {"Social Interactions",
         3,
         {"Main Pie", "Main Bars", "Friendly Pie", "Friendly Bars", "Aggressive Pie", "Aggressive Bars", "Sex Pie",
          "Sex Bars"}},
    };
    return chapters;
}

std::optional<TChartKind> ChartOfLine(const std::string& chapterTitle, int line) {
    // The chapters' charts in the order of their lines.
    static const struct {
        const char* Title;
        std::vector<TChartKind> Charts;
    } kLines[] = {
        {"Character", {TChartKind::CharactersPie, TChartKind::CharactersBars}},
        {"Emotion", {TChartKind::EmotionsPie, TChartKind::EmotionsBars}},
        {"Location", {TChartKind::ObjectsPie, TChartKind::ObjectsBars}},
        {"Social Interactions",
         {TChartKind::InteractionsPie, TChartKind::InteractionsBars, TChartKind::FriendlinessPie,
          TChartKind::FriendlinessBars, TChartKind::AggressionPie, TChartKind::AggressionBars, TChartKind::SexPie,
          TChartKind::SexBars}},
    };
    for (const auto& chapter : kLines) {
        if (chapterTitle != chapter.Title) continue;
        if (line < 0 || line >= static_cast<int>(chapter.Charts.size())) return std::nullopt;
        return chapter.Charts[static_cast<std::size_t>(line)];
    }
    return std::nullopt;
}

TChartDrawing MakeChartDrawing(TChartKind kind, const TChartCounts& counts, const std::string& periodLabel) {
    TChartDrawing drawing;
    drawing.Kind = kind;
    // Kinds come in pie/bars pairs of one scale (the interaction totals being the fourth pair).
    const int pair = static_cast<int>(kind) / 2;
    drawing.Pie = static_cast<int>(kind) % 2 == 0;
    // Indexed by pair and therefore in TChartKind order, where friendliness precedes aggression.
    // TScale has these two the other way round, so the pair number cannot simply be cast to a
    // scale.
    static const std::optional<TScale> kScaleOfPair[] = {TScale::Characters, TScale::Emotions,     TScale::Objects,
                                                         std::nullopt,       TScale::Friendliness, TScale::Aggression,
                                                         TScale::Sexuality};
    const std::optional<TScale> scale = kScaleOfPair[pair];
    if (!scale) {
        // The interaction totals: one category per interaction scale.
        drawing.Title = std::string("Interactions - ") + periodLabel;
        // Must list the scales in the order of kInteractionScales, because both loops below append
        // their values in that order.
        drawing.Categories = {"Aggression", "Friendliness", "Sex"};
        if (drawing.Pie) {
            drawing.PieColors = {clYellow, clNavy, clRed};
            for (TScale s : kInteractionScales)
                drawing.PieValues.push_back(static_cast<std::int32_t>(counts.Table(s).Total(kUserRow)));
        } else {
            // Each share is truncated separately, so the bars of a row can add up to less than
            // 100: totals of 1, 1 and 1 give 33 three times.
            for (int row = 0; row < kCountRows; ++row)
                for (TScale s : kInteractionScales)
                    drawing.BarValues[static_cast<std::size_t>(row)].push_back(
                        Percentage(counts.Table(s).Total(row), counts.InteractionTotal(row)));
        }
        return drawing;
    }
    drawing.Title = LookOf(*scale).TitlePrefix + periodLabel;
    if (drawing.Pie) {
        FillScalePie(drawing, *scale, counts);
    } else {
        const bool reversed = *scale == TScale::Characters || *scale == TScale::Objects;
        const bool inInteractions =
            *scale == TScale::Aggression || *scale == TScale::Friendliness || *scale == TScale::Sexuality;
        FillScaleBars(drawing, *scale, counts, reversed, inInteractions);
    }
    return drawing;
}

}  // namespace journal
