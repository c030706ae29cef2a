/*
 * Scans a dream's text for words the word list knows, links them, and renders the explanations
 * stored for one entry. MarkSymbols serves both the dream page and the export: it walks the shared
 * edit stream, asks FindSymbolKey for each word's key and gathers the keys in symbolWords_, which
 * the export then turns into one page after another. The language must be set before a scan,
 * because the rule and the word lookup depend on it. FindWord also selects the word list row that
 * BuildSymbolPage reads, so a successful lookup has to come directly before that call.
 */
#include "journal/dictionary/SymbolModule.h"

#include "engine/dataset/StrataTable.h"
#include "journal/StringHelpers.h"
#include "journal/dictionary/DictionaryTexts.h"
#include "journal/dictionary/TitleModule.h"
#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/Field.h"

namespace journal {
namespace {

constexpr const char* kRuleLine = "\r\n<HR align=center width=\"90%\">\r\n";

// The links of a dictionary row: its Bookmarks, trimmed and split at commas.
void ReadLinks(engine::TStrataTable& table, platform::TStringList& links) {
    SplitCommaList(platform::Trim(table.FieldByName("Bookmarks")->AsString()), links);
}

void WriteText(platform::TStream& stream, const std::string& text) {
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

}  // namespace

TSymbolModule::TSymbolModule(TTitleModule& titleModule) : TDictionaryModule(titleModule) {
    symbolWords_.SetSorted(true);
    symbolWords_.SetDuplicates(platform::dupIgnore);
    // The single slot exists from the start because FindSymbolKey overwrites index 0 for each
    // lookup. All three rules point at this one list, so setting the slot serves whichever
    // language is current.
    ruleWords_.Add("");
    english_.SetWords(&ruleWords_);
    dutch_.SetWords(&ruleWords_);
    german_.SetWords(&ruleWords_);
}

TSymbolModule::~TSymbolModule() = default;

// A null result is not an error: FindSymbolKey then looks the word up only as written, without
// trying other forms.
TGeneralLanguage* TSymbolModule::LanguageRule(int languageID) {
    switch (languageID) {
        case kEnglishLanguage: return &english_;
        case kDutchLanguage: return &dutch_;
        case kGermanLanguage: return &german_;
        default: return nullptr;
    }
}

bool TSymbolModule::FindSymbolKey(const std::string& word, std::string& key) {
    // A word-list name has at most 25 characters and no NUL: a longer word would be compared by
    // its first 25 characters only and find another word.
    if (word.size() > static_cast<std::size_t>(kWordListNameSize) || word.find('\0') != std::string::npos)
        return false;
    TGeneralLanguage* rule = LanguageRule(LanguageID());
    if (rule != nullptr) {
        ruleWords_.SetString(0, word);
        // The rule is asked before the word list, so a word it refuses yields no key even when the
        // word list holds that very word.
        if (!rule->GetVariants(0, variants_)) return false;
    }
    if (FindWord(word)) {
        key = word;
        return true;
    }
    if (rule == nullptr) return false;
    // Reached only when the word itself has no entry. The forms are tried in the order the rule
    // gave them and the first one found wins, so the key can differ from the word in the text.
    for (int i = 0; i < variants_.Count(); ++i) {
        if (!FindWord(variants_.StringRef(i))) continue;
        key = variants_.Strings(i);
        return true;
    }
    return false;
}

void TSymbolModule::InsertText(const std::string& text, int pos) {
    dreamsEditStream_.Insert(text.data(), pos, static_cast<int>(text.size()));
}

void TSymbolModule::MarkSymbols(bool collectOnly, const platform::TStrings* foundWords) {
    TEditStream& stream = dreamsEditStream_;
    // Every character is fetched anew: an Insert, or a read elsewhere in the text, may move the
    // block the previous pointer pointed into.
    auto at = [&stream](int pos) { return *stream.GetCharPtr(pos); };
    symbolWords_.Clear();
    std::string word, key;
    int pos = 0;
    for (;;) {
        while (pos < stream.Size() && IsSymbolSeparator(at(pos))) ++pos;
        // Loops because several tags may follow each other, with or without separators between
        // them. A "<" that is never closed carries pos to the end of the text, which ends the
        // scan.
        while (pos < stream.Size() && at(pos) == '<') {
            while (pos < stream.Size() && at(pos) != '>') ++pos;
            if (pos < stream.Size()) ++pos;
            while (pos < stream.Size() && IsSymbolSeparator(at(pos))) ++pos;
        }
        const int start = pos;
        word.clear();
        // A tag ends a word too: a word the user made bold or italic ("<B>dog</B>") is still
        // the symbol it names.
        for (char ch; pos < stream.Size() && !IsSymbolSeparator(ch = at(pos)) && ch != '<'; ++pos) word += ch;
        // With separators and tags skipped, an empty word can only mean the end of the text, so
        // this is the loop's one exit.
        if (pos == start) break;

        // Only the copy used for comparison is decoded and capitalised. The stream keeps its
        // characters, so start and pos still measure the raw text.
        DecodeNumericEntities(word);
        word = platform::AnsiUpperCase(word);

        if (foundWords != nullptr) {
            for (int i = 0; i < foundWords->Count(); ++i) {
                if (foundWords->Strings(i) != word || collectOnly) continue;
                InsertText("<b>", start);
                // Keeps pos at the end of the word, just before the closing tag. For "dog" at 10
                // to 13, "<b>" goes in at 10, pos becomes 16 and "</b>" goes in at 16.
                pos += 3;
                InsertText("</b>", pos);
            }
        }
        if (!FindSymbolKey(word, key)) continue;
        symbolWords_.Add(key);
        if (collectOnly) continue;
        const std::string anchor = "<a href=\"" + key + "\">";
        InsertText(anchor, start);
        // Continuing that example with the key DOG, the anchor has 14 characters and goes in at
        // 10, before the "<b>"; pos moves from 16 to 30 and "</a>" lands there, ahead of the
        // "</b>". The next pass starts on these closing tags and skips them, so added markup is
        // not scanned as words.
        pos += static_cast<int>(anchor.size());
        InsertText("</a>", pos);
    }
}

void TSymbolModule::BuildDreamPage(const std::string& title, int languageID, std::unique_ptr<platform::TStream> text,
                                   const platform::TStrings* foundWords) {
    SetLanguage(languageID);
    if (!IsOpen()) return;
    dreamsEditStream_.LoadFromStream(std::move(text));
    // Runs before the heading is inserted, so words of the title are neither linked nor collected.
    MarkSymbols(false, foundWords);
    InsertText("<P>", dreamsEditStream_.Size());
    // The title is plain text: encoded, a "<" or "&" in it cannot swallow the text that follows.
    InsertText("<H2 align=center>" + TextToHTML(title) + "</H2>", 0);
    dreamPage_.Clear();
    dreamsEditStream_.CopyToStream(dreamPage_, 0, dreamsEditStream_.Size());
    dreamPage_.SetPosition(0);
    if (OnDreamPage) OnDreamPage(*this);
}

void TSymbolModule::AppendSymbolExplanations(int languageID, platform::TStream& text) {
    SetLanguage(languageID);
    if (!IsOpen()) return;
    auto copy = std::make_unique<platform::TMemoryStream>();
    copy->CopyFrom(text, 0);
    copy->SetPosition(0);
    // The scan works on a copy that the edit stream takes over; the caller's stream stays with the
    // caller and is only appended to below.
    dreamsEditStream_.LoadFromStream(std::move(copy));
    MarkSymbols(true, nullptr);
    if (symbolWords_.Count() == 0) return;
    // CopyFrom left Text at its end.
    WriteText(text, kRuleLine);
    // BuildSymbolPage does not touch SymbolWords, so the list stays as the scan left it.
    for (int i = 0; i < symbolWords_.Count(); ++i) {
        const std::string& word = symbolWords_.StringRef(i);
        // Looked up again for its side effect: it makes this key's row current, and
        // BuildSymbolPage takes the EntryID from there.
        if (FindWord(word)) {
            BuildSymbolPage(word, true);
            text.CopyFrom(dictionaryPage_, 0);
        }
        if (i + 1 < symbolWords_.Count()) WriteText(text, kRuleLine);
    }
}

void TSymbolModule::BuildSymbolPage(const std::string& word, bool silent) {
    explanations_.Clear();
    const int entryID = WTable().FieldByName("EntryID")->AsInteger();
    platform::TStringList links;

    engine::TStrataTable& custom = CustomTable();
    // The same pair of values as both start and end leaves just the rows of this language and this
    // entry for the loop below.
    custom.SetRange({platform::Variant(LanguageID()), platform::Variant(entryID)},
                    {platform::Variant(LanguageID()), platform::Variant(entryID)});
    std::string author, title;
    for (custom.First(); !custom.Eof(); custom.Next()) {
        // An explanation whose title was deleted is not shown.
        if (!TitleModule().TitleInfo(custom.FieldByName("TitleID")->AsInteger(), author, title)) continue;
        ReadLinks(custom, links);
        explanations_.Add(author, title, false, links, custom.FieldByName("Description")->AsString());
    }

    engine::TStrataTable& morve = MorveTable();
    // The cheap checks come first, so the built-in table is searched only for entry numbers and
    // languages that pass them. A successful FindKey selects the row whose links and description
    // are read next.
    if (entryID <= kLastBuiltInEntryID && LanguageID() >= kEnglishLanguage && LanguageID() <= kGermanLanguage &&
        morve.FindKey({platform::Variant(entryID)})) {
        ReadLinks(morve, links);
        explanations_.Add(kBuiltInAuthor, BuiltInTitle(LanguageID()), true, links,
                          morve.FieldByName("Description")->AsString());
    }

    currentWord_ = word;
    dictionaryPage_.Clear();
    explanations_.WritePage(word, dictionaryPage_);
    // Rewound before the event fires, so a handler can read the page from its start.
    dictionaryPage_.SetPosition(0);
    if (!silent && OnDictionaryPage) OnDictionaryPage(*this);
}

// Looks up the exact key only and tries no other word forms; the anchors MarkSymbols writes
// already carry the key that was found.
void TSymbolModule::ShowSymbol(const std::string& word) {
    const std::string key = platform::AnsiUpperCase(word);
    if (FindWord(key)) BuildSymbolPage(key, false);
}

void TSymbolModule::FollowLink(const std::string& link) {
    const std::size_t schemeLength = std::char_traits<char>::length(kBuiltInLinkScheme);
    // "MORVE:DOG" passes and shows DOG in English, while a bare "MORVE:" has no word after its six
    // characters and is handled as an ordinary link. The comparison is case-sensitive.
    if (link.size() <= schemeLength || link.compare(0, schemeLength, kBuiltInLinkScheme) != 0) {
        ShowSymbol(link);
        return;
    }
    // Built-in links name English headwords in every language.
    const int current = LanguageID();
    SetLanguage(kEnglishLanguage);
    // The page event fires inside this block, so a handler sees English as the current language.
    // An exception from the lookup, the tables or the handler must still restore the previous
    // language before it travels on.
    try {
        ShowSymbol(link.substr(schemeLength));
    } catch (...) {
        SetLanguage(current);
        throw;
    }
    SetLanguage(current);
}

}  // namespace journal
