// The register wizards' behaviour without widgets: lookups per kind, what each choice stores,
// the page flow, the list of a category, and saves that fail half-way leaving the register as
// it was.
#include "journal/analysis/HallWizards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallTypes.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/files/WinFile.h"
#include "tests/journal/support/HallFixture.h"
#include "tests/support/TempFolder.h"

using namespace journal;
using hall_test::TCoding;
using hall_test::THallUser;

namespace {

class HallWizardTest : public ::testing::Test {
protected:
    // Collects the wizards' messages instead of showing them. The prefix keeps errors (E:) apart
    // from information (I:), so a test can compare the kind and the text together.
    void SetUp() override {
        UiHooks().ShowMessage = [this](const std::string& text, bool isError) {
            Messages.push_back((isError ? "E:" : "I:") + text);
        };
    }
    // The hook outlives the fixture and its lambda holds this, so it must be cleared before the
    // fixture is destroyed.
    void TearDown() override { UiHooks().ShowMessage = nullptr; }

    testsupport::TTempFolder temp_{"dravona-wizard"};
    THallUser user_{temp_.path, "Hanna"};
    std::vector<std::string> Messages;
};

TEST_F(HallWizardTest, LookupsPerKind) {
    const int mother = user_.AddName("Mother", {{kHallCharacter, 0, 1, 1}});
    user_.AddName("Joy", {{kHallEmotion, 4}});
    user_.AddName("Orphan", {}, {1, 0, 0, 0});  // flagged, but its coding row is gone
    TCharacterWizardLogic character;
    character.OpenTables(user_.Hall);
    TEmotionWizardLogic emotion;
    emotion.OpenTables(user_.Hall);
    TSocialWizardLogic social;
    social.OpenTables(user_.Hall);

    // The lookup ignores case and returns the NameID; 0 stands for not found. It leaves the wizard
    // in lookup mode.
    EXPECT_EQ(character.CharacterExists("mother"), mother);
    EXPECT_EQ(character.Mode(), kWizardLookup);
    EXPECT_EQ(character.CharacterExists("Joy"), 0);  // an emotion only: unknown here, quietly
    EXPECT_EQ(character.CharacterExists("Nobody"), 0);
    EXPECT_TRUE(Messages.empty());
    // Orphan is flagged as a character only, yet all three wizards report it, because it has no
    // coding row of any kind. Joy above does have a row, just of another kind, and so gives 0
    // without a message.
    EXPECT_EQ(character.CharacterExists("Orphan"), 0);
    EXPECT_EQ(emotion.EmotionExists("ORPHAN"), 0);
    EXPECT_EQ(social.InteractionExists("orphan"), 0);
    EXPECT_EQ(Messages, (std::vector<std::string>{"E:Data integrity error found in TCharacterWizard.CharacterExists!",
                                                  "E:Data integrity error found in TEmotionWizard.EmotionExists!",
                                                  "E:Data integrity error found in TSocialWizard.InteractionExists!"}));
}

// One case: what the user chooses in a wizard, and the coding row stored.
struct TSaveCase {
    const char* What;
    // The kinds count from 1 and the stored flags from 0, so the flag checked for a case is
    // Flags[HallID - 1].
    int HallID;
    std::function<bool(THallUser&)> Run;  // drives a wizard to Finish; true when it closed with OK
    TCoding Stored;
};

// Each case walks a wizard through its pages in the order a user would. Next returns true only
// when the wizard finishes, so a case that closes too early or too late stores the wrong row or
// returns false.
TEST_F(HallWizardTest, ChoicesAndTheRowsTheyStore) {
    const std::vector<TSaveCase> cases = {
        {"a non-family human keeps Known", kHallCharacter,
         [](THallUser& u) {
             TCharacterWizardLogic w;
             w.OpenTables(u.Hall);
             w.SetMode(kWizardNew);
             w.Reset();
             w.StartNew("  Neighbour ");
             w.Gender = TCharacterWizardLogic::Male;
             // The first two calls must only turn the page and the third must save. The relation
             // is never touched, so its default is stored: 9, Known.
             return !w.Next() && !w.Next() && w.Next();
         },
         {kHallCharacter, 0, 9, 0}},
        {"a family group, joint gender", kHallCharacter,
         [](THallUser& u) {
             TCharacterWizardLogic w;
             w.OpenTables(u.Hall);
             w.Reset();
             w.StartNew("Parents");
             w.Group = true;
             w.Next();
             // The wizard is told that it is a family first and the relation is chosen after that;
             // index 1 is then stored as relation 1, beside 1 for the group and 3 for joint.
             w.SetFamily(true);
             w.SetRelationIndex(1);
             w.Gender = TCharacterWizardLogic::Joint;
             w.Next();
             return w.Next();
         },
         {kHallCharacter, 1, 1, 3}},
        {"an emotion of the fourth type", kHallEmotion,
         [](THallUser& u) {
             TEmotionWizardLogic w;
             w.OpenTables(u.Hall);
             w.Reset();
             w.StartNew("Puzzled");
             w.Next();
             // The index counts from 0 and is stored unchanged, so the fourth type is code 3.
             w.SetEmotionType(3);
             return w.Next();
         },
         {kHallEmotion, 3, 0, 0}},
        {"architecture, third type", kHallLocation,
         [](THallUser& u) {
             TObjectWizardLogic w;
             w.OpenTables(u.Hall);
             w.Reset();
             w.StartNew("Bar");
             w.Next();
             // Architecture needs one more page than the other locations. A true here would mean
             // that the wizard had finished before the type was chosen, so the case fails at once.
             if (w.Next()) return false;  // to the architecture page
             // Index 2 is added to the first architecture code: 11 + 2 = 13.
             w.SetArchitectureIndex(2);
             return w.Next();
         },
         {kHallLocation, 13, 0, 0}},
        {"regions finishes on the main page", kHallLocation,
         [](THallUser& u) {
             TObjectWizardLogic w;
             w.OpenTables(u.Hall);
             w.Reset();
             w.StartNew("Alps");
             w.Next();
             // Choosing a radio other than architecture makes the main page the last one. The
             // button caption must change at once, and a single Next then saves.
             w.SetLocationRadio(TObjectWizardLogic::RegionsRadio);
             return w.NextCaption == kWizardFinishCaption && w.Next();
         },
         {kHallLocation, 40, 0, 0}},
        {"friendliness, third radio", kHallInteraction,
         [](THallUser& u) {
             TSocialWizardLogic w;
             w.OpenTables(u.Hall);
             w.Reset();
             w.StartNew("Gift");
             w.Kind = TSocialWizardLogic::Friendliness;
             // Level holds one choice per kind of interaction. Only the one of the chosen kind is
             // stored: 1 for friendliness, then 2 for the third radio.
             w.Level[TSocialWizardLogic::Friendliness] = 2;
             w.Next();
             return w.Next();
         },
         {kHallInteraction, 1, 2, 0}},
    };
    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets a register of its own, U0 to U5, so that exactly one name with one coding
        // is expected in it.
        THallUser user(temp_.path, std::string("U") + std::to_string(&c - cases.data()));
        ASSERT_TRUE(c.Run(user));
        const auto names = user.Names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].Flags[c.HallID - 1], 1);
        ASSERT_EQ(names[0].Codings.size(), 1u);
        EXPECT_EQ(names[0].Codings[0], c.Stored);
        if (&c == cases.data()) {
            EXPECT_EQ(names[0].Name, "Neighbour");  // trimmed
        }
    }
}

TEST_F(HallWizardTest, LocationCodesOfEveryChoice) {
    TObjectWizardLogic w;
    const int expected[] = {11, 12, 13, 14, 15};
    for (int i = 0; i < 5; ++i) {
        w.LocationRadio = TObjectWizardLogic::ArchitectureRadio;
        w.ArchitectureIndex = i;
        EXPECT_EQ(w.LocationCode(), expected[i]);
    }
    // ArchitectureIndex is still 4 from the loop above, so this also shows that the other radios
    // ignore it: radio 1 gives 20, not 24.
    const int others[] = {20, 30, 40, 50};
    for (int r = 1; r <= 4; ++r) {
        w.LocationRadio = r;
        EXPECT_EQ(w.LocationCode(), others[r - 1]);
    }
}

TEST_F(HallWizardTest, EditingKeepsWhatIsStored) {
    const int sister = user_.AddName("Sister", {{kHallCharacter, 0, 3, 1}});
    const int bar = user_.AddName("Bar", {{kHallLocation, 13}});
    TCharacterWizardLogic character;
    character.OpenTables(user_.Hall);
    ASSERT_TRUE(character.EditCharacter("sister"));
    EXPECT_EQ(character.Mode(), kWizardEdit);
    EXPECT_TRUE(character.Family);
    // RelationIndex is a position in the lines shown, so the test compares the text found there
    // and not the stored code 3.
    EXPECT_EQ(character.RelationLines.Strings(character.RelationIndex), "Sister");
    EXPECT_EQ(character.Gender, TCharacterWizardLogic::Female);
    EXPECT_EQ(character.ListLines.CommaText(), "Sister");
    // Going through all pages without a change must write back the same coding to the same NameID
    // and add no second row.
    character.Next();
    character.Next();
    ASSERT_TRUE(character.Next());
    EXPECT_EQ(character.SavedNameID(), sister);
    auto names = user_.Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].Codings, (std::vector<TCoding>{{kHallCharacter, 0, 3, 1}}));
    EXPECT_EQ(names[0].Name, "sister");  // the edit takes the text as typed

    TObjectWizardLogic object;
    object.OpenTables(user_.Hall);
    ASSERT_TRUE(object.EditObject("Bar"));
    EXPECT_EQ(object.LocationRadio, TObjectWizardLogic::ArchitectureRadio);
    EXPECT_EQ(object.ArchitectureLines.Strings(object.ArchitectureIndex), "Entertainment");
    // Code 13 comes back as architecture index 2, which also selects the hint.
    EXPECT_EQ(object.HintText, LocationHint(2));
    EXPECT_EQ(object.ListLines.CommaText(), "Bar");
    EXPECT_EQ(object.SavedNameID(), bar);
    // Sister is in the register but has no location coding, so the object wizard refuses to edit
    // it.
    EXPECT_FALSE(object.EditObject("Sister"));
}

TEST_F(HallWizardTest, AnAnimalSkipsTheRelationshipAndListsEveryAnimal) {
    // The two single animals have different relation numbers, 13 and 9, and must still be listed
    // together. Wolves is a group of animals and Anna a human, so both stay out of the list.
    user_.AddName("Dog", {{kHallCharacter, 2, 13}});
    user_.AddName("cat", {{kHallCharacter, 2, 9}});
    user_.AddName("Wolves", {{kHallCharacter, 3, 13}});
    user_.AddName("Anna", {{kHallCharacter, 0, 9}});
    TCharacterWizardLogic w;
    w.OpenTables(user_.Hall);
    w.Reset();
    w.StartNew("Horse");
    w.Animal = true;
    w.Next();
    EXPECT_EQ(w.Inner, TCharacterWizardLogic::NameAndSex);
    // The list is sorted without regard to case; by plain character codes "Dog" would come before
    // "cat".
    EXPECT_EQ(w.ListLines.CommaText(), "cat,Dog");
    // Going back must skip the relationship page as well, so one step leads to the first page.
    w.Previous();
    EXPECT_EQ(w.Page, 0);
    // A human after the animal passes the relationship page again.
    w.Animal = false;
    w.Next();
    EXPECT_EQ(w.Inner, TCharacterWizardLogic::Relationship);
    EXPECT_EQ(w.ListLines.CommaText(), "Anna");
}

TEST_F(HallWizardTest, BlankNameSavesNothingListedNameIsChosen) {
    const int anna = user_.AddName("Anna", {{kHallCharacter, 0, 9}});
    TCharacterWizardLogic character;
    character.OpenTables(user_.Hall);
    character.Reset();
    // Spaces and a tab are trimmed away, which leaves no name. The last Next then returns false,
    // and the wizard neither saves nor closes.
    character.StartNew(" \t ");
    character.Next();
    character.Next();
    EXPECT_FALSE(character.Next());
    TSocialWizardLogic social;
    social.OpenTables(user_.Hall);
    social.Reset();
    social.StartNew("");
    // This wizard has one page fewer than the character wizard, so its second Next is already the
    // one that would save.
    social.Next();
    EXPECT_FALSE(social.Next());
    EXPECT_EQ(user_.Names().size(), 1u);

    // Choosing a listed name finishes the wizard with the existing NameID and writes no new name.
    EXPECT_TRUE(character.Choose("Anna"));
    EXPECT_EQ(character.SavedNameID(), anna);
    EXPECT_EQ(user_.Names().size(), 1u);
}

TEST_F(HallWizardTest, ANameOfTwoKinds) {
    TCharacterWizardLogic character;
    character.OpenTables(user_.Hall);
    character.Reset();
    character.StartNew("Rose");
    character.Next();
    character.Next();
    ASSERT_TRUE(character.Next());
    TObjectWizardLogic object;
    object.OpenTables(user_.Hall);
    EXPECT_EQ(object.ObjectExists("Rose"), 0);
    object.Reset();
    // The other spelling has to find the existing row. The save then adds a location coding to it
    // and keeps the name "Rose", unlike an edit, which takes over the typed text.
    object.StartNew("ROSE");
    object.Next();
    object.SetLocationRadio(TObjectWizardLogic::NatureRadio);
    ASSERT_TRUE(object.Next());
    EXPECT_EQ(object.SavedNameID(), character.SavedNameID());
    const auto names = user_.Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].Name, "Rose");
    EXPECT_EQ(names[0].Flags[0], 1);
    EXPECT_EQ(names[0].Flags[2], 1);
    EXPECT_EQ(names[0].Codings.size(), 2u);
    EXPECT_EQ(character.CharacterExists("Rose"), names[0].NameID);
    EXPECT_EQ(object.ObjectExists("rose"), names[0].NameID);
    EXPECT_TRUE(Messages.empty());
}

// A save whose coding row cannot be written leaves the register as it was.
TEST_F(HallWizardTest, FailingSaveLeavesNoNameRow) {
    user_.AddName("Anna", {{kHallCharacter, 0, 9}});
    const auto before = user_.Names();
    // Takes a new character through the pages with the default choices; only the last Next writes,
    // so an error thrown there comes from the save.
    auto drive = [this](TCharacterWizardLogic& w, const char* name) {
        w.Reset();
        w.StartNew(name);
        w.Next();
        w.Next();
        return w.Next();
    };
    {
        SCOPED_TRACE("Name2Type.DAT locked by another component");
        TCharacterWizardLogic w;
        w.OpenTables(user_.Hall);
        // Fewer retries keep the test from waiting long for a lock that is not released until the
        // save has failed.
        w.Register().Name2TypeTable().SetLockRetryCount(1);
        auto other = hall_test::OpenTable(user_.Hall, "Name2Type.DAT");
        other->LockTable();
        EXPECT_THROW(drive(w, "Ben"), engine::EStrataEngineError);
        other->UnlockTable();
        w.Close();
        EXPECT_EQ(user_.Names().size(), before.size());
    }
    {
        SCOPED_TRACE("one write of the save fails");
        // The k-th file write from the start of the save fails, for every k until a save runs
        // through: whichever write it hits, the register keeps no name without its coding.
        bool saved = false;
        // A save that runs through ends the loop, since k is then larger than the number of writes
        // it makes. Each round uses a new name, so no round can find a name from an earlier one.
        for (int k = 1; k <= 60 && !saved; ++k) {
            SCOPED_TRACE("write " + std::to_string(k));
            TCharacterWizardLogic w;
            w.OpenTables(user_.Hall);
            w.Reset();
            w.StartNew("Carl" + std::to_string(k));
            w.Next();
            w.Next();
            try {
                platform::TFileFaults fault;
                fault.FailWriteAt = static_cast<std::uint64_t>(k);
                // The fault is set up after the pages have been passed, so write 1 is the first
                // write of the save itself. The scope ends with the try block, so closing and
                // reading back run without the fault.
                platform::TFileFaultScope faults(fault);
                // When the save throws, the assignment does not happen and saved stays false. The
                // exception itself is not examined; the register's contents decide the result.
                saved = w.Next();
            } catch (const std::exception&) {
            }
            w.Close();
            const auto names = user_.Names();
            // A failed round must add nothing, so the count stays at its starting value until the
            // one successful save raises it by 1.
            EXPECT_EQ(names.size(), before.size() + (saved ? 1 : 0));
            for (const auto& n : names) EXPECT_FALSE(n.Codings.empty()) << n.Name;
        }
        // If no save got through within 60 rounds, the loop would have stopped before trying every
        // write, and the checks above would prove less than they claim.
        EXPECT_TRUE(saved);
    }
}

}  // namespace
