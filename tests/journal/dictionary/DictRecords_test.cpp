// The dictionary records: link paragraphs, the explanation list and the page it writes, and the
// custom-texts record of the word editor.

#include "journal/dictionary/DictRecords.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/files/Streams.h"

using namespace journal;

namespace {

// The list belongs to the returned pointer, so in a call such as Add(..., *List({"CAT"}), ...) it
// is gone at the end of that statement. The pages are written in later statements, so they show
// that the links outlive the list they came from.
std::unique_ptr<platform::TStringList> List(std::initializer_list<std::string_view> words) {
    auto list = std::make_unique<platform::TStringList>();
    list->AddStrings(words);
    return list;
}

// Writes into memory so that a whole page, line ends included, can be compared as one string.
std::string Page(TDictAuthors& authors, const std::string& word) {
    platform::TStringStream stream;
    authors.WritePage(word, stream);
    return stream.DataString();
}

}  // namespace

TEST(DictRecords, LinkParagraphs) {
    const struct {
        std::vector<std::string_view> links;
        const char* custom;
        const char* builtIn;
    } cases[] = {
        {{}, "", ""},
        {{"DOG"}, "<p>See: <a href=\"DOG\">DOG</a>.", "<p>See: <a href=\"MORVE:DOG\">DOG</a>."},
        {{"DOG", "CAT"}, "<p>See: <a href=\"DOG\">DOG</a>, <a href=\"CAT\">CAT</a>.",
         "<p>See: <a href=\"MORVE:DOG\">DOG</a>, <a href=\"MORVE:CAT\">CAT</a>."},
    };
    // Both functions get the same list: the built-in form differs only in the MORVE: before the
    // target, not in the text shown, and an empty list gives no paragraph at all rather than a
    // bare "See:". The size in the message (0, 1 or 2) tells which case failed.
    for (const auto& c : cases) {
        platform::TStringList list;
        for (auto w : c.links) list.Add(w);
        EXPECT_EQ(LinksToHTML(list), c.custom) << c.links.size();
        EXPECT_EQ(BuiltInLinksToHTML(list), c.builtIn) << c.links.size();
    }
}

TEST(DictRecords, PageWritesEveryExplanationOfOneAuthor) {
    TDictAuthors authors;
    authors.Add("Anna", "Night Book", false, *List({"CAT"}), "First.");
    authors.Add("Anna", "Second Book", false, *List({}), "One.\r\n\r\nTwo.");
    // The blank line in the second text splits it into two paragraphs, and the links of the first
    // explanation stand before the second heading, not at the end of the page.
    EXPECT_EQ(Page(authors, "DOG"),
              "<H3 align=center>Night Book - DOG</H3>\r\n\r\n"
              "<P>First.</P>\r\n\r\n"
              "\r\n<P><p>See: <a href=\"CAT\">CAT</a>.\r\n<P>"
              "<H3 align=center>Second Book - DOG</H3>\r\n\r\n"
              "<P>One.</P>\r\n\r\n<P>Two.</P>\r\n\r\n");
}

TEST(DictRecords, PageSortsAuthorsIgnoringCaseWithAccentsBesideTheirLetter) {
    TDictAuthors authors;
    // "\xC9" is É: in byte order it would follow every ASCII letter.
    for (const char* author : {"Zora", "\xC9mile", "eva", "Adam", "Dravona"})
        authors.Add(author, std::string("T-") + author, false, *List({}), "x");
    const std::string page = Page(authors, "");
    std::vector<std::string> headings;
    // The heading tag is 17 characters long, so the text starts at at + 17 and runs up to the next
    // closing tag. Stepping at by one keeps find from meeting the same heading again.
    for (std::size_t at = 0; (at = page.find("<H3 align=center>", at)) != std::string::npos; ++at)
        headings.push_back(page.substr(at + 17, page.find("</H3>", at) - at - 17));
    // Plain byte order would give Adam, Dravona, Zora, eva, Émile instead.
    EXPECT_EQ(headings, (std::vector<std::string>{"T-Adam - Adam", "T-Dravona - Dravona", "T-\xC9mile - \xC9mile",
                                                  "T-eva - eva", "T-Zora - Zora"}));
}

TEST(DictRecords, PageWithoutLinksHasNoSeeParagraph) {
    TDictAuthors authors;
    authors.Add("Dravona", "Dream Symbols", true, *List({}), "");
    // An empty description still writes its heading and one empty paragraph; after Clear below not
    // even a heading is left.
    EXPECT_EQ(Page(authors, "DOG"), "<H3 align=center>Dream Symbols - DOG</H3>\r\n\r\n<P></P>\r\n\r\n");
    authors.Clear();
    EXPECT_EQ(authors.Items.Count(), 0);
    EXPECT_EQ(Page(authors, "DOG"), "");
}

TEST(DictRecords, BuiltInExplanationLinksToTheBuiltInDictionary) {
    TDictAuthors authors;
    authors.Add("Dravona", "Dream Symbols", true, *List({"CAT", "WOLF"}), "A dog.");
    // The true passed to Add is what turns the links into MORVE: targets; the pages made with
    // false have plain ones.
    EXPECT_EQ(Page(authors, "DOG"),
              "<H3 align=center>Dream Symbols - DOG</H3>\r\n\r\n<P>A dog.</P>\r\n\r\n"
              "\r\n<P><p>See: <a href=\"MORVE:CAT\">CAT</a>, <a href=\"MORVE:WOLF\">WOLF</a>.\r\n<P>");
}

TEST(DictRecords, CustomDescTexts) {
    TCustomDesc desc;
    desc.Word = "DOG";
    // The id 4 stands twice so that SetTexts can be seen to change the first matching row only.
    // The id travels as the object beside the title, and the four lists keep one row per
    // explanation at the same index.
    for (int id : {4, 7, 4}) {
        desc.Authors.Add("A");
        desc.Titles.AddObject("T", platform::ObjectFromId(id));
        desc.Descriptions.Add("old");
        desc.Links.Add("OLD");
    }
    desc.SetTexts(4, "four", "CAT");
    // No title has the id 9, so this call changes nothing and adds no row.
    desc.SetTexts(9, "nine", "X");
    EXPECT_EQ(desc.Descriptions.Text(), "four\r\nold\r\nold\r\n");
    EXPECT_EQ(desc.Links.Text(), "CAT\r\nOLD\r\nOLD\r\n");
    desc.ClearTexts();
    // ClearTexts blanks the three rows but keeps them, so the lists stay in step; only Clear
    // removes the rows and the word.
    EXPECT_EQ(desc.Descriptions.Text(), "\r\n\r\n\r\n");
    EXPECT_EQ(desc.Links.Count(), 3);
    desc.Clear();
    EXPECT_EQ(desc.Titles.Count() + desc.Authors.Count() + desc.Descriptions.Count() + desc.Links.Count(), 0);
    EXPECT_EQ(desc.Word, "");
}
