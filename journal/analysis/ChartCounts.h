#pragma once
// The count tables of the content charts: for each scale a table of three rows (0 the user's
// counts in the chosen period, 1 the average male, 2 the average female norm) with one count per
// category and the row's total; the interaction scales share a grand total per row.
//
// Categories are numbered in the order the norm table lists them (Family first among the
// characters, Happy first among the emotions, Residential first among the objects); the coding
// of a name (Name2Type.DAT) is mapped onto them by CountPlaceOf.
//
// Invariant: a total is the sum of its row as it stood at the last SumTotal(s); nothing sums
// by itself.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "journal/analysis/HallTypes.h"
#include "journal/analysis/TypeModule.h"

namespace journal {

// The rows of every count table.
inline constexpr int kUserRow = 0;
inline constexpr int kMaleRow = 1;
inline constexpr int kFemaleRow = 2;
inline constexpr int kCountRows = 3;

// The six scales, each with its count table.
enum class TScale { Characters, Emotions, Objects, Aggression, Friendliness, Sexuality };
// The scales of the social interactions, in the order the interaction charts list them, which is
// also the order of an interaction's kind (its GroupOrAnimalID).
inline constexpr TScale kInteractionScales[] = {TScale::Aggression, TScale::Friendliness, TScale::Sexuality};
inline constexpr int kScaleCount = 6;

// The number of categories of a scale: 7, 5, 9, 8, 7, 5.
int CategoryCount(TScale scale) noexcept;

// One scale's counts: kCountRows rows of CategoryCount categories and a total per row.
class TCountTable {
public:
    explicit TCountTable(int categories);

    int Categories() const noexcept { return categories_; }
    // REQUIRES: 0 <= row < kCountRows, 0 <= category < Categories().
    std::int32_t Value(int row, int category) const { return values_[row][category]; }
    void SetValue(int row, int category, std::int32_t value) { values_[row][category] = value; }
    void Increment(int row, int category) { ++values_[row][category]; }
    // The row's total as the last SumTotal left it (a sum of 32-bit values, so it is kept wider).
    std::int64_t Total(int row) const { return totals_[row]; }
    // Zeros the row's values and its total.
    void ClearRow(int row);
    // Total(row) := the sum of the row's values.
    void SumTotal(int row);

private:
    int categories_;
    std::array<std::vector<std::int32_t>, kCountRows> values_;
    std::array<std::int64_t, kCountRows> totals_{};
};

// The four count tables of the chart window (the interactions' three scales and their grand
// total make one of them).
class TChartCounts {
public:
    TChartCounts();

    TCountTable& Table(TScale scale) { return tables_[static_cast<int>(scale)]; }
    const TCountTable& Table(TScale scale) const { return tables_[static_cast<int>(scale)]; }
    // The sum of the aggression, friendliness and sexuality totals of a row.
    std::int64_t InteractionTotal(int row) const { return interactionTotals_[row]; }

    // Zeros one row of every table.
    void ClearRow(int row);
    // Sums the totals of one row of every table, then the row's interaction grand total.
    void SumTotals(int row);

private:
    std::vector<TCountTable> tables_;
    std::array<std::int64_t, kCountRows> interactionTotals_{};
};

// Where one coding of a name counts: a scale and a category in it.
struct TCountPlace {
    TScale Scale;
    int Category;
    bool operator==(const TCountPlace&) const = default;
};

// The place a name's coding row counts in when the name is attached to a dream as TypeID:
// - characters (TypeID 1, HallID 1): people only (not IsAnimalCode), RelationID 0 to 7 Family,
//   8 Relatives, 9 Known, 10 Prominents, 11 Occupational, 12 Ethnic, 13 Strangers;
// - own emotions (TypeID 2, HallID 2): GroupOrAnimalID 4 Happy, 2 Sad, 0 Anger, 3 Confusion,
//   1 Apprehension;
// - objects (TypeID 4, HallID 3): location codes 11 to 15 the architecture types, 20 Travel,
//   30 Street, 40 Region, 50 Nature;
// - interactions (TypeID 5, HallID 4): GroupOrAnimalID 0 with RelationID 0 to 7 the aggression
//   levels, 1 with 0 to 6 the friendliness levels, 2 with 0 to 4 the sexuality levels.
// A name may carry codings of several kinds; only the row of the kind it is attached as counts,
// so an object coding never counts as a character. Witnessed emotions (TypeID 3), mythical
// characters, animals and codes outside these tables count nowhere (nullopt).
std::optional<TCountPlace> CountPlaceOf(int typeID, int hallID, int groupOrAnimalID, int relationID);

// value x 100 / total, truncated; 0 when total is 0 or less.
std::int32_t Percentage(std::int64_t value, std::int64_t total) noexcept;

}  // namespace journal
