// Random texts through the symbol module's edit-stream scan against the plain-string scan of the
// same rules: words, separators, tags (closed, unclosed, glued), numeric references, high and NUL
// bytes, with small blocks so that the block reloads in the middle of words, tags and inserts.

#include "tests/journal/dictionary/DictionaryFixture.h"
#include "tests/journal/support/SymbolScanModel.h"

#include <random>

using namespace journal;
using journaltest::DictionaryTest;

namespace {

// Pieces are drawn with replacement and joined with nothing between them, so neighbours fuse into
// new words and tags: "dog" then "dogs" gives "dogdogs", and "<" then "a" gives "<a". With pieces
// 0 the text is empty. The generator comes by reference, so the draws here move the caller's
// sequence on.
std::string RandomText(std::mt19937& random, int pieces) {
    static const std::vector<std::string> kPieces = {
        "dog", "dogs", "Cat", "cats", "the", "a", "water", "House", "xyzzy", "CAF&#201;", "caf\xE9", "&#", "&#68;og",
        "dog<br>", "<p>", "</P>", "<a href=\"x y\">", "<", ">", "&", ";", "-", "'", "\x80", "\xFF", std::string(1, '\0'),
        "\t", "\n", "\r", " ", "\"", "!", "(", ")", ",", ".", ":", "?", "  ", "\r\n\r\n"};
    std::string text;
    for (int i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
    return text;
}

}  // namespace

TEST_F(DictionaryTest, ScanEqualsThePlainStringScan) {
    MakeUser();
    TSymbolModule& symbols = Open();
    // The model gets its keys from the module under test, so the comparison covers the scan and
    // not the key lookup.
    const journaltest::TKeySearch keySearch = [&symbols](const std::string& word, std::string& key) {
        return symbols.FindSymbolKey(word, key);
    };
    // Each seed starts a fresh generator, so the seed named in a failure reproduces that round
    // alone.
    for (unsigned seed = 1; seed <= 300 && !HasFailure(); ++seed) {
        std::mt19937 random(seed);
        // The block size runs from 8 to 64 bytes, often shorter than the text.
        symbols.DreamsEditStream().SetBufferSize(static_cast<std::uint16_t>(8 + random() % 57));
        const std::string text = RandomText(random, static_cast<int>(random() % 120));
        std::vector<std::string> found;
        platform::TStringList foundWords;
        // Both scans must start from the same found words, so each word goes into both lists or
        // into neither.
        if (random() % 2)
            for (const char* word : {"DOG", "THE", "CATS"})
                if (random() % 2) found.push_back(word), foundWords.Add(word);
        const std::string title = random() % 2 ? "Night & <day>" : "";

        std::set<std::string> expectedKeys;
        const std::string expected = journaltest::DreamPageOfString(title, text, &found, keySearch, expectedKeys);
        symbols.BuildDreamPage(title, 1, std::make_unique<platform::TStringStream>(text), &foundWords);
        ASSERT_EQ(PageText(symbols.DreamPage()), expected) << "seed " << seed;
        // Sets are compared, so the order and repetition of SymbolWords do not count.
        std::set<std::string> keys;
        for (int i = 0; i < symbols.SymbolWords().Count(); ++i) keys.insert(symbols.SymbolWords().Strings(i));
        ASSERT_EQ(keys, expectedKeys) << "seed " << seed;
        ASSERT_TRUE(symbols.DreamsEditStream().InvariantHolds()) << "seed " << seed;
    }
}
