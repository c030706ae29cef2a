// The symbol page reads the stored fragment as the editor writes it: a symbol word that ends a
// paragraph or a line is linked, with the line break the writer puts before </P> and <BR> and
// with a tag glued to the word as well.
#include <QTextCursor>
#include <QTextDocument>

#include "mainapp/editor/EntryFragment.h"
#include "platform/core/files/Streams.h"
#include "tests/journal/dictionary/DictionaryFixture.h"

namespace {

using journaltest::DictionaryTest;

std::string SymbolKeys(journal::TSymbolModule& symbols, const std::string& text) {
    symbols.DreamsEditStream().LoadFromStream(std::make_unique<platform::TStringStream>(text));
    symbols.MarkSymbols(true, nullptr);
    std::string keys;
    for (int i = 0; i < symbols.SymbolWords().Count(); ++i) keys += (i ? "," : "") + symbols.SymbolWords().Strings(i);
    return keys;
}

TEST_F(DictionaryTest, SymbolPageLinksAWordEndingAParagraphOfTheEditor) {
    MakeUser();
    journal::TSymbolModule& symbols = Open();
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("I saw a dog");
    cursor.insertBlock();
    cursor.insertText(QString("and a cat") + QChar::LineSeparator + "by the door");
    const std::string fragment = mainapp::editor::WriteEntryFragment(document);
    EXPECT_EQ(SymbolKeys(symbols, fragment), "CAT,DOG,DOOR") << fragment;
    // The same words with the tags glued on, and a bold one.
    EXPECT_EQ(SymbolKeys(symbols, "<P>I saw a dog</P><P>and a cat<BR>by the door</P>"), "CAT,DOG,DOOR");
    EXPECT_EQ(SymbolKeys(symbols, "<P>I saw a <B>dog</B>.</P>"), "DOG");
}

}  // namespace
