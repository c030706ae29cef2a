/*
 * Pins down the behaviour of the string list through its visible results: delimited text,
 * name=value lines, sorting, editing, change events, line breaks, files and streams. The usual
 * pattern is to fill a list, act on it and compare a plain vector copy of its lines, so a failure
 * shows the whole content and not just one item. Errors are checked by exception type, or by
 * message through a helper that turns a raised exception into text. The file tests share a fixture
 * that gives each test a fresh folder. Sorting follows a collation locale that is set by a free
 * function and not on the list, so the test that expects accented order sets it first.
 */
#include "platform/core/text/StringList.h"

#include "platform/core/Exceptions.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using namespace platform;

namespace {

std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
}

// Clearing first lets one list be filled again within a test. The lines go in through Add, so a
// sorted list would put them in its own order.
void Fill(TStrings& list, const std::vector<std::string>& lines) {
    list.Clear();
    for (const std::string& line : lines) list.Add(line);
}

// A call that raises nothing yields a marker text, so a missing exception shows up as a failed
// comparison. Exceptions not derived from Exception pass through to GoogleTest.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

// A folder of its own under the temporary folder, removed afterwards.
class StringListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "stringlist-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer. The slash is added only afterwards, because the X characters must end the
        // pattern.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
    }
    void TearDown() override {
        // The quotes keep a temporary path with blanks in it together as one argument for the
        // shell.
        const std::string command = "rm -rf '" + folder_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return folder_ + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps the line endings exactly as given. The unnamed stream closes at the
        // end of the statement, so the bytes are in the file before the test loads it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string folder_;
};

}  // namespace

TEST(StringListCommaText, RoundTrips) {
    // The last row and the row with one empty line must give different texts, or a list holding
    // one empty line would come back as an empty list.
    const std::vector<std::vector<std::string>> cases = {
        {"a", "b c", "d,e", "f\"g", ""},
        {""},
        {"", ""},
        {"a", ""},
        {"", "a", "", "", "b"},
        {" lead", "trail ", "tab\there", "\"quoted\""},
        {"caf\xE9", "na\xEFve \xE9t\xE9"},
        {},
    };
    for (const auto& lines : cases) {
        TStringList list;
        Fill(list, lines);
        const std::string text = list.CommaText();
        SCOPED_TRACE(text);
        // Parsing goes into a second list, so lines left over from the first cannot hide a parsing
        // error.
        TStringList back;
        back.SetCommaText(text);
        EXPECT_EQ(Lines(back), lines);
    }
}

TEST(StringListCommaText, WritingAndParsing) {
    TStringList list;
    Fill(list, {"a", "b c", "d,e", "f\"g", ""});
    // A blank, a comma or a quote inside a line forces quotes around it, and an inner quote is
    // doubled: f"g becomes "f""g". The empty last line is written as nothing after its comma.
    EXPECT_EQ(list.CommaText(), "a,\"b c\",\"d,e\",\"f\"\"g\",");
    Fill(list, {""});
    // A lone empty line has no comma to show that it exists. Without the quotes the text would be
    // empty, which reads back as no lines.
    EXPECT_EQ(list.CommaText(), "\"\"");

    // Unquoted blanks split items; blanks around items and delimiters are skipped.
    list.SetCommaText("  a b,\"c d\", ,e,");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c d", "", "e", ""}));
    list.SetCommaText("\"open quote, never closed");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"open quote, never closed"}));
    list.SetCommaText("");
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringListCommaText, DelimitedTextWithOwnCharacters) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    Fill(list, {"ENGLISH,1", "it's", "two words"});
    // The comma is an ordinary character here, so ENGLISH,1 stays unquoted, while the apostrophe
    // is now the quote character and is doubled.
    EXPECT_EQ(list.DelimitedText(), "ENGLISH,1;'it''s';'two words'");
    list.SetDelimitedText("ENGLISH,1;DUTCH,2;");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"ENGLISH,1", "DUTCH,2", ""}));

    // In strict mode only the delimiter splits and blanks belong to the line. Writing therefore
    // leaves lines with blanks unquoted too, and the text comes back as it was read.
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(" two words ;x");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{" two words ", "x"}));
    EXPECT_EQ(list.DelimitedText(), " two words ;x");
    // CommaText keeps its own rules whatever the list's delimiter says.
    EXPECT_EQ(list.CommaText(), "\" two words \",x");
}

TEST(StringListValues, NamesIgnoreCaseAndEmptyValueDeletes) {
    TStringList list;
    list.AddStrings({"Width=640", "no separator", "Title=a=b", "=empty name"});
    // The first = divides a line, so Title=a=b has the name Title and the value a=b. A line
    // without = has an empty name and an empty value, and IndexOfName does not find it even when
    // given the whole line.
    EXPECT_EQ(list.Values("WIDTH"), "640");
    EXPECT_EQ(list.Values("title"), "a=b");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.Names(0), "Width");
    EXPECT_EQ(list.Names(1), "");
    EXPECT_EQ(list.ValueFromIndex(1), "");
    EXPECT_EQ(list.ValueFromIndex(2), "a=b");
    EXPECT_EQ(list.IndexOfName("TITLE"), 2);
    EXPECT_EQ(list.IndexOfName("no separator"), -1);

    list.SetValue("width", "800");  // rewritten under the name given
    EXPECT_EQ(list.Strings(0), "width=800");
    list.SetValue("Height", "600");  // appended
    EXPECT_EQ(list.Strings(4), "Height=600");
    // An empty value removes the whole line: the four lines plus Height made five, and four
    // remain.
    list.SetValue("TITLE", "");  // deleted
    EXPECT_EQ(list.IndexOfName("Title"), -1);
    EXPECT_EQ(list.Count(), 4);
    // An unknown name with an empty value leaves the list alone instead of appending a line with
    // nothing after the =.
    list.SetValue("never there", "");
    EXPECT_EQ(list.Count(), 4);

    // The line now reads width=800, so the upper-case name no longer matches.
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.Values("WIDTH"), "");
}

TEST(StringListSorted, FindAndDuplicates) {
    SetCollationLocale("en_US");
    TStringList list;
    list.AddStrings({"f", "e", "b"});
    // Turning sorting on reorders the lines already there to b, e, f. From then on Add picks the
    // position itself.
    list.SetSorted(true);
    list.Add("\xE9");
    list.Add("a");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "e", "\xE9", "f"}));

    int index = -1;
    EXPECT_TRUE(list.Find("B", index));  // case is ignored by default
    EXPECT_EQ(index, 1);
    // A failed search still sets the index, to the place where the line would belong: c goes
    // between b at 1 and e at 2, so 2. A line after all others gets Count.
    EXPECT_FALSE(list.Find("c", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("zz", index));
    EXPECT_EQ(index, 5);
    // Ignoring case covers accented letters too, so \xC9 finds the line \xE9.
    EXPECT_EQ(list.IndexOf("\xC9"), 3);

    // dupIgnore (the default): nothing added, the existing line's index comes back.
    EXPECT_EQ(list.Add("E"), 2);
    EXPECT_EQ(list.Count(), 5);
    list.SetDuplicates(dupError);
    EXPECT_EQ(MessageOf([&] { list.Add("A"); }), "String list does not allow duplicates");
    list.SetDuplicates(dupAccept);
    EXPECT_EQ(list.Add("B"), 1);  // before the equal line
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "B", "b", "e", "\xE9", "f"}));
    EXPECT_TRUE(list.Find("b", index));
    EXPECT_EQ(index, 1);  // the first of the equal lines

    // Changing case sensitivity on a sorted list must sort it again, because b and B are no longer
    // equal. Lower case comes first, so the two change places and the later binary or linear
    // search finds B at 2.
    list.SetCaseSensitive(true);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "B", "e", "\xE9", "f"}));
    EXPECT_TRUE(list.Find("B", index));
    EXPECT_EQ(index, 2);

    // Each of these calls lets the caller decide what stands at a position, which could break the
    // sorted order that Find relies on.
    EXPECT_EQ(MessageOf([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted list");
    EXPECT_THROW(list.SetString(0, "x"), EStringListError);
    EXPECT_THROW(list.Exchange(0, 1), EStringListError);
}

TEST(StringListSorted, DuplicatesOnlyMatterWhenSorted) {
    TStringList list;
    list.SetDuplicates(dupError);
    list.AddStrings({"x", "X", "x"});
    EXPECT_EQ(list.Count(), 3);
    // The duplicate rule is not applied to an unsorted list, but the search still ignores case, so
    // X finds the first x.
    EXPECT_EQ(list.IndexOf("X"), 0);
    int index = -1;
    // With no sorted order to suggest a place, a failed search gives Count.
    EXPECT_FALSE(list.Find("y", index));
    EXPECT_EQ(index, 3);
}

TEST(StringListSorted, SortAndCustomSort) {
    TStringList list;
    list.AddStrings({"b", "B", "a", "c"});
    // Sort orders the lines once and does not make the list a sorted one. With case ignored b and
    // B are equal, so they keep the order in which they were added.
    list.Sort();
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "B", "c"}));  // stable for equals
    EXPECT_FALSE(list.Sorted());
    // The comparison receives indexes into the list, not strings. Passing j before i reverses the
    // order, and B ends up last because its byte, 0x42, is lower than that of a, 0x61.
    list.CustomSort([](const TStringList& l, int i, int j) {
        return CompareStr(l.StringRef(j), l.StringRef(i));  // descending bytes
    });
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"c", "b", "a", "B"}));
}

TEST(StringListEditing, IndexErrorsMoveExchangeAndObjects) {
    TStringList list;
    list.AddStrings({"a", "b", "c"});
    EXPECT_EQ(MessageOf([&] { list.Strings(3); }), "List index out of bounds (3)");
    EXPECT_EQ(MessageOf([&] { list.Delete(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(MessageOf([&] { list.Insert(5, "x"); }), "List index out of bounds (5)");
    list.Insert(3, "d");  // inserting at Count appends

    list.SetObject(0, ObjectFromId(7));
    // The target index is counted after the line has been taken out: a leaves b, c, d and goes
    // back in at 2. Its object travels with it.
    list.Move(0, 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"b", "c", "a", "d"}));
    EXPECT_EQ(IdFromObject(list.Objects(2)), 7);
    list.Exchange(2, 3);
    EXPECT_EQ(list.IndexOfObject(ObjectFromId(7)), 3);
    EXPECT_EQ(list.AddObject("e", ObjectFromId(-3)), 4);
    EXPECT_EQ(IdFromObject(list.Objects(4)), -3);

    TStringList copy;
    copy.SetSorted(true);
    copy.Assign(list);  // a sorted target sorts what it takes
    EXPECT_EQ(Lines(copy), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Sorting on assignment moves the objects along with their lines, so 7 still belongs to a, now
    // at index 0.
    EXPECT_EQ(IdFromObject(copy.Objects(0)), 7);
    // A list added to itself must take just the five lines it had at the start, although it grows
    // while they are being added.
    list.AddStrings(list);
    EXPECT_EQ(list.Count(), 10);
    EXPECT_FALSE(list.Equals(copy));
}

TEST(StringListEditing, OwnedObjectsAreFreedOnce) {
    // Static because the destructor of a local class cannot use an automatic variable of the
    // function around it. It is set to 0 below since its value survives a repeated run of the
    // test.
    static int freed = 0;
    struct Record {
        ~Record() { ++freed; }
    };
    freed = 0;
    {
        TStringList list;
        list.SetOwnsObjects(DeleteObject<Record>);
        list.AddObject("a", new Record);
        list.AddObject("b", new Record);
        list.AddObject("c", new Record);
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        list.SetObject(0, new Record);  // the replaced one goes
        EXPECT_EQ(freed, 2);
        list.Move(0, 1);  // moving frees nothing
        EXPECT_EQ(freed, 2);
        // After the move the lines are c and b, and sorting makes them b and c. The next Add then
        // meets an equal line under the default duplicate rule.
        list.SetSorted(true);
        list.AddObject("c", new Record);  // ignored duplicate: its object is freed
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(list.Count(), 2);
    }
    // Five records were created: one deleted, one replaced, one refused as a duplicate, and the
    // last two freed with the list.
    EXPECT_EQ(freed, 5);
}

TEST(StringListEditing, ChangeEventsAndUpdateBatches) {
    TStringList list;
    std::vector<std::string> events;
    list.OnChanging = [&](TStringList& l) { events.push_back("changing " + IntToStr(l.Count())); };
    list.OnChange = [&](TStringList& l) { events.push_back("change " + IntToStr(l.Count())); };
    list.Add("a");
    EXPECT_EQ(events, (std::vector<std::string>{"changing 0", "change 1"}));
    events.clear();
    // Batches nest. The outermost BeginUpdate reports the count before the batch, 1, and only the
    // matching outermost EndUpdate reports the count after it: one line added and one deleted
    // gives 1 again.
    list.BeginUpdate();
    list.Add("b");
    list.BeginUpdate();
    list.Delete(0);
    list.EndUpdate();
    EXPECT_TRUE(events.size() == 1);  // only the opening "changing"
    list.EndUpdate();
    EXPECT_EQ(events, (std::vector<std::string>{"changing 1", "change 1"}));
    events.clear();
    list.SetText("x\r\ny\r\n");  // one batch
    EXPECT_EQ(events, (std::vector<std::string>{"changing 1", "change 2"}));
    events.clear();
    list.Clear();
    list.Clear();  // an empty list does not change
    EXPECT_EQ(events.size(), 2u);
}

TEST(StringListText, LineBreaks) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Only CR followed by LF counts as one break. In a\n\rb the two are separate breaks with an
    // empty line between them, and a\r\r\nb is a CR followed by a CR LF pair. A break at the end
    // of the text does not start another line.
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"", {}},
        {"no break", {"no break"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines);
    }
    TStringList list;
    list.AddStrings({"a", "", "b"});
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST_F(StringListFiles, LoadReadsEveryLineEnding) {
    Write("mixed.txt", "one\r\ntwo\nthree\rfour\r\n");
    // Loading recognises UTF-8 by content, as there is no byte order mark here, and stores
    // Windows-1252: C3 A9 becomes E9 and the euro sign E2 82 AC becomes 80. In ansi.txt the E9
    // before CR is not valid UTF-8, so that byte is kept.
    Write("utf8.txt", "caf\xC3\xA9\n\xE2\x82\xAC 5\n");
    Write("ansi.txt", "caf\xE9\r\n");
    TStringList list;
    list.LoadFromFile(Path("mixed.txt"));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two", "three", "four"}));
    list.LoadFromFile(Path("utf8.txt"));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"caf\xE9", "\x80 5"}));
    list.LoadFromFile(Path("ansi.txt"));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"caf\xE9"}));
}

TEST_F(StringListFiles, SaveWritesCrLfAndKeepsTheMode) {
    TStringList list;
    list.AddStrings({"caf\xE9", "", "end"});
    list.SaveToFile(Path("out.txt"));
    EXPECT_EQ(Read("out.txt"), "caf\xE9\r\n\r\nend\r\n");

    ASSERT_EQ(::chmod(Path("out.txt").c_str(), 0640), 0);
    list.Delete(0);
    // Saving over a longer file must leave none of the old bytes behind, and must keep the
    // permissions the file already had.
    list.SaveToFile(Path("out.txt"));
    EXPECT_EQ(Read("out.txt"), "\r\nend\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Path("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A Windows-1252 file name reaches the file system as UTF-8.
    list.SaveToFile(Path("r\xE9ve.txt"));
    EXPECT_EQ(Read("r\xC3\xA9ve.txt"), "\r\nend\r\n");
}

TEST_F(StringListFiles, FailuresRaiseAndLoseNothing) {
    TStringList list;
    list.Add("kept");
    const std::string missing = MessageOf([&] { list.LoadFromFile(Path("missing.txt")); });
    // rfind with start 0 can match only at the beginning, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(missing.rfind("Cannot open file \"" + Path("missing.txt") + "\".", 0), 0u) << missing;
    EXPECT_THROW(list.LoadFromFile(folder_), EFOpenError);
    // A failed load must leave the lines alone, so the file has to be opened before the list is
    // cleared.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"kept"}));

    Write("readonly.txt", "old\r\n");
    ASSERT_EQ(::chmod(Path("readonly.txt").c_str(), 0444), 0);
    EXPECT_THROW(list.SaveToFile(Path("readonly.txt")), EFCreateError);
    EXPECT_EQ(Read("readonly.txt"), "old\r\n");
    EXPECT_THROW(list.SaveToFile(Path("no/such/folder.txt")), EFCreateError);
    // On Linux this device can be opened but refuses data as if the disk were full, so the error
    // comes from writing and not from creating the file.
    EXPECT_THROW(list.SaveToFile("/dev/full"), EWriteError);
}

TEST(StringListStreams, LoadFromThePositionAndSaveAtIt) {
    TMemoryStream stream;
    const std::string bytes = "skip|one\ntwo\r\n";
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Position 5 is just behind "skip|". Loading starts at the current position and not at the
    // beginning of the stream.
    stream.SetPosition(5);
    TStringList list;
    list.LoadFromStream(stream);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two"}));

    TMemoryStream out;
    out.WriteBuffer("x", 1);
    list.SaveToStream(out);
    // Saving leaves the position behind the last byte written, so it goes back to 0 before
    // reading. The leading x shows that the list was written after the existing byte.
    out.SetPosition(0);
    std::string written(static_cast<std::size_t>(out.Size()), '\0');
    out.ReadBuffer(written.data(), out.Size());
    EXPECT_EQ(written, "xone\r\ntwo\r\n");

    const char fixed[] = "abc";
    TCustomMemoryStream view(fixed, 3);  // read-only: saving into it falls short
    EXPECT_THROW(list.SaveToStream(view), EWriteError);
}
