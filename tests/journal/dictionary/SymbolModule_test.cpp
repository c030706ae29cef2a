// The symbol module on a generator-made user: the scan's table of cases, the dream page, the
// dictionary page with custom and built-in explanations, links into the built-in dictionary and
// the explanations appended to an export.

#include "tests/journal/dictionary/DictionaryFixture.h"

#include "journal/StringHelpers.h"
#include "journal/dictionary/DictRecords.h"

using namespace journal;
using journaltest::DictionaryTest;

namespace {

// Runs one text through the module's edit stream: load it, let MarkSymbols rewrite the stream in
// place, then copy the whole stream out. An empty found list is passed as a null pointer, which
// stands for a page opened without a search.
std::string Marked(TSymbolModule& symbols, const std::string& text, const std::vector<std::string>& found = {},
                   bool collectOnly = false) {
    symbols.DreamsEditStream().LoadFromStream(std::make_unique<platform::TStringStream>(text));
    platform::TStringList foundWords;
    for (const auto& w : found) foundWords.Add(w);
    symbols.MarkSymbols(collectOnly, found.empty() ? nullptr : &foundWords);
    platform::TStringStream out;
    symbols.DreamsEditStream().CopyToStream(out, 0, symbols.DreamsEditStream().Size());
    return out.DataString();
}

// Joins the collected symbols with commas in the order the module holds them. That order is
// alphabetical, not the order of the text: "dog<br> cat" gives "CAT,DOG".
std::string Keys(const TSymbolModule& symbols) {
    std::string keys;
    for (int i = 0; i < symbols.SymbolWords().Count(); ++i) keys += (i ? "," : "") + symbols.SymbolWords().Strings(i);
    return keys;
}

// The link expected around a symbol: the target is the headword as the word list spells it, while
// the visible text keeps the spelling of the dream.
std::string A(const std::string& key, const std::string& text) { return "<a href=\"" + key + "\">" + text + "</a>"; }

const std::string k25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";

}  // namespace

TEST_F(DictionaryTest, MarkSymbolsCases) {
    MakeUser();
    // Words the shipped list lacks: a stop word, accented capitals, and a word of exactly 25
    // characters (the longest name a word list holds).
    for (const std::string& word : {std::string("THE"), std::string("CAF\xC9"), std::string("\x8CUVRE"),
                                    std::string("\x9F" "VES"), std::string("STRA\xDF" "E"), k25})
        AppendWord("W_EN.dat", word);
    TSymbolModule& symbols = Open();
    ASSERT_EQ(symbols.LanguageID(), 1);
    // One module serves the whole table, so each case also shows that the text and the collected
    // keys of the case before are gone. A searched symbol becomes a link with bold text inside,
    // closed in the order </a></b>; a searched word that is no symbol is just made bold, once for
    // each time it stands in the found list.
    const struct {
        const char* name;
        // A std::string, not a char pointer, so that the NUL case keeps its full 13 bytes. NUL
        // does not separate words there: "dog" followed by NUL stays unlinked, while the last
        // "dog" after a blank is linked.
        std::string text;
        std::vector<std::string> found;
        std::string marked;
        // The headwords collected, each listed once: "Dog and DOG!" has two links but the single
        // key DOG.
        std::string keys;
    } cases[] = {
        {"plural links the singular", "dogs", {}, A("DOG", "dogs"), "DOG"},
        {"stop word in the list", "the dog", {}, "the " + A("DOG", "dog"), "DOG"},
        {"glued tag", "dog<br> cat", {}, A("DOG", "dog") + "<br> " + A("CAT", "cat"), "CAT,DOG"},
        {"closing tag glued", "<i>cat</i>", {}, "<i>" + A("CAT", "cat") + "</i>", "CAT"},
        {"a bold word before a separator", "a <B>dog</B>.", {}, "a <B>" + A("DOG", "dog") + "</B>.", "DOG"},
        {"a searched bold word", "<B>dog</B>", {"DOG"}, "<B><a href=\"DOG\"><b>dog</a></b></B>", "DOG"},
        {"a tag inside a word splits it", "do<i>g</i>", {}, "do<i>g</i>", ""},
        {"an unclosed tag after a word", "dog<i", {}, A("DOG", "dog") + "<i", "DOG"},
        {"tag after a separator", "dog. <i> cat", {}, A("DOG", "dog") + ". <i> " + A("CAT", "cat"), "CAT,DOG"},
        {"tags in a row", "<p><b>dog", {}, "<p><b>" + A("DOG", "dog"), "DOG"},
        {"one symbol twice", "Dog and DOG!", {}, A("DOG", "Dog") + " and " + A("DOG", "DOG") + "!", "DOG"},
        {"searched symbol", "a dog", {"DOG"}, "a <a href=\"DOG\"><b>dog</a></b>", "DOG"},
        {"searched word", "said, dog", {"SAID"}, "<b>said</b>, " + A("DOG", "dog"), "DOG"},
        {"searched word twice in the list", "said", {"SAID", "SAID"}, "<b><b>said</b></b>", ""},
        {"numeric reference", "CAF&#201;", {}, A("CAF\xC9", "CAF&#201;"), "CAF\xC9"},
        {"lower-case accent", "caf\xE9", {}, A("CAF\xC9", "caf\xE9"), "CAF\xC9"},
        {"oe ligature", "\x9Cuvre", {}, A("\x8CUVRE", "\x9Cuvre"), "\x8CUVRE"},
        {"y diaeresis", "\xFFves", {}, A("\x9FVES", "\xFFves"), "\x9FVES"},
        {"sharp s stays", "stra\xDF" "e", {}, A("STRA\xDF" "E", "stra\xDF" "e"), "STRA\xDF" "E"},
        {"25 characters", "abcdefghijklmnopqrstuvwxy", {}, A(k25, "abcdefghijklmnopqrstuvwxy"), k25},
        {"26 characters", "abcdefghijklmnopqrstuvwxyz", {}, "abcdefghijklmnopqrstuvwxyz", ""},
        {"apostrophe, hyphen, semicolon belong to words", "dog's dog-cat dog;", {}, "dog's dog-cat dog;", ""},
        {"every separator", "\tdog\ndog\rdog dog\"dog!dog(dog)dog,dog.dog:dog?",
         {}, "\t" + A("DOG", "dog") + "\n" + A("DOG", "dog") + "\r" + A("DOG", "dog") + " " + A("DOG", "dog") + "\"" +
             A("DOG", "dog") + "!" + A("DOG", "dog") + "(" + A("DOG", "dog") + ")" + A("DOG", "dog") + "," +
             A("DOG", "dog") + "." + A("DOG", "dog") + ":" + A("DOG", "dog") + "?",
         "DOG"},
        {"unclosed tag at the end", "dog <p", {}, A("DOG", "dog") + " <p", "DOG"},
        {"unclosed reference at the end", "dog &#", {}, A("DOG", "dog") + " &#", "DOG"},
        {"only separators", " .,!? \r\n", {}, " .,!? \r\n", ""},
        {"empty", "", {}, "", ""},
        {"high bytes", "\x80\xFF\xA0 dog", {}, "\x80\xFF\xA0 " + A("DOG", "dog"), "DOG"},
        {"NUL bytes", std::string("do\0g dog\0 dog", 13), {}, std::string("do\0g dog\0 ", 10) + A("DOG", "dog"), "DOG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Marked(symbols, c.text, c.found), c.marked) << c.name;
        EXPECT_EQ(Keys(symbols), c.keys) << c.name;
    }
    // Collecting changes nothing in the text.
    EXPECT_EQ(Marked(symbols, "said dogs", {"SAID"}, true), "said dogs");
    // The key is still collected, and through the singular: "dogs" leads to DOG although the text
    // gets no link.
    EXPECT_EQ(Keys(symbols), "DOG");
}

TEST_F(DictionaryTest, MarkSymbolsInALanguageWithoutRules) {
    MakeUser();
    // The second argument is the default language, which Open then uses; it has to be set before
    // Open for the module to start in language 4.
    SetLanguages({{"ENGLISH", 1}, {"FRENCH", 4}}, 4);
    TSymbolModule& symbols = Open();
    ASSERT_EQ(symbols.LanguageID(), 4);
    // These words are added while the module is already open, and the marking below still finds
    // them.
    for (const char* word : {"THE", "DOG", "A"}) AppendWord("W_FR.dat", word);
    // No stop words and no other forms: THE and A link, dogs does not reach DOG.
    EXPECT_EQ(Marked(symbols, "the dogs a dog"), A("THE", "the") + " dogs " + A("A", "a") + " " + A("DOG", "dog"));
    EXPECT_EQ(Keys(symbols), "A,DOG,THE");
}

TEST_F(DictionaryTest, DreamPage) {
    MakeUser();
    TSymbolModule& symbols = Open();
    int pages = 0;
    // The handler counts the finished pages, so the count shows that each BuildDreamPage call in
    // this test raises the event once.
    symbols.OnDreamPage = [&](TSymbolModule& sender) {
        EXPECT_EQ(&sender, &symbols);
        ++pages;
    };
    symbols.BuildDreamPage("Night", 1, std::make_unique<platform::TStringStream>("<P>I said, okay.</P>"), nullptr);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(PageText(symbols.DreamPage()), "<H2 align=center>Night</H2><P>I said, okay.</P><P>");
    // The page is left at its start, so a handler or viewer can read it without seeking first.
    EXPECT_EQ(symbols.DreamPage().Position(), 0);
    EXPECT_EQ(symbols.SymbolWords().Count(), 0);

    // The title is plain text: encoded, nothing of it or after it is read as markup.
    platform::TStringList found;
    // The found word reaches the dream text but not the title: "cat" becomes bold inside its link,
    // while "Cats" in the heading gets neither link nor bold.
    found.Add("CAT");
    symbols.BuildDreamPage("Cats & <dogs>", 1, std::make_unique<platform::TStringStream>("<P>A cat, a dog.</P>"), &found);
    EXPECT_EQ(PageText(symbols.DreamPage()), "<H2 align=center>Cats &amp; &lt;dogs&gt;</H2><P>A <a href=\"CAT\"><b>cat</a></b>, a " +
                                                 A("DOG", "dog") + ".</P><P>");

    // A language without a word list keeps the old one: the page is built in English.
    symbols.BuildDreamPage("Other", 4, std::make_unique<platform::TStringStream>("dog"), nullptr);
    // The third call raised the event too, so asking for a language that cannot be opened still
    // yields a page.
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(symbols.LanguageID(), 1);
    EXPECT_EQ(PageText(symbols.DreamPage()), "<H2 align=center>Other</H2>" + A("DOG", "dog") + "<P>");
}

TEST_F(DictionaryTest, WithoutAWordListNothingIsBuilt) {
    MakeUser();
    // The default language has no word list: none is open at all.
    SetLanguages({{"ENGLISH", 1}}, 4);
    TSymbolModule& symbols = Open();
    ASSERT_FALSE(symbols.IsOpen());
    int events = 0;
    symbols.OnDreamPage = [&](TSymbolModule&) { ++events; };
    symbols.OnDictionaryPage = [&](TSymbolModule&) { ++events; };
    symbols.BuildDreamPage("Night", 4, std::make_unique<platform::TStringStream>("dog"), nullptr);
    EXPECT_EQ(symbols.DreamPage().Size(), 0);
    platform::TStringStream text("dog");
    // Explanations are added at the end of a text already written, so the stream is placed there
    // first. An unchanged "dog" then shows that nothing was appended.
    text.Seek(0, platform::soFromEnd);
    symbols.AppendSymbolExplanations(4, text);
    EXPECT_EQ(text.DataString(), "dog");
    symbols.ShowSymbol("dog");
    symbols.FollowLink("dog");
    EXPECT_EQ(symbols.CurrentWord(), "");
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(symbols.IsOpen());
}

TEST_F(DictionaryTest, DictionaryPageWithCustomAndBuiltInExplanations) {
    MakeUser();
    TSymbolModule& symbols = Open();
    const int dog = EntryID("W_EN.dat", "DOG");
    ASSERT_GT(dog, 0);
    ASSERT_LE(dog, 1507);
    // The generated user already has title 1; the checks below make sure that it is Anna's, since
    // the expected heading and sort order rest on it.
    const int anna = 1;
    std::string author, title;
    ASSERT_TRUE(Titles().TitleInfo(anna, author, title));
    ASSERT_EQ(author, "Anna");
    const int zeno = AddTitle(1, "zeno", "Night Book");
    const int gone = AddTitle(1, "Gone", "Deleted Book");
    // In Custom.DAT's order (TitleID) Zeno comes first; the page sorts by author.
    AddCustom(1, dog, zeno, "Loyal.\r\n\r\nAnd warm.", " CAT , WOLF,");
    // An empty explanation still gives its heading and one empty paragraph, and without bookmarks
    // there is no "See:" line.
    AddCustom(1, dog, anna, "", "");
    AddCustom(1, dog, gone, "Never shown.", "");
    AddCustom(2, dog, zeno, "Other language.", "");
    // Locate puts the table on the row that Delete then removes. The custom row of that title
    // stays behind, and the page has to skip it because its title can no longer be found.
    ASSERT_TRUE(Titles().TitleTable().Locate("TitleID", platform::Variant(gone), 0));
    Titles().TitleTable().Delete();

    int pages = 0;
    symbols.OnDictionaryPage = [&](TSymbolModule&) { ++pages; };
    symbols.ShowSymbol("dog");
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(symbols.CurrentWord(), "DOG");
    const auto [description, bookmarks] = MorveRow(dog);
    ASSERT_FALSE(description.empty());
    ASSERT_EQ(bookmarks, "PUPPY,CAT,WOLF");
    std::string builtIn = "<H3 align=center>Dream Symbols - DOG</H3>\r\n\r\n";
    // Builds the expected paragraphs by cutting the description at blank lines. For "a\r\n\r\nb"
    // the first pass takes "a" and moves on to index 5, past the four characters of the break; the
    // second finds no further break, so substr runs to the end and takes "b".
    for (std::size_t at = 0;;) {
        const std::size_t next = description.find("\r\n\r\n", at);
        builtIn += "<P>" + description.substr(at, next - at) + "</P>\r\n\r\n";
        if (next == std::string::npos) break;
        at = next + 4;
    }
    // Links of the built-in explanation carry the MORVE: prefix, which FollowLink looks up in the
    // English list; links of custom explanations, as in the last section below, have none.
    builtIn += "\r\n<P><p>See: <a href=\"MORVE:PUPPY\">PUPPY</a>, <a href=\"MORVE:CAT\">CAT</a>, "
               "<a href=\"MORVE:WOLF\">WOLF</a>.\r\n<P>";
    // The built-in section stands between the two custom ones, so it takes part in the sorting and
    // is not simply put first or last.
    EXPECT_EQ(PageText(symbols.DictionaryPage()),
              "<H3 align=center>Anna's Dictionary - DOG</H3>\r\n\r\n<P></P>\r\n\r\n" + builtIn +
                  "<H3 align=center>Night Book - DOG</H3>\r\n\r\n<P>Loyal.</P>\r\n\r\n<P>And warm.</P>\r\n\r\n"
                  "\r\n<P><p>See: <a href=\"CAT \">CAT </a>, <a href=\"WOLF\">WOLF</a>.\r\n<P>");
    // The range of the page stays set: Custom.DAT shows the word's rows of the language.
    EXPECT_EQ(symbols.CustomTable().RecordCount(), 3);

    // A user's word: no built-in explanation, no custom rows: an empty page.
    AppendWord("W_EN.dat", "ZEPPELIN");
    // The lookup ignores case, and the current word takes the spelling of the list. The event is
    // raised for the empty page as well, which makes the second of the two counted below.
    symbols.ShowSymbol("Zeppelin");
    EXPECT_EQ(symbols.CurrentWord(), "ZEPPELIN");
    EXPECT_EQ(PageText(symbols.DictionaryPage()), "");
    // A word not in the list changes nothing.
    symbols.ShowSymbol("QWERTY");
    EXPECT_EQ(symbols.CurrentWord(), "ZEPPELIN");
    EXPECT_EQ(pages, 2);
}

TEST_F(DictionaryTest, BuiltInLinksAreFollowedInEnglish) {
    MakeUser();
    SetLanguages({{"ENGLISH", 1}, {"DUTCH", 2}}, 2);
    TSymbolModule& symbols = Open();
    ASSERT_EQ(symbols.LanguageID(), 2);
    // The prefix switches to the English list for this one lookup. The module starts in Dutch, so
    // the language check further down shows that it was switched back.
    symbols.FollowLink("MORVE:cat");
    EXPECT_EQ(symbols.CurrentWord(), "CAT");
    EXPECT_NE(PageText(symbols.DictionaryPage()).find("<H3 align=center>Dream Symbols - CAT</H3>"), std::string::npos);
    EXPECT_EQ(symbols.LanguageID(), 2);
    // A target the English list lacks: nothing shown, the language back.
    symbols.FollowLink("MORVE:X");
    EXPECT_EQ(symbols.CurrentWord(), "CAT");
    EXPECT_EQ(symbols.LanguageID(), 2);
    // A plain link is looked up in the current language.
    symbols.FollowLink("HOND");
    EXPECT_EQ(symbols.CurrentWord(), "HOND");
    // "MORVE:" alone is a word like any other.
    AppendWord("W_NL.dat", "MORVE:");
    symbols.FollowLink("MORVE:");
    EXPECT_EQ(symbols.CurrentWord(), "MORVE:");
    EXPECT_EQ(symbols.LanguageID(), 2);
}

TEST_F(DictionaryTest, AppendSymbolExplanations) {
    MakeUser();
    TSymbolModule& symbols = Open();
    // A text without symbols must come back unchanged, without even the rule that precedes an
    // explanation.
    const std::string plain = "<P>I said okay.</P>";
    platform::TStringStream without(plain);
    without.Seek(0, platform::soFromEnd);
    symbols.AppendSymbolExplanations(1, without);
    EXPECT_EQ(without.DataString(), plain);

    // The expected sections are taken from the pages ShowSymbol makes. The text of CAT has to be
    // copied out before DOG is shown, because the next page replaces it.
    symbols.ShowSymbol("CAT");
    const std::string cat = PageText(symbols.DictionaryPage());
    symbols.ShowSymbol("DOG");
    const std::string dog = PageText(symbols.DictionaryPage());
    ASSERT_FALSE(cat.empty());
    ASSERT_FALSE(dog.empty());
    int pages = 0;
    // Set after the two ShowSymbol calls so that it counts events of the export alone; zero means
    // that building the sections does not announce a dictionary page.
    symbols.OnDictionaryPage = [&](TSymbolModule&) { ++pages; };
    const std::string text = "<P>A dog, dogs and a cat.</P>";
    platform::TStringStream export_(text);
    export_.Seek(0, platform::soFromEnd);
    symbols.AppendSymbolExplanations(1, export_);
    const std::string rule = "\r\n<HR align=center width=\"90%\">\r\n";
    // Each section has its own rule before it. "dog" and "dogs" share one section, and CAT comes
    // before DOG although the text names the dog first.
    EXPECT_EQ(export_.DataString(), text + rule + cat + rule + dog);
    EXPECT_EQ(pages, 0);
}

TEST_F(DictionaryTest, DutchBuiltInHeadwordLinksToEnglishEntries) {
    MakeUser("DUTCH");
    TSymbolModule& symbols = Open();
    ASSERT_EQ(Titles().DefaultLanguage(), 2);
    ASSERT_EQ(symbols.LanguageID(), 2);
    const int huis = EntryID("W_NL.dat", "HUIS");
    ASSERT_GT(huis, 500);
    ASSERT_LE(huis, 1000);
    symbols.ShowSymbol("huis");
    // Kept as a copy, because following a link in the loop below replaces the dictionary page
    // while the remaining links are still to be found in the Dutch one.
    const std::string page = PageText(symbols.DictionaryPage());
    const auto [description, bookmarks] = MorveRow(huis);
    // rfind with position 0 can match just at the start, so this checks that the page begins with
    // the Dutch heading.
    EXPECT_EQ(page.rfind("<H3 align=center>Droomsymbolen - HUIS</H3>\r\n\r\n<P>", 0), 0u) << page;
    // Compares the first line alone, since the page puts paragraph tags around the parts of the
    // description; with no line break substr takes the whole text.
    EXPECT_NE(page.find(description.substr(0, description.find("\r\n"))), std::string::npos);
    platform::TStringList links;
    SplitCommaList(bookmarks, links);
    // An empty bookmark list would let the loop pass without following a single link.
    ASSERT_GT(links.Count(), 0);
    for (int i = 0; i < links.Count(); ++i) {
        const std::string target = links.Strings(i);
        ASSERT_NE(page.find("<a href=\"MORVE:" + target + "\">" + target + "</a>"), std::string::npos) << target;
        symbols.FollowLink("MORVE:" + target);
        EXPECT_EQ(symbols.CurrentWord(), target);
        EXPECT_NE(PageText(symbols.DictionaryPage()).find("<H3 align=center>Dream Symbols - " + target + "</H3>"),
                  std::string::npos)
            << target;
        // Checked after each link, because the next one has to start from Dutch again to show that
        // the prefix does the switching.
        EXPECT_EQ(symbols.LanguageID(), 2);
    }
}

TEST_F(DictionaryTest, BuiltInWordWithoutAMorveRowShowsOnlyCustomExplanations) {
    MakeUser();
    TSymbolModule& symbols = Open();
    // A copy of the system Symbols folder whose Morve.DAT lacks DOG's row.
    const std::string copy = users_ + "Symbols";
    // The row is deleted from a copy, so the shared folder the other tests read keeps its DOG row.
    std::filesystem::copy(dist_ + "Database/Symbols", copy);
    const int dog = EntryID("W_EN.dat", "DOG");
    {
        // The block ends the use of this table before the module opens the same file below.
        auto morve = Table(copy, "Morve.DAT");
        ASSERT_TRUE(morve->FindKey({platform::Variant(dog)}));
        morve->Delete();
    }
    // Moves the open module to the copied system tables while the user's own dictionary folder
    // stays the same. DOG therefore remains in the word list and can be shown, though its built-in
    // explanation is gone.
    symbols.OpenTables(user_ + "Dictionary/", copy, 1);
    AddCustom(1, dog, 1, "Mine.", "");
    symbols.ShowSymbol("DOG");
    EXPECT_EQ(PageText(symbols.DictionaryPage()), "<H3 align=center>Anna's Dictionary - DOG</H3>\r\n\r\n<P>Mine.</P>\r\n\r\n");
    // CAT still has its row, so the missing section for DOG comes from the deleted row and not
    // from a copy that failed to open.
    symbols.ShowSymbol("CAT");
    EXPECT_NE(PageText(symbols.DictionaryPage()).find("Dream Symbols - CAT"), std::string::npos);
}
