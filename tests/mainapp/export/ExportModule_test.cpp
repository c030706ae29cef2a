// The export of chosen entries as one HTML fragment, checked byte for byte against literal text,
// and the printable flags of the chapter members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "mainapp/export/ExportModule.h"
#include "platform/core/files/Streams.h"
#include "tests/mainapp/export/ExportFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

using mainapp::exporting::TChapterMember;
using mainapp::exporting::TExportModule;
using IDs = std::vector<std::int32_t>;

// Spelled out here instead of taken from the module, so that a change to the module's own constant
// shows up as a failure.
const std::string kSeparator =
    "\r\n<BR><HR align=center width=\"90%\">\r\n\r\n<HR align=center width=\"100%\">\r\n\r\n"
    "<HR align=center width=\"90%\"><BR>\r\n";

class ExportModuleTest : public export_test::ExportUserTest {
protected:
    // The module is created once the engine runs, but its tables stay closed until the test calls
    // Open.
    void SetUp() override {
        ExportUserTest::SetUp();
        module_ = std::make_unique<TExportModule>();
    }
    // The module has to go first, because the base class then ends the engine it works with.
    void TearDown() override {
        module_.reset();
        ExportUserTest::TearDown();
    }
    // Kept out of SetUp so that a test can add, change or delete rows before the module opens the
    // tables.
    void Open() { module_->OpenTables(Journal, Labels); }
    // Each call writes to a new stream, so the result holds the output of this call alone. A null
    // chapters pointer means that no chapters are wanted.
    std::string Export(const IDs& ids, const std::vector<TChapterMember>* chapters, bool isDream, bool symbols) {
        platform::TStringStream out("");
        module_->WriteEntries(ids, chapters, isDream, symbols, out);
        return out.DataString();
    }
    std::unique_ptr<TExportModule> module_;
};

TEST_F(ExportModuleTest, TheSeparatorIsExactly108Characters) {
    EXPECT_EQ(kSeparator.size(), 108u);
    EXPECT_EQ(std::string(mainapp::exporting::kEntrySeparator), kSeparator);
}

TEST_F(ExportModuleTest, OneDreamStartsWithItsTitleAndCarriesDateAndDescription) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Flying", "<P>Over the sea.</P>"});
    Open();
    EXPECT_EQ(Export({id}, nullptr, true, false), "<H2>Flying</H2>\r\n<I>3/7/2025</I><BR>\r\n<P>Over the sea.</P>");
}

TEST_F(ExportModuleTest, ShuffledDreamsComeInPrimaryIndexOrderWithTwoSeparators) {
    const int late = AddEntry({false, 2025, 5, 1, "", "Late", "<P>c</P>"});
    const int early = AddEntry({false, 2024, 1, 2, "", "Early", "<P>a</P>"});
    const int middle = AddEntry({false, 2024, 8, 9, "", "Middle", "<P>b</P>"});
    Open();
    // The entries were added as late, early, middle and are listed here as middle, late, early.
    // The expected order is by date, so neither the order of creation nor the order of the list
    // can produce it by chance.
    IDs ids{middle, late, early};
    module_->SortByRecordNumber(ids);
    EXPECT_EQ(ids, (IDs{early, middle, late}));
    // Separators stand between entries only: three entries have two, with none before the first or
    // after the last.
    EXPECT_EQ(Export(ids, nullptr, true, false),
              "<H2>Early</H2>\r\n<I>1/2/2024</I><BR>\r\n<P>a</P>" + kSeparator +
                  "<H2>Middle</H2>\r\n<I>8/9/2024</I><BR>\r\n<P>b</P>" + kSeparator +
                  "<H2>Late</H2>\r\n<I>5/1/2025</I><BR>\r\n<P>c</P>");
}

// Three blanks count as no time, so no comma follows the date. The time " 7:30" gives two blanks
// after the comma, one from the separator and one from the stored value.
TEST_F(ExportModuleTest, ABlankTimeGivesTheDateAloneAndATimeIsKeptUntrimmed) {
    const int blank = AddEntry({false, 2025, 3, 7, "   ", "Blank", ""});
    // The table drops a string's trailing blanks, so a leading one shows that nothing is trimmed.
    const int timed = AddEntry({false, 2025, 3, 8, " 7:30", "Timed", ""});
    Open();
    EXPECT_EQ(Export({blank}, nullptr, true, false), "<H2>Blank</H2>\r\n<I>3/7/2025</I><BR>\r\n");
    // No description row: title and date line only.
    EXPECT_EQ(Export({timed}, nullptr, true, false), "<H2>Timed</H2>\r\n<I>3/8/2025,  7:30</I><BR>\r\n");
}

// The symbol dictionary as the export sees it: adds a fixed text, or nothing, or fails.
class TFakeExplainer : public mainapp::exporting::ISymbolExplainer {
public:
    std::string Appended;
    // When set, the call fails after it has been recorded.
    bool Throw = false;
    // The language of each call in order, so a test can check both how often the dictionary was
    // asked and with what.
    std::vector<int> Languages;
    void AppendSymbolExplanations(int languageID, platform::TStream& text) override {
        Languages.push_back(languageID);
        if (Throw) throw engine::EStrataEngineError(1);
        // The stream already holds text, and writing from another position would overwrite it.
        text.Seek(0, platform::soFromEnd);
        if (!Appended.empty()) text.WriteBuffer(Appended.data(), static_cast<std::int64_t>(Appended.size()));
    }
};

TEST_F(ExportModuleTest, ShowSymbolsWithoutASymbolEqualsItOffAndAppendsWhatTheDictionaryGives) {
    // The last value is the entry's LanguageID, 2, which must reach the dictionary below.
    const int id = AddEntry({false, 2025, 3, 7, "", "Sea", "<P>Water</P>", 2});
    Open();
    TFakeExplainer explainer;
    module_->SetSymbolExplainer(&explainer);
    const std::string off = Export({id}, nullptr, true, false);
    // With symbols off the dictionary is not asked at all; it is not merely asked and its answer
    // ignored.
    EXPECT_TRUE(explainer.Languages.empty());
    EXPECT_EQ(Export({id}, nullptr, true, true), off);
    EXPECT_EQ(explainer.Languages, (std::vector<int>{2}));
    explainer.Appended = "\r\n<HR align=center width=\"90%\">\r\nWATER: feelings";
    EXPECT_EQ(Export({id}, nullptr, true, true), off + explainer.Appended);
}

TEST_F(ExportModuleTest, ChaptersNilOrEmptyWriteNoChapterAndMembersWithoutTextWriteNothing) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Dream", "<P>D</P>"});
    Open();
    const int feelings = MemberID(2, 2, "Feelings");
    // This row is added after Open, and the exports below still have to find it.
    SetText(id, feelings, "<P>Calm</P>");
    const std::string plain = Export({id}, nullptr, true, false);
    const std::vector<TChapterMember> none;
    EXPECT_EQ(Export({id}, &none, true, false), plain);
    const std::vector<TChapterMember> chapters = module_->LoadChapters(true);
    // LoadChapters returns several members, but only Feelings has text for this entry. The others
    // leave no heading behind.
    EXPECT_EQ(Export({id}, &chapters, true, false), plain + "<H3>Feelings</H3>\r\n<P>Calm</P>");
}

TEST_F(ExportModuleTest, ADiaryHasNoDescriptionBlockItsTextComesThroughItsChapters) {
    const int dream = AddEntry({false, 2025, 3, 7, "", "Dream", "<P>D</P>"});
    const int diary = AddEntry({true, 2025, 3, 8, "", "Day", "<P>Sunny</P>"});
    // A description row under the diary entry is still not a description.
    SetText(diary, MemberID(2, 1, "Description"), "<P>Not shown</P>");
    Open();
    const std::vector<TChapterMember> diaryChapters = module_->LoadChapters(false);
    EXPECT_EQ(Export({diary}, &diaryChapters, false, false),
              "<H2>Day</H2>\r\n<I>3/8/2025</I><BR>\r\n<H3>Today</H3>\r\n<P>Sunny</P>");
    // Two texts are stored for this diary entry, yet without chapters only the title and date line
    // come out.
    EXPECT_EQ(Export({diary}, nullptr, false, false), "<H2>Day</H2>\r\n<I>3/8/2025</I><BR>\r\n");
    (void)dream;
}

TEST_F(ExportModuleTest, TitlesAndMemberNamesAreEscapedStoredTextsAreNot) {
    // The title is plain text, so its < and & are escaped. The description is already HTML: its
    // &amp; must stay as it is and not become &amp;amp;.
    const int id = AddEntry({false, 2025, 3, 7, "", "A<B & C", "<P>x &amp; y</P>"});
    const int member = AddMember(2, 2, "Me > you", 1);
    SetText(id, member, "<B>bold</B>");
    Open();
    // Built by hand instead of loaded, so the export writes exactly this one member.
    const std::vector<TChapterMember> chapters{{"Me > you", member}};
    EXPECT_EQ(Export({id}, &chapters, true, false),
              "<H2>A&lt;B &amp; C</H2>\r\n<I>3/7/2025</I><BR>\r\n<P>x &amp; y</P><H3>Me &gt; you</H3>\r\n<B>bold</B>");
}

// A stored text's links leave the program only for web and mail addresses and the full path of a
// sound; a javascript: link, say, keeps its text and loses its target.
TEST_F(ExportModuleTest, StoredLinksKeepOnlyWebMailAndSoundTargets) {
    const std::string kept = "<A HREF=\"https://example.org/\">site</A> <A HREF=\"/home/ann/Pictures/owl.wav\">owl.wav</A>";
    const int id = AddEntry({false, 2025, 3, 7, "", "Links", "<P><A HREF=\"javascript:alert(1)\">run</A> " + kept + "</P>"});
    const int member = AddMember(2, 2, "Notes", 1);
    // Attributes go together with the refused target, so onclick disappears too. The opening tag
    // is rebuilt as <A> while the closing </a> keeps its letter case, which is why the expected
    // text mixes the two.
    SetText(id, member, "<P><a href=\"file:///etc/passwd\" onclick=\"x()\">file</a></P>");
    Open();
    const std::vector<TChapterMember> chapters{{"Notes", member}};
    EXPECT_EQ(Export({id}, &chapters, true, false), "<H2>Links</H2>\r\n<I>3/7/2025</I><BR>\r\n<P><A>run</A> " + kept +
                                                        "</P><H3>Notes</H3>\r\n<P><A>file</a></P>");
}

// Script in a stored text, in a time or in what the symbol dictionary adds never reaches the
// export, and a tag a description leaves open does not take in the explanations after it.
TEST_F(ExportModuleTest, StoredTextsTimesAndExplanationsLeaveOnlyAsTheAllowListRebuildsThem) {
    // The time is not HTML, so its tag is escaped and stays visible as text instead of being
    // removed. The description ends inside an unfinished A tag; that tail is dropped, otherwise
    // the explanation written next would become part of the tag.
    const int id = AddEntry({false, 2025, 3, 7, "<svg onload=x>", "Sea",
                             "<P>Water<script>alert(1)</script><img src=x onerror=alert(1)></P><A HREF=\"https://e.org/"});
    const int member = AddMember(2, 2, "Notes", 1);
    // The iframe and the comment vanish completely and leave only the word between them.
    SetText(id, member, "<P><iframe src=\"data:text/html,x\"></iframe>calm<!-- c --></P>");
    Open();
    TFakeExplainer explainer;
    // The script goes together with its content, and the MORVE: link keeps its text but loses its
    // target. The rule and its attributes pass unchanged.
    explainer.Appended = "\r\n<HR align=center width=\"90%\">\r\n<script>alert(1)</script>WATER: <a href=\"MORVE:WATER\">see</a>";
    module_->SetSymbolExplainer(&explainer);
    const std::vector<TChapterMember> chapters{{"Notes", member}};
    // The explanations belong to the description, so they come before the first chapter heading.
    EXPECT_EQ(Export({id}, &chapters, true, true),
              "<H2>Sea</H2>\r\n<I>3/7/2025, &lt;svg onload=x&gt;</I><BR>\r\n<P>Water<IMG SRC=\"x\"></P>"
              "\r\n<HR align=center width=\"90%\">\r\nWATER: <A>see</a><H3>Notes</H3>\r\n<P>calm</P>");
}

TEST_F(ExportModuleTest, PrintTwoIsPrintableAndSettingItRewritesToOne) {
    const int member = AddMember(2, 2, "Colours", 2);
    const int hidden = AddMember(2, 2, "Secret", 0);
    Open();
    std::vector<std::string> names;
    for (const TChapterMember& m : module_->LoadChapters(true)) names.push_back(m.Member);
    // Colours, stored with Print 2, counts as printable just like the members with 1. Secret has 0
    // and is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Interpretation", "Associations", "Feelings", "Waking life", "Colours"}));
    std::int32_t section = 0, chapter = 0;
    const auto choice = module_->LoadChapterChoice(true, section, chapter);
    EXPECT_EQ(section, 2);
    EXPECT_EQ(chapter, 2);
    // The choice lists hidden members as well, so it has one more than LoadChapters. The check
    // must stop the test here, because the lines below index up to 5.
    ASSERT_EQ(choice.size(), 6u);
    EXPECT_EQ(choice[5].Member, "Secret");
    EXPECT_FALSE(choice[5].Data.AlwaysShow);
    EXPECT_EQ(choice[5].Data.ID, hidden);
    // AlwaysShow carries the Print flag here, not the table column of the same name: AddMember
    // stores 0 in that column for both members, yet this one is true.
    EXPECT_TRUE(choice[4].Data.AlwaysShow);
    // Switching on a member that is already printable still writes, so the stored 2 becomes 1.
    module_->SetChapterPrint(member, true);
    EXPECT_EQ(PrintOf(member), 1);
    module_->SetChapterPrint(hidden, true);
    module_->SetChapterPrint(member, false);
    EXPECT_EQ(PrintOf(hidden), 1);
    EXPECT_EQ(PrintOf(member), 0);
    std::int32_t s = 0, c = 0;
    // For diaries the call reports section 1, chapter 1 and the three members found there.
    EXPECT_EQ(module_->LoadChapterChoice(false, s, c).size(), 3u);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(c, 1);
}

TEST_F(ExportModuleTest, VanishedEntriesAreReportedAndSkippedTheListStays) {
    const int a = AddEntry({false, 2025, 3, 7, "", "A", ""});
    const int b = AddEntry({false, 2025, 3, 8, "", "B", ""});
    const int c = AddEntry({false, 2025, 3, 9, "", "C", ""});
    DeleteEntry(a);
    DeleteEntry(b);
    Open();
    IDs gone{b, a};
    module_->SortByRecordNumber(gone);
    // If none of several ids is found, the list keeps its content and its order instead of
    // becoming empty.
    EXPECT_EQ(gone, (IDs{b, a}));
    EXPECT_EQ(Export(gone, nullptr, true, false), "");
    // The export reports each lost entry once. Sorting reported nothing, or there would be more
    // than two messages.
    EXPECT_EQ(Messages, (std::vector<std::string>{"Entry got suddenly lost", "Entry got suddenly lost"}));
    // A single id stays as given; a lost id among found ones is dropped.
    IDs single{a};
    module_->SortByRecordNumber(single);
    EXPECT_EQ(single, (IDs{a}));
    IDs mixed{c, a};
    module_->SortByRecordNumber(mixed);
    // As soon as one id is found, the lost ones are removed: c and a leave only c.
    EXPECT_EQ(mixed, (IDs{c}));
    // A lost first entry: the next one begins with the separator.
    Messages.clear();
    EXPECT_EQ(Export({a, c}, nullptr, true, false), kSeparator + "<H2>C</H2>\r\n<I>3/9/2025</I><BR>\r\n");
    EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(ExportModuleTest, AFailingSymbolDictionaryReleasesTheJournalLock) {
    const int id = AddEntry({false, 2025, 3, 7, "", "Sea", "<P>Water</P>"});
    Open();
    TFakeExplainer explainer;
    explainer.Throw = true;
    module_->SetSymbolExplainer(&explainer);
    // The error comes from inside the export, after the entry has been started, and has to reach
    // the caller.
    EXPECT_THROW(Export({id}, nullptr, true, true), engine::EStrataEngineError);
    // Even after the failure the journal table is on this index.
    EXPECT_EQ(module_->JournalTable().IndexName(), "ndxJournalID");
    // Another program can now lock Journal.DAT as a whole.
    testsupport::TChildProcess probe(std::string(DRAVONA_TEST_PROGRAMS_DIR) + "/engine_table_probe", {});
    // The probe is a separate process that answers each command with one line. A wrong answer
    // during the preparation ends the test, since the replies after it would prove nothing.
    ASSERT_EQ(probe.ReadLine(), "ready");
    probe.WriteLine("open shared " + Journal + "Journal");
    ASSERT_EQ(probe.ReadLine(), "ok");
    probe.WriteLine("retries 0");
    ASSERT_EQ(probe.ReadLine(), "ok");
    // The lock covers the whole table and is granted only if the failed export has left none of
    // its own.
    probe.WriteLine("locktable");
    EXPECT_EQ(probe.ReadLine(), "ok");
    // While it holds the lock, the export fails with the engine's error and writes nothing.
    module_->SetSymbolExplainer(nullptr);
    // The stream is held here and not in Export, so that its content can still be looked at after
    // the exception.
    platform::TStringStream out("");
    EXPECT_THROW(module_->WriteEntries({id}, nullptr, true, false, out), engine::EStrataEngineError);
    EXPECT_EQ(out.DataString(), "");
    probe.WriteLine("unlocktable");
    EXPECT_EQ(probe.ReadLine(), "ok");
    probe.WriteLine("quit");
    // The same module works again once the other process has given up its lock, without opening
    // its tables anew.
    EXPECT_NE(Export({id}, nullptr, true, false), "");
}

TEST_F(ExportModuleTest, WithoutADescriptionMemberDreamsHaveNoDescription) {
    // The entry must be added before the members are deleted, because adding it looks up the
    // Description member.
    const int id = AddEntry({false, 2025, 3, 7, "", "Dream", "<P>D</P>"});
    {
        auto table = OpenTable(Journal, "Chapter.DAT");
        // The loop header does not advance. After Delete the table stands on the following row, so
        // a further Next would skip it.
        for (table->First(); !table->Eof();)
            if (table->FieldByName("SectionID")->AsInteger() == 2 && table->FieldByName("ChapterID")->AsInteger() == 1)
                table->Delete();
            else
                table->Next();
    }
    Open();
    // Zero stands for no description member. The dream's text row is still stored, but the export
    // below shows nothing of it.
    EXPECT_EQ(module_->DescriptionMember(), 0);
    EXPECT_EQ(Export({id}, nullptr, true, false), "<H2>Dream</H2>\r\n<I>3/7/2025</I><BR>\r\n");
}

}  // namespace
