// The analysis list's drops and Delete key, headless: fake coding wizards over a datagen-made
// user's register and label tables, the list as a real chapter list behind the journal's adapter.
#include "mainapp/commands/coding/AnalysisDrop.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "journal/LabelModule.h"
#include "journal/analysis/TypeModule.h"
#include "tests/journal/support/LabelFixture.h"

namespace {

using journal::TLabelModule;
using mainapp::TAnalysisDrop;

// A wizard whose register is a map; a new name is "saved" with the next ID unless the test
// cancels. Records what the drops asked.
class TFakeWizard : public mainapp::ICodingWizard {
public:
    // Answers 0 for a name missing from Known. A drop takes that 0 as "not in the register" and
    // goes on to Reset, StartNew and ShowModal, while a found ID is coded with no dialog.
    std::int32_t Lookup(const std::string& name) override {
        Lookups.push_back(name);
        const auto it = Known.find(name);
        return it == Known.end() ? 0 : it->second;
    }
    void Reset() override { Calls.push_back("Reset"); }
    void StartNew(const std::string& name) override { Calls.push_back("StartNew " + name); }
    // An empty result plays the cancelled dialog, a value the saved NameID. SaveAs is not used up
    // by the call, so it answers later calls too until a test changes it.
    std::optional<std::int32_t> ShowModal() override {
        Calls.push_back("ShowModal");
        if (!SaveAs) return std::nullopt;
        return SaveAs;
    }

    std::map<std::string, std::int32_t> Known;
    std::optional<std::int32_t> SaveAs;
    // Lookups are kept apart from Calls so that a test can show a name was looked up while the
    // dialog stayed shut.
    std::vector<std::string> Lookups, Calls;
};

class AnalysisDropTest : public journal_test::LabelUserTest {
protected:
    void SetUp() override {
        LabelUserTest::SetUp();
        hall_ = user_.Root + "Hall/";
        types_.OpenTables(hall_);
        labels_.OpenTables(user_.Labels);
        // The parts take plain pointers to this fixture's members and lambdas that capture it, so
        // the fixture must outlive drop_.
        mainapp::TAnalysisDropParts parts;
        parts.CharacterWizard = &characters_;
        parts.EmotionWizard = &emotions_;
        parts.ObjectWizard = &objects_;
        parts.SocialWizard = &social_;
        parts.Types = &types_;
        parts.Labels = &labels_;
        parts.FindThemeID = [this](const std::string& name) { return labels_.FindLabelID(TLabelModule::kPersonalTheme, name); };
        parts.List = &adapter_;
        // Read through a callback at the time of each request, not copied once: a test that
        // changes dream_ would redirect the same drop_ object.
        parts.DreamID = [this] { return dream_; };
        drop_ = std::make_unique<TAnalysisDrop>(std::move(parts));
    }
    void TearDown() override {
        // Goes first because drop_ still points at the wizards, the modules and the list adapter;
        // the base then tears down with nothing left that refers to them.
        drop_.reset();
        LabelUserTest::TearDown();
    }
    // A register name with its kind's flag (1 character, 2 emotion, 3 location, 4 interaction).
    std::int32_t AddName(const std::string& name, int kind) {
        auto names = OpenTable(hall_, "Name.DAT");
        names->Append();
        names->FieldByName("Name")->SetAsString(name);
        static const char* kFlags[] = {"IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};
        // Kinds count from 1 and the array from 0, hence i + 1. Kind 3 gives the flags 0, 0, 1, 0;
        // a kind outside 1 to 4 would leave all four at 0.
        for (int i = 0; i < 4; ++i) names->FieldByName(kFlags[i])->SetAsInteger(i + 1 == kind ? 1 : 0);
        names->Post();
        // NameID is not set above, so it is read back from the record just posted.
        return names->FieldByName("NameID")->AsInteger();
    }
    // Drm2Type.DAT as "DreamID/TypeID/ValueID".
    std::vector<std::string> Codings() {
        std::vector<std::string> rows;
        // Opens the table anew on each call, so the rows are those stored by then and not a cached
        // view.
        auto table = OpenTable(hall_, "Drm2Type.DAT");
        for (table->First(); !table->Eof(); table->Next())
            rows.push_back(std::to_string(table->FieldByName("DreamID")->AsInteger()) + "/" +
                           std::to_string(table->FieldByName("TypeID")->AsInteger()) + "/" +
                           std::to_string(table->FieldByName("ValueID")->AsInteger()));
        return rows;
    }
    // Counts the attachments of all dreams together, not just those of dream_.
    int Attachments() { return OpenTable(user_.Labels, "Dream2Label.DAT")->RecordCount(); }

    std::string hall_;
    std::int32_t dream_ = 7;
    TFakeWizard characters_, emotions_, objects_, social_;
    journal::TTypeModule types_;
    TLabelModule labels_;
    std::unique_ptr<TAnalysisDrop> drop_;
};

TEST(SelectedDescriptionWord, OneFinalCommaOrFullStop) {
    using mainapp::SelectedDescriptionWord;
    // The blanks go before the final mark is looked for; otherwise the comma here would not be the
    // last character.
    EXPECT_EQ(SelectedDescriptionWord("dog, "), "dog");
    EXPECT_EQ(SelectedDescriptionWord("dog."), "dog");
    // Just one mark goes: the full stop is taken and the comma before it stays, as part of the
    // name.
    EXPECT_EQ(SelectedDescriptionWord("dog,."), "dog,");
    EXPECT_EQ(SelectedDescriptionWord("  dog  "), "dog");
    EXPECT_EQ(SelectedDescriptionWord(" , "), "");
}

TEST_F(AnalysisDropTest, TheSelectionLosesBlanksAndOneFinalCommaOrFullStop) {
    const std::int32_t dog = AddName("dog", 1);
    // With both spellings in the register, taking off one mark too many would code the wrong name
    // instead of merely finding none.
    const std::int32_t dogComma = AddName("dog,", 1);
    characters_.Known = {{"dog", dog}, {"dog,", dogComma}};
    const struct {
        const char* selected;
        const char* looked;
    } cases[] = {{"dog,", "dog"}, {" dog. ", "dog"}, {"dog,.", "dog,"}, {"dog", "dog"}};
    for (const auto& c : cases) {
        characters_.Lookups.clear();
        EXPECT_TRUE(drop_->Drop("Characters:", c.selected)) << c.selected;
        EXPECT_EQ(characters_.Lookups, std::vector<std::string>{c.looked}) << c.selected;
    }
    EXPECT_TRUE(characters_.Calls.empty());
    // Four drops leave two rows: three of the selections come down to "dog", and a coding the
    // dream already has is not stored again.
    EXPECT_EQ(Codings(), (std::vector<std::string>{"7/1/" + std::to_string(dog), "7/1/" + std::to_string(dogComma)}));
    // Lines() puts quotes around an item holding a comma or a blank, so "dog," is quoted here
    // while Characters: and dog are not.
    EXPECT_EQ(Lines(), "Characters:,dog,\"dog,\"");
}

TEST_F(AnalysisDropTest, EmptySelectionsAndOtherChaptersDoNothing) {
    // The name is known on purpose: a refusal below must then come from the selection or the
    // title, not from a failed lookup.
    characters_.Known = {{"dog", AddName("dog", 1)}};
    for (const char* selected : {"", "  ", ",", " . "}) EXPECT_FALSE(drop_->Drop("Characters:", selected));
    // Titles are compared exactly; a label chapter is no drop target.
    for (const char* title : {"characters:", "Characters", "Personal theme:", "Used anchors:", "Mood", ""})
        EXPECT_FALSE(drop_->Drop(title, "dog")) << title;
    // No lookup at all shows that the drop is turned down before the wizard is asked.
    EXPECT_TRUE(characters_.Lookups.empty());
    EXPECT_TRUE(Codings().empty());
    EXPECT_EQ(Lines(), "");  // nothing rebuilt the lines
}

TEST_F(AnalysisDropTest, EachContentChapterCodesItsKindThroughItsWizard) {
    const std::int32_t joy = AddName("joy", 2);
    const std::int32_t beach = AddName("beach", 3);
    const std::int32_t hug = AddName("hug", 4);
    emotions_.Known = {{"joy", joy}};
    objects_.Known = {{"beach", beach}};
    social_.Known = {{"hug", hug}};
    EXPECT_TRUE(drop_->Drop("Own emotions:", "joy"));
    EXPECT_TRUE(drop_->Drop("Witnessed emotions:", "joy"));
    EXPECT_TRUE(drop_->Drop("Objects (locations):", "beach"));
    EXPECT_TRUE(drop_->Drop("Social interactions:", "hug"));
    EXPECT_TRUE(drop_->Drop("Social interactions:", "hug"));  // stored once
    for (TFakeWizard* w : {&characters_, &emotions_, &objects_, &social_}) EXPECT_TRUE(w->Calls.empty());
    EXPECT_TRUE(characters_.Lookups.empty());
    const auto id = [](std::int32_t v) { return std::to_string(v); };
    // The middle number is the coding type, not the kind given to AddName. One emotion (kind 2) is
    // stored as type 2 or 3 depending on the chapter, a location (kind 3) as 4 and an interaction
    // (kind 4) as 5.
    EXPECT_EQ(Codings(), (std::vector<std::string>{"7/2/" + id(joy), "7/3/" + id(joy), "7/4/" + id(beach), "7/5/" + id(hug)}));
    EXPECT_EQ(Lines(), "\"Own emotions:\",joy,\"Witnessed emotions:\",joy,\"Objects (locations):\",beach,"
                       "\"Social interactions:\",hug");
}

TEST_F(AnalysisDropTest, ANewNameOpensTheWizardPrefilledAndCancellingCodesNothing) {
    // Cancelled: the wizard ran, nothing stored.
    EXPECT_TRUE(drop_->Drop("Own emotions:", "awe"));
    // Reset has to come before StartNew, or it would wipe the name just filled in. The drop
    // returned true although the user cancelled: the result says that it was handled, not that
    // something was coded.
    EXPECT_EQ(emotions_.Calls, (std::vector<std::string>{"Reset", "StartNew awe", "ShowModal"}));
    EXPECT_TRUE(Codings().empty());
    // Saved: the wizard's new NameID is coded.
    const std::int32_t awe = AddName("awe", 2);
    // Known stays empty, so the second drop of "awe" misses the register again and reaches the
    // dialog, which now answers with an ID.
    emotions_.SaveAs = awe;
    emotions_.Calls.clear();
    EXPECT_TRUE(drop_->Drop("Own emotions:", "awe"));
    EXPECT_EQ(emotions_.Calls, (std::vector<std::string>{"Reset", "StartNew awe", "ShowModal"}));
    EXPECT_EQ(Codings(), std::vector<std::string>{"7/2/" + std::to_string(awe)});
    // The same for characters, objects and interactions.
    for (auto [title, wizard, type] : {std::tuple{"Characters:", &characters_, 1}, std::tuple{"Objects (locations):", &objects_, 4},
                                       std::tuple{"Social interactions:", &social_, 5}}) {
        // Gives 41, 44 and 45, a different ID for each wizard, so a row such as 7/4/44 proves that
        // the answer of the right wizard went to the right type.
        wizard->SaveAs = 40 + type;
        EXPECT_TRUE(drop_->Drop(title, "Zed"));
        EXPECT_EQ(wizard->Calls, (std::vector<std::string>{"Reset", "StartNew Zed", "ShowModal"})) << title;
    }
    // Type 1 stands first though it was coded after "awe": the rows come back in the order of
    // their numbers, not of their storing.
    EXPECT_EQ(Codings(), (std::vector<std::string>{"7/1/41", "7/2/" + std::to_string(awe), "7/4/44", "7/5/45"}));
}

TEST_F(AnalysisDropTest, DeleteRemovesTheLineOfItsChapterFromTheCurrentDreamOnly) {
    const std::int32_t anna = AddName("Anna", 1);
    const std::int32_t joy = AddName("joy", 2);
    const std::int32_t beach = AddName("beach", 3);
    const std::int32_t hug = AddName("hug", 4);
    characters_.Known = {{"Anna", anna}};
    emotions_.Known = {{"joy", joy}};
    objects_.Known = {{"beach", beach}};
    social_.Known = {{"hug", hug}};
    for (std::int32_t dream : {7, 8}) {
        types_.AddCharacter(dream, anna);
        types_.AddOwnEmotion(dream, joy);
        types_.AddWitnessedEmotion(dream, joy);
        types_.AddObject(dream, beach);
        types_.AddInteraction(dream, hug);
    }
    const struct {
        const char* title;
        const char* line;
        const char* gone;  // the coding of dream 7 that goes
    } cases[] = {
        {"Characters:", "Anna", "7/1/"},   {"Own emotions:", "joy", "7/2/"},   {"Witnessed emotions:", "joy", "7/3/"},
        {"Objects (locations):", "beach", "7/4/"}, {"Social interactions:", "hug", "7/5/"},
    };
    // Two dreams with five codings each. Each Delete must take exactly one row, so the count runs
    // from 10 down to 5.
    std::size_t left = 10;
    for (const auto& c : cases) {
        drop_->Delete(c.title, 0, c.line);
        const std::vector<std::string> rows = Codings();
        EXPECT_EQ(rows.size(), --left) << c.title;
        // rfind with position 0 matches only at the start of the row, so 0 would mean that a
        // coding of dream 7 with this type is still there.
        for (const std::string& row : rows) EXPECT_NE(row.rfind(c.gone, 0), 0u) << c.title;
    }
    // Dream 8 keeps all five.
    EXPECT_EQ(Codings().size(), 5u);
    // A name not in the register (0) removes nothing.
    drop_->Delete("Characters:", 0, "Nobody");
    EXPECT_EQ(Codings().size(), 5u);
}

TEST_F(AnalysisDropTest, DeleteOnLabelChaptersDetachesTheLabelButKeepsTheValue) {
    const std::int32_t theme = AddLabel(TLabelModule::kPersonalTheme, "Flying");
    const std::int32_t anchor = AddLabel(TLabelModule::kUsedAnchor, "Mirror");
    const std::int32_t calm = AddLabel(3, "Calm");
    // Ties the chapter title to label type 3 through the object stored beside it; the Delete below
    // passes the same 3.
    holder_.AddObject("Weather", platform::ObjectFromId(3));
    for (std::int32_t dream : {7, 8}) {
        labels_.AttachLabel(dream, theme, TLabelModule::kPersonalTheme);
        labels_.AddUsedAnchor(dream, anchor);
        // The same label hangs on the dream twice, as used and as missed anchor, so deleting it
        // under one title must leave the other line alone.
        labels_.AddMissedAnchor(dream, anchor);
        labels_.AttachLabel(dream, calm, 3);
    }
    labels_.ShowDreamLabels(7, true);
    ASSERT_EQ(Lines(), "\"Personal theme:\",Flying,\"Used anchors:\",Mirror,\"Missed anchors:\",Mirror,Weather,Calm");
    drop_->Delete("Weather", 3, "Calm");
    EXPECT_EQ(Lines(), "\"Personal theme:\",Flying,\"Used anchors:\",Mirror,\"Missed anchors:\",Mirror");
    drop_->Delete("Used anchors:", 0, "Mirror");
    EXPECT_EQ(Lines(), "\"Personal theme:\",Flying,\"Missed anchors:\",Mirror");
    drop_->Delete("Missed anchors:", 0, "Mirror");
    drop_->Delete("Personal theme:", TLabelModule::kPersonalTheme, "Flying");
    EXPECT_EQ(Lines(), "");
    // Dream 8 keeps its four attachments and every label value stays.
    EXPECT_EQ(Attachments(), 4);
    EXPECT_EQ(labels_.FindLabelID(3, "Calm"), calm);
    EXPECT_EQ(labels_.FindUsedAnchorID("Mirror"), anchor);
    EXPECT_EQ(labels_.FindLabelID(TLabelModule::kPersonalTheme, "Flying"), theme);
}

TEST(SymbolDrop, ConfirmationOnAsksAndNoStopsOffAddsAtOnce) {
    std::vector<std::string> calls;
    // Captured by reference, so changing it later changes what the Confirm already set will
    // answer.
    bool answer = false;
    mainapp::TSymbolDrop drop;
    drop.Confirm = [&](const std::string& q) {
        calls.push_back("ask " + q);
        return answer;
    };
    drop.AddWord = [&](const std::string& w) { calls.push_back("add " + w); };
    drop.RebuildDreamPage = [&] { calls.push_back("rebuild"); };

    // The word is trimmed before it is shown in the question. A No returns false and reaches
    // neither AddWord nor RebuildDreamPage.
    EXPECT_FALSE(mainapp::DropSymbol(drop, "\r\n owl \r\n", true));
    EXPECT_EQ(calls, std::vector<std::string>{"ask You're about to enter \"owl\" to the dictionary. Continue?"});
    calls.clear();
    answer = true;
    EXPECT_TRUE(mainapp::DropSymbol(drop, " owl", true));
    // The word is added before the page is rebuilt, so that the new page can already take it into
    // account.
    EXPECT_EQ(calls, (std::vector<std::string>{"ask You're about to enter \"owl\" to the dictionary. Continue?", "add owl",
                                               "rebuild"}));
    calls.clear();
    // Without confirmation Confirm is not called. Trimming takes the line break at the end but
    // leaves the blank inside "black cat".
    EXPECT_TRUE(mainapp::DropSymbol(drop, "black cat\n", false));
    EXPECT_EQ(calls, (std::vector<std::string>{"add black cat", "rebuild"}));
    calls.clear();
    // Confirmation is on and the answer is still Yes, so the empty call list shows that a blank
    // selection is dropped before the question.
    for (const char* blank : {"", " \r\n ", "\n"}) EXPECT_FALSE(mainapp::DropSymbol(drop, blank, true));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
