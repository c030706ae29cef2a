// The chart window's data: the shipped norms, the fixture user's fourteen charts worked out by
// hand, norm tables with gaps, the period chosen from the journal's span, and the whole-table
// locks the counting takes.
#include "journal/analysis/ChartModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/support/TempFolder.h"

using namespace journal;
using charts_test::TChartUser;
using charts_test::TEntry;
using charts_test::MakeFixtureUser;

namespace {

using TValues = std::vector<std::int32_t>;

// 14 December 2026 on the fixed clock.
platform::TDateTime Today() { return platform::EncodeDate(2026, 12, 14); }

class ChartModuleTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock([] { return Today() + 0.5; }); }
    void TearDown() override { platform::ResetClock(); }

    // A module prepared on user with the shipped norms (or those in codesFolder).
    std::unique_ptr<TChartModule> Prepare(const TChartUser& user, int year, std::string codesFolder = {}) {
        auto module = std::make_unique<TChartModule>();
        module->Prepare(user.Journal, user.Hall, codesFolder.empty() ? charts_test::ShippedCodesFolder() : codesFolder,
                        year);
        return module;
    }

    testsupport::TTempFolder temp_{"dravona-charts"};
    // Dates in the short format M/d/yyyy, whatever the machine's locale.
    platform::TFormatSettingsScope dates_{platform::TFormatSettings{}};
};

struct TExpectedChart {
    TChartKind Kind;
    std::vector<std::string> Categories;
    TValues Pie;                    // the pie's values
    TValues User, Male, Female;     // the bars' percentages
};

}  // namespace

TEST_F(ChartModuleTest, ShippedNormsWorkedOutByHand) {
    TChartUser user(temp_.path, "Empty");
    auto module = Prepare(user, 0);
    auto bar = [&](TChartKind kind, int row, const std::string& category) {
        const TChartDrawing d = module->Drawing(kind);
        for (std::size_t i = 0; i < d.Categories.size(); ++i)
            if (d.Categories[i] == category) return d.BarValues[row][i];
        ADD_FAILURE() << category;
        return -1;
    };
    // Family 106 of 975 male characters; Known 503 of 1172 female ones; Happy 82 of 413.
    EXPECT_EQ(bar(TChartKind::CharactersBars, kMaleRow, "Family"), 10);
    EXPECT_EQ(bar(TChartKind::CharactersBars, kFemaleRow, "Known"), 42);
    EXPECT_EQ(bar(TChartKind::EmotionsBars, kFemaleRow, "Happy"), 19);
    // Male interactions: aggression 402, friendliness 249, sex 73 of 724.
    EXPECT_EQ(module->Drawing(TChartKind::InteractionsBars).BarValues[kMaleRow], (TValues{55, 34, 10}));
    // F4 (helping, protecting) 106 of the 724.
    EXPECT_EQ(bar(TChartKind::FriendlinessBars, kMaleRow, "Helping, protecting"), 14);
}

TEST_F(ChartModuleTest, FixtureUserFourteenChartsOfTheLastYear) {
    const TChartUser user = MakeFixtureUser(temp_.path);
    auto module = Prepare(user, 0);
    EXPECT_EQ(module->Caption(), "Dream Charts - 2025");
    EXPECT_EQ(module->PeriodYear(), 2025);
    EXPECT_EQ(module->FirstYear(), 2023);
    EXPECT_EQ(module->LastYear(), 2025);  // the diary entry of 2026 does not count

    using K = TChartKind;
    const std::vector<std::string> characters{"Family",       "Relatives", "Known",    "Prominents",
                                              "Occupational", "Ethnic",    "Strangers"};
    const std::vector<std::string> charactersReversed{"Strangers", "Ethnic",    "Occupational", "Prominents",
                                                      "Known",     "Relatives", "Family"};
    const std::vector<std::string> emotions{"Happy", "Sad", "Anger", "Confusion", "Apprehension"};
    const std::vector<std::string> objects{"Residential", "Vocational", "Entertainment", "Institutional",
                                           "Miscellaneous", "Travel", "Street", "Region", "Nature"};
    const std::vector<std::string> objectsReversed{"Nature",        "Region",        "Street",
                                                   "Travel",        "Miscellaneous", "Institutional",
                                                   "Entertainment", "Vocational",    "Residential"};
    const std::vector<std::string> interactions{"Aggression", "Friendliness", "Sex"};
    const std::vector<std::string> friendliness{"Covert",           "Verbal",   "Gift, loan", "Helping, protecting",
                                                "Inviting, dating", "Physical", "Marriage"};
    const std::vector<std::string> aggression{"Covert",      "Verbal",            "Rejection", "Serious threat",
                                              "Destruction", "Chasing/confining", "Attack",    "Murder"};
    const std::vector<std::string> sex{"Sexual fantaties", "Sexual overtures", "Kissing", "Petting",
                                       "Sexual intercourse"};
    // 2025: characters Family 1 (Mother; the Baker's object coding is no Family), Relatives 1,
    // Known 5 (Anna in five dreams), Prominents 1, Occupational 3, Strangers 1 of 12 (no dog,
    // dragon, odd code or dangling name); own emotions Happy 2, Sad 1 of 3 (the witnessed grief
    // left out); objects Residential, Vocational, Travel, Nature 1 each of 4; interactions
    // aggression 1 (Verbal), friendliness 3 (Physical 2, Gift 1), sex 1 (Kissing) of 5.
    const TExpectedChart expected[] = {
        {K::CharactersPie, characters, {1, 1, 5, 1, 3, 0, 1}, {}, {}, {}},
        {K::CharactersBars, charactersReversed, {},
         {8, 0, 25, 8, 41, 8, 8}, {26, 2, 19, 2, 35, 2, 10}, {20, 2, 9, 1, 42, 5, 17}},
        {K::EmotionsPie, emotions, {2, 1, 0, 0, 0}, {}, {}, {}},
        {K::EmotionsBars, emotions, {}, {66, 33, 0, 0, 0}, {19, 9, 15, 21, 33}, {19, 12, 13, 17, 36}},
        {K::ObjectsPie, objects, {1, 1, 0, 0, 0, 1, 0, 0, 1}, {}, {}, {}},
        {K::ObjectsBars, objectsReversed, {},
         {25, 0, 0, 25, 0, 0, 0, 25, 25}, {17, 10, 12, 21, 0, 2, 5, 9, 20}, {15, 9, 8, 17, 1, 2, 5, 10, 29}},
        {K::InteractionsPie, interactions, {1, 3, 1}, {}, {}, {}},
        {K::InteractionsBars, interactions, {}, {20, 60, 20}, {55, 34, 10}, {50, 46, 2}},
        {K::FriendlinessPie, friendliness, {0, 0, 1, 0, 0, 2, 0}, {}, {}, {}},
        {K::FriendlinessBars, friendliness, {},
         {0, 0, 20, 0, 0, 40, 0}, {1, 7, 3, 14, 2, 3, 1}, {3, 8, 4, 14, 7, 3, 3}},
        {K::AggressionPie, aggression, {0, 1, 0, 0, 0, 0, 0, 0}, {}, {}, {}},
        {K::AggressionBars, aggression, {},
         {0, 20, 0, 0, 0, 0, 0, 0}, {5, 9, 9, 2, 3, 8, 12, 3}, {5, 7, 18, 2, 2, 6, 7, 0}},
        {K::SexPie, sex, {0, 0, 1, 0, 0}, {}, {}, {}},
        {K::SexBars, sex, {}, {0, 0, 20, 0, 0}, {1, 2, 1, 1, 2}, {0, 0, 0, 0, 0}},
    };
    for (const TExpectedChart& e : expected) {
        const TChartDrawing d = module->Drawing(e.Kind);
        SCOPED_TRACE(d.Title);
        EXPECT_EQ(d.Categories, e.Categories);
        EXPECT_EQ(d.Pie, !e.Pie.empty());
        if (d.Pie) {
            EXPECT_EQ(d.PieValues, e.Pie);
        } else {
            EXPECT_EQ(d.BarValues[kUserRow], e.User);
            EXPECT_EQ(d.BarValues[kMaleRow], e.Male);
            EXPECT_EQ(d.BarValues[kFemaleRow], e.Female);
        }
    }
    EXPECT_EQ(module->Drawing(K::CharactersBars).Title, "Characters - [2025]");
    EXPECT_EQ(module->Drawing(K::SexPie).Title, "Sex - [2025]");

    // All dreams add 2023 (Mother, Joy, House) and 2024 (Mother, Fear, Shout).
    module->SetPeriod(0);
    EXPECT_EQ(module->Caption(), "Dream Charts All dreams");
    EXPECT_EQ(module->PeriodLabel(), "[3/10/2023 - 11/30/2025]");
    EXPECT_EQ(module->Drawing(K::CharactersPie).PieValues, (TValues{3, 1, 5, 1, 3, 0, 1}));
    EXPECT_EQ(module->Drawing(K::EmotionsPie).PieValues, (TValues{3, 1, 0, 0, 1}));
    EXPECT_EQ(module->Drawing(K::ObjectsPie).PieValues, (TValues{2, 1, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(module->Drawing(K::InteractionsPie).PieValues, (TValues{2, 3, 1}));
    EXPECT_EQ(module->Drawing(K::InteractionsBars).BarValues[kUserRow], (TValues{33, 50, 16}));
    EXPECT_EQ(module->Drawing(K::CharactersPie).Title, "Characters - [3/10/2023 - 11/30/2025]");

    // Another year, and the same year counted again, give the same numbers each time.
    module->SetPeriod(2024);
    EXPECT_EQ(module->Caption(), "Dream Charts - 2024");
    EXPECT_EQ(module->Drawing(K::EmotionsPie).PieValues, (TValues{0, 0, 0, 0, 1}));
    module->SetPeriod(2025);
    module->SetPeriod(2025);
    EXPECT_EQ(module->Drawing(K::CharactersPie).PieValues, (TValues{1, 1, 5, 1, 3, 0, 1}));
    EXPECT_EQ(module->Drawing(K::ObjectsPie).PieValues, (TValues{1, 1, 0, 0, 0, 1, 0, 0, 1}));
}

// A guest's charts know nothing of a hidden dream: not its codings, not its date, not its year.
TEST_F(ChartModuleTest, AGuestCountsAndDatesOnlyTheDreamsThatAreNotHidden) {
    using K = TChartKind;
    TChartUser user = MakeFixtureUser(temp_.path);
    const auto guest = [&](int year) {
        auto module = std::make_unique<TChartModule>();
        module->Prepare(user.Journal, user.Hall, charts_test::ShippedCodesFolder(), year, true);
        return module;
    };
    // The five dreams of 2025 hidden: the owner still opens on 2025, the guest on 2024, whose one
    // dream holds Mother, Fear and Shout.
    user.Hide({user.JournalIDs[2], user.JournalIDs[3], user.JournalIDs[4], user.JournalIDs[5], user.JournalIDs[6]});
    EXPECT_EQ(Prepare(user, 0)->Caption(), "Dream Charts - 2025");
    auto module = guest(0);
    EXPECT_EQ(module->Caption(), "Dream Charts - 2024");
    EXPECT_EQ(module->FirstYear(), 2023);
    EXPECT_EQ(module->LastYear(), 2024);
    EXPECT_EQ(module->Drawing(K::CharactersPie).PieValues, (TValues{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(module->Drawing(K::EmotionsPie).PieValues, (TValues{0, 0, 0, 0, 1}));
    EXPECT_EQ(module->Drawing(K::InteractionsPie).PieValues, (TValues{1, 0, 0}));
    // A year asked for holds only hidden dreams: nothing counts; all dreams are 2023 and 2024.
    module->SetPeriod(2025);
    EXPECT_EQ(module->Drawing(K::CharactersPie).PieValues, TValues(7, 0));
    EXPECT_EQ(module->Drawing(K::InteractionsPie).PieValues, TValues(3, 0));
    module->SetPeriod(0);
    EXPECT_EQ(module->PeriodLabel(), "[3/10/2023 - 6/1/2024]");
    EXPECT_EQ(module->Drawing(K::CharactersPie).PieValues, (TValues{2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(module->Drawing(K::EmotionsPie).PieValues, (TValues{1, 0, 0, 0, 1}));
    EXPECT_EQ(module->Drawing(K::ObjectsPie).PieValues, (TValues{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(guest(2025)->Drawing(K::EmotionsPie).PieValues, TValues(5, 0));

    // Every entry hidden: the guest's charts are those of an empty journal.
    user.Hide(user.JournalIDs);
    module = guest(2025);
    EXPECT_EQ(module->Caption(), "Dream Charts");
    EXPECT_EQ(module->PeriodLabel(), "[12/14/2026 - 12/14/2026]");
    for (const K kind : {K::CharactersPie, K::EmotionsPie, K::ObjectsPie, K::InteractionsPie})
        for (const std::int32_t value : module->Drawing(kind).PieValues) EXPECT_EQ(value, 0);
    EXPECT_EQ(Prepare(user, 0)->Caption(), "Dream Charts - 2025");
}

TEST_F(ChartModuleTest, ThePeriodFollowsTheSpanOfTheDreams) {
    // Empty journal: today-today, no period, nothing counted, bars of 0 %.
    {
        TChartUser user(temp_.path, "Empty");
        auto module = Prepare(user, 0);
        EXPECT_EQ(module->Caption(), "Dream Charts");
        EXPECT_EQ(module->PeriodYear(), 0);
        EXPECT_EQ(module->FirstDate(), Today());
        EXPECT_EQ(module->LastDate(), Today());
        EXPECT_EQ(module->PeriodLabel(), "[12/14/2026 - 12/14/2026]");
        EXPECT_EQ(module->Drawing(TChartKind::CharactersPie).PieValues, TValues(7, 0));
        EXPECT_EQ(module->Drawing(TChartKind::SexBars).BarValues[kUserRow], TValues(5, 0));
    }
    // One calendar year (a diary entry of another year aside): no period, every dream counts,
    // even with a year asked for.
    {
        TChartUser user(temp_.path, "OneYear");
        user.AddNames({{"Anna", {{1, 0, 9}}}});
        user.AddEntries({{2024, 2, 1, {{1, "Anna"}}}, {2024, 12, 31, {{1, "Anna"}}}, {2025, 1, 2, {}, true}});
        for (int year : {0, 2024, 2023}) {
            auto module = Prepare(user, year);
            EXPECT_EQ(module->Caption(), "Dream Charts");
            EXPECT_EQ(module->PeriodYear(), 0);
            EXPECT_EQ(module->FirstYear(), 2024);
            EXPECT_EQ(module->LastYear(), 2024);
            EXPECT_EQ(module->PeriodLabel(), "[2/1/2024 - 12/31/2024]");
            EXPECT_EQ(module->Counts().Table(TScale::Characters).Value(kUserRow, 2), 2);
        }
    }
    // Several years: the year asked for, else the last year; its first and last day belong to it.
    {
        TChartUser user(temp_.path, "Years");
        user.AddNames({{"Anna", {{1, 0, 9}}}});
        user.AddEntries({{2022, 12, 31, {{1, "Anna"}}},
                         {2023, 1, 1, {{1, "Anna"}}},
                         {2023, 12, 31, {{1, "Anna"}}},
                         {2024, 1, 1, {{1, "Anna"}}}});
        const struct {
            int Asked, Year, Known;
        } cases[] = {{0, 2024, 1}, {-3, 2024, 1}, {2023, 2023, 2}, {2022, 2022, 1}, {2030, 2030, 0}, {10000, 10000, 0}};
        for (const auto& c : cases) {
            auto module = Prepare(user, c.Asked);
            EXPECT_EQ(module->PeriodYear(), c.Year) << c.Asked;
            EXPECT_EQ(module->Caption(), "Dream Charts - " + std::to_string(c.Year));
            EXPECT_EQ(module->PeriodLabel(), "[" + std::to_string(c.Year) + "]");
            EXPECT_EQ(module->Counts().Table(TScale::Characters).Value(kUserRow, 2), c.Known) << c.Asked;
        }
    }
}

TEST_F(ChartModuleTest, NormTablesWithGaps) {
    TChartUser user(temp_.path, "Empty");
    const std::string codes = temp_.path + "Codes/";
    // Block 1 without item 103; no block 4 at all; block 7 ends the table after two rows.
    std::vector<charts_test::TNormRow> rows = {
        {1, 101, 10, 20}, {1, 102, 30, 40}, {1, 104, 50, 60}, {1, 105, 1, 2}, {1, 106, 3, 4}, {1, 107, 5, 6},
        {3, 301, 1, 1},   {3, 302, 1, 1},   {3, 303, 1, 1},   {3, 304, 1, 1}, {3, 305, 1, 1},
        {3, 331, 2, 2},   {3, 332, 2, 2},   {3, 333, 2, 2},   {3, 334, 2, 2},
        {5, 501, 1, 0},   {6, 601, 0, 1},   {7, 701, 7, 8},   {7, 702, 9, 10},
    };
    charts_test::MakeNormTable(codes, rows);
    auto module = Prepare(user, 0, codes);
    const TChartCounts& counts = module->Counts();
    auto row = [&](TScale scale, int r) {
        TValues values;
        for (int c = 0; c < CategoryCount(scale); ++c) values.push_back(counts.Table(scale).Value(r, c));
        return values;
    };
    // A missing item leaves its category alone at 0; the next rows are still read by their keys.
    EXPECT_EQ(row(TScale::Characters, kMaleRow), (TValues{10, 30, 0, 50, 1, 3, 5}));
    EXPECT_EQ(row(TScale::Characters, kFemaleRow), (TValues{20, 40, 0, 60, 2, 4, 6}));
    // A missing block leaves zeros (bars of 0 %), not the rows of the next block.
    EXPECT_EQ(row(TScale::Emotions, kMaleRow), TValues(5, 0));
    EXPECT_EQ(module->Drawing(TChartKind::EmotionsBars).BarValues[kMaleRow], TValues(5, 0));
    // Short blocks take nothing of the next block, and the table's last row is read once.
    EXPECT_EQ(row(TScale::Aggression, kMaleRow), (TValues{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(row(TScale::Friendliness, kFemaleRow), (TValues{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(row(TScale::Sexuality, kMaleRow), (TValues{7, 9, 0, 0, 0}));
    EXPECT_EQ(row(TScale::Sexuality, kFemaleRow), (TValues{8, 10, 0, 0, 0}));
    EXPECT_EQ(counts.Table(TScale::Objects).Total(kMaleRow), 13);
    EXPECT_EQ(counts.InteractionTotal(kMaleRow), 17);
    EXPECT_EQ(counts.InteractionTotal(kFemaleRow), 19);
}

TEST_F(ChartModuleTest, MissingTablesRaiseTheEngineErrorAndLeaveNoLock) {
    const TChartUser user = MakeFixtureUser(temp_.path);
    const std::string noCodes = temp_.path + "NoCodes/";
    std::filesystem::create_directories(noCodes);
    EXPECT_THROW(Prepare(user, 0, noCodes), engine::EStrataEngineError);
    std::filesystem::rename(user.Hall + "Name2Type.DAT", user.Hall + "Moved.DAT");
    EXPECT_THROW(Prepare(user, 0), engine::EStrataEngineError);
    for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
             {user.Journal, "Journal.DAT"}, {user.Hall, "Drm2Type.DAT"}, {charts_test::ShippedCodesFolder(), "NORMS.DAT"}}) {
        auto table = charts_test::OpenTable(folder, name);
        EXPECT_NO_THROW(table->LockTable()) << name;
        table->UnlockTable();
    }
}

TEST_F(ChartModuleTest, ARecordLockOfAnEditedTableFailsTheCountAndLeavesNothingLocked) {
    const TChartUser user = MakeFixtureUser(temp_.path);
    for (const auto& [folder, name] :
         std::vector<std::pair<std::string, std::string>>{{user.Journal, "Journal.DAT"}, {user.Hall, "Drm2Type.DAT"}}) {
        SCOPED_TRACE(name);
        // The main window's table in edit state holds the record's lock.
        auto editor = charts_test::OpenTable(folder, name);
        editor->Edit();
        TChartModule module;
        std::uint16_t code = 0;
        try {
            module.Prepare(user.Journal, user.Hall, charts_test::ShippedCodesFolder(), 0);
        } catch (const engine::EStrataEngineError& e) {
            code = e.Code();
        }
        EXPECT_EQ(code, engine::kErrFileLocked);
        // The module still has its tables open, yet none of them is locked any more.
        for (const auto& [otherFolder, other] : std::vector<std::pair<std::string, std::string>>{
                 {user.Journal, "Journal.DAT"}, {user.Hall, "Drm2Type.DAT"}, {charts_test::ShippedCodesFolder(), "NORMS.DAT"}}) {
            if (other == name) continue;
            auto probe = charts_test::OpenTable(otherFolder, other);
            probe->SetLockRetryCount(0);
            EXPECT_NO_THROW(probe->LockTable()) << other;
            probe->UnlockTable();
        }
        editor->Cancel();
        auto probe = charts_test::OpenTable(folder, name);
        probe->SetLockRetryCount(0);
        EXPECT_NO_THROW(probe->LockTable());
        probe->UnlockTable();
    }
}
