/*
 * Assembles the HTML of a word's dictionary page and holds the row-wise editing of one word's
 * custom texts. Explanations enter through TDictAuthors::Add, which turns the link words into a
 * finished paragraph at once, so WritePage only has to sort, join strings and write the result.
 * TCustomDesc works apart from this: its lists are matched by row index, and SetTexts finds the
 * row through the ID kept in Titles.
 */
#include "journal/dictionary/DictRecords.h"

#include "journal/dictionary/DictionaryTexts.h"
#include "journal/shared/html/Paragraphs.h"
#include "platform/core/files/Streams.h"

namespace journal {
namespace {

std::string LinksParagraph(const platform::TStrings& links, const std::string& targetPrefix) {
    if (links.Count() == 0) return {};
    std::string result = "<p>See: ";
    for (int i = 0; i < links.Count(); ++i) {
        const std::string word = links.Strings(i);
        result += "<a href=\"" + targetPrefix + word + "\">" + word;
        // Looks one word ahead to pick the ending: of two links, the first gets a comma and a
        // space, the second a full stop.
        result += i + 1 < links.Count() ? "</a>, " : "</a>.";
    }
    return result;
}

}  // namespace

void TCustomDesc::Clear() {
    Authors.Clear();
    Descriptions.Clear();
    Titles.Clear();
    Links.Clear();
    Word.clear();
}

void TCustomDesc::ClearTexts() {
    for (int i = 0; i < Descriptions.Count(); ++i) Descriptions.SetString(i, "");
    for (int i = 0; i < Links.Count(); ++i) Links.SetString(i, "");
}

void TCustomDesc::SetTexts(int titleID, const std::string& description, const std::string& links) {
    for (int i = 0; i < Titles.Count(); ++i) {
        if (platform::IdFromObject(Titles.Objects(i)) != titleID) continue;
        // Descriptions and Links may hold fewer rows than Titles, so each is checked on its own; a
        // missing row is skipped, not created.
        if (i < Descriptions.Count()) Descriptions.SetString(i, description);
        if (i < Links.Count()) Links.SetString(i, links);
        return;
    }
}

std::string LinksToHTML(const platform::TStrings& links) { return LinksParagraph(links, ""); }

std::string BuiltInLinksToHTML(const platform::TStrings& links) { return LinksParagraph(links, kBuiltInLinkScheme); }

TDictAuthors::TDictAuthors() { Items.SetOwnsObjects(platform::DeleteObject<TExplanation>); }

void TDictAuthors::Add(const std::string& author, const std::string& title, bool builtIn,
                       const platform::TStrings& links, const std::string& description) {
    auto explanation = std::make_unique<TExplanation>();
    explanation->Title = title;
    explanation->Description = description;
    explanation->Links = builtIn ? BuiltInLinksToHTML(links) : LinksToHTML(links);
    // The unique_ptr lets go only after AddObject has returned, so the record is still freed if
    // that call throws.
    Items.AddObject(author, explanation.get());
    explanation.release();
}

void TDictAuthors::WritePage(const std::string& word, platform::TStream& stream) {
    Items.Sort();
    std::string page;
    for (int i = 0; i < Items.Count(); ++i) {
        const auto* explanation = static_cast<const TExplanation*>(Items.Objects(i));
        page += "<H3 align=center>" + explanation->Title + " - " + (word.empty() ? Items.StringRef(i) : word) +
                "</H3>\r\n\r\n";
        page += TextToParagraphs(explanation->Description);
        if (!explanation->Links.empty()) page += "\r\n<P>" + explanation->Links + "\r\n<P>";
    }
    stream.WriteBuffer(page.data(), static_cast<std::int64_t>(page.size()));
}

void TDictAuthors::Clear() { Items.Clear(); }

}  // namespace journal
