/*
 * Decides where a name's coding counts and keeps the sums the charts divide by. CountPlaceOf picks
 * a helper by type and hall, and the helper turns the remaining codes into a scale and a
 * zero-based category or rejects them. A row is cleared, then filled, then summed with SumTotals,
 * because totals do not follow changes to the values. Percentage finally relates a value to such a
 * total.
 */
#include "journal/analysis/ChartCounts.h"

#include "journal/shared/DefLang.h"

namespace journal {

namespace {

// RelationID 0 to 7 are the members of the family; 8 to 13 the other character categories in
// table order; 14 (Mythical) is no category.
constexpr int kLastFamilyRelation = 7;
constexpr int kLastCountedRelation = 13;

// GroupOrAnimalID of an emotion -> its category (Happy, Sad, Anger, Confusion, Apprehension).
constexpr int kEmotionCategoryOfCode[] = {2, 4, 1, 3, 0};

std::optional<TCountPlace> CharacterPlace(int groupOrAnimalID, int relationID) {
    // The lower bound matters because the next test takes anything up to 7 as Family, negative
    // numbers included.
    if (IsAnimalCode(groupOrAnimalID) || relationID < 0 || relationID > kLastCountedRelation) return std::nullopt;
    if (relationID <= kLastFamilyRelation) return TCountPlace{TScale::Characters, 0};
    // Relation 8 gives category 1, Relatives, and 13 gives 6, Strangers, the last one.
    return TCountPlace{TScale::Characters, relationID - kLastFamilyRelation};
}

std::optional<TCountPlace> EmotionPlace(int code) {
    // Keeps the code inside the five entries of the array it indexes; code 4 yields category 0,
    // Happy.
    if (code < 0 || code > 4) return std::nullopt;
    return TCountPlace{TScale::Emotions, kEmotionCategoryOfCode[code]};
}

std::optional<TCountPlace> ObjectPlace(int code) {
    if (code >= 11 && code <= 15) return TCountPlace{TScale::Objects, code - 11};
    switch (code) {
        case 20: return TCountPlace{TScale::Objects, 5};
        case 30: return TCountPlace{TScale::Objects, 6};
        case 40: return TCountPlace{TScale::Objects, 7};
        case 50: return TCountPlace{TScale::Objects, 8};
        default: return std::nullopt;
    }
}

std::optional<TCountPlace> InteractionPlace(int kind, int level) {
    if (kind < 0 || kind > 2) return std::nullopt;
    const TScale scale = kInteractionScales[kind];
    // The limit depends on the scale: level 5 is valid for aggression with its 8 levels but not
    // for sexuality with 5.
    if (level < 0 || level >= CategoryCount(scale)) return std::nullopt;
    return TCountPlace{scale, level};
}

}  // namespace

// Sizes the count tables and bounds the interaction levels, so a changed number must be matched by
// the chart names and colours.
int CategoryCount(TScale scale) noexcept {
    switch (scale) {
        case TScale::Characters: return 7;
        case TScale::Emotions: return 5;
        case TScale::Objects: return 9;
        case TScale::Aggression: return 8;
        case TScale::Friendliness: return 7;
        case TScale::Sexuality: return 5;
    }
    return 0;
}

TCountTable::TCountTable(int categories) : categories_(categories) {
    for (auto& row : values_) row.assign(static_cast<std::size_t>(categories), 0);
}

void TCountTable::ClearRow(int row) {
    values_[row].assign(static_cast<std::size_t>(categories_), 0);
    totals_[row] = 0;
}

void TCountTable::SumTotal(int row) {
    std::int64_t sum = 0;
    for (std::int32_t value : values_[row]) sum += value;
    totals_[row] = sum;
}

TChartCounts::TChartCounts() {
    // Built in enum order, since Table uses the scale's numeric value as the index.
    for (int s = 0; s < kScaleCount; ++s) tables_.emplace_back(CategoryCount(static_cast<TScale>(s)));
}

void TChartCounts::ClearRow(int row) {
    for (TCountTable& table : tables_) table.ClearRow(row);
    interactionTotals_[row] = 0;
}

void TChartCounts::SumTotals(int row) {
    for (TCountTable& table : tables_) table.SumTotal(row);
    // Adds up totals, not values, so it has to follow the loop that refreshes them.
    interactionTotals_[row] = Table(TScale::Aggression).Total(row) + Table(TScale::Friendliness).Total(row) +
                              Table(TScale::Sexuality).Total(row);
}

std::optional<TCountPlace> CountPlaceOf(int typeID, int hallID, int groupOrAnimalID, int relationID) {
    switch (typeID) {
        case kTypeCharacter:
            // A coding from another hall falls through to nullopt, even if its numbers would fit
            // this scale.
            if (hallID == kHallCharacter) return CharacterPlace(groupOrAnimalID, relationID);
            break;
        case kTypeOwnEmotion:
            if (hallID == kHallEmotion) return EmotionPlace(groupOrAnimalID);
            break;
        case kTypeObject:
            if (hallID == kHallLocation) return ObjectPlace(groupOrAnimalID);
            break;
        case kTypeInteraction:
            if (hallID == kHallInteraction) return InteractionPlace(groupOrAnimalID, relationID);
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::int32_t Percentage(std::int64_t value, std::int64_t total) noexcept {
    // An empty row has total 0; this avoids dividing by it.
    if (total <= 0) return 0;
    // Multiplying first keeps the fraction from being lost: 2 of 3 gives 200 / 3 = 66, while 2 / 3
    // would already be 0.
    return static_cast<std::int32_t>(value * 100 / total);
}

}  // namespace journal
