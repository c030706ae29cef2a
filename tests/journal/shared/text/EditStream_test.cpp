/*
 * Pins down the editing rules of TEditStream with small texts whose results can be followed by
 * hand. Neighbouring edits collect in a pending group, which a copy or an edit elsewhere flushes
 * into the list of pieces; a group is also what one undo step takes back. Undo and Redo return the
 * lowest position they changed, or 0 if there was nothing to do. The remaining tests cover the
 * limits and refusals, the order of the events, the marks and steps linked into one.
 */
#include "journal/shared/text/EditStream.h"
#include "platform/core/files/Streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace journal;

namespace {

// Returned as a unique_ptr because LoadFromStream is handed the stream together with its
// ownership.
std::unique_ptr<platform::TStream> StreamOf(const std::string& text) {
    return std::make_unique<platform::TStringStream>(text);
}

class EditStreamTest : public ::testing::Test {
protected:
    void Load(const std::string& text) { stream.LoadFromStream(StreamOf(text)); }
    std::string Text() { return stream.GetString(0, stream.Size()); }
    // Reads by way of CopyToStream, which flushes the pending group first; Text reads through
    // GetString, so the two check different paths.
    std::string Copied() {
        platform::TStringStream out;
        stream.CopyToStream(out, 0, stream.Size());
        return out.DataString();
    }

    TEditStream stream;
};

}  // namespace

TEST_F(EditStreamTest, TypingInOnePlaceIsOneGroupAndOneStep) {
    Load("0123456789");
    stream.Insert("ab", 3, 2);
    // The first insert ended at 3 + 2 = 5, so this one carries on the group and the pending count
    // becomes 3.
    stream.Insert("c", 5, 1);
    EXPECT_EQ(stream.PendingInsert(), 3);
    EXPECT_EQ(Text(), "012abc3456789");
    EXPECT_TRUE(stream.InvariantHolds());
    EXPECT_EQ(stream.UndoCount(), 1);
    EXPECT_EQ(stream.Undo(), 3);
    EXPECT_EQ(Text(), "0123456789");
    EXPECT_EQ(stream.UndoCount(), 0);
    EXPECT_EQ(stream.RedoCount(), 1);
    EXPECT_EQ(stream.Redo(), 3);
    EXPECT_EQ(Text(), "012abc3456789");
}

TEST_F(EditStreamTest, ATextCanBeBuiltWithoutALoad) {
    stream.Insert("hello", 0, 5);
    stream.Insert(" world", 5, 6);
    EXPECT_EQ(Copied(), "hello world");
    // Clear drops the pieces and the history along with the text, and the stream must then take
    // inserts again without a load.
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.UndoCount(), 0);
    EXPECT_EQ(stream.Pieces().SegmentCount(), 0);
    stream.Insert("again", 0, 5);
    EXPECT_EQ(Text(), "again");
}

TEST_F(EditStreamTest, BackspacesFormOneGroupThatUndoPutsBackInOrder) {
    Load("0123456789");
    // Each deletion ends where the one before began, so the group grows towards the front. Undo
    // must put back 456, not the order of deletion 654, and return the lowest position, 4.
    for (int pos : {6, 5, 4}) stream.Delete(pos, 1);
    EXPECT_EQ(Text(), "0123789");
    EXPECT_EQ(stream.PendingDelete(), 3);
    EXPECT_EQ(stream.UndoCount(), 1);
    EXPECT_EQ(stream.Undo(), 4);
    EXPECT_EQ(Text(), "0123456789");
    EXPECT_EQ(stream.Pieces().SegmentCount(), 1);
}

TEST_F(EditStreamTest, CuttingOutAnInsertionRestoresOnePiece) {
    Load("0123456789");
    stream.Insert("xyz", 4, 3);
    stream.CopyToStream(*StreamOf(""), 0, 0);  // flushes the group into the pieces
    // The pieces are 0123, xyz and 456789. Deleting exactly the middle one leaves two that adjoin
    // in the loaded text, and they must merge into one piece of size 10.
    EXPECT_EQ(stream.Pieces().SegmentCount(), 3);
    stream.Delete(4, 3);
    EXPECT_EQ(Copied(), "0123456789");
    EXPECT_EQ(stream.Pieces().SegmentCount(), 1);
    EXPECT_EQ(stream.Pieces().Size(), 10);
}

TEST_F(EditStreamTest, TheEleventhStepDropsTheOldest) {
    Load("----------");
    for (int i = 0; i < 11; ++i) {
        // After the x at 0 the group ends at 1, so the next insert at 2 cannot join it. Eleven
        // steps against the ten kept push out the first, and undoing the rest leaves that x in the
        // text.
        stream.Insert("x", 2 * i, 1);  // each one beyond the previous group
        stream.Delete(0, 0);           // no change, no step
    }
    EXPECT_EQ(Text(), "x-x-x-x-x-x-x-x-x-x-x");
    EXPECT_EQ(stream.UndoCount(), 10);
    while (stream.UndoCount() > 0) stream.Undo();
    EXPECT_EQ(Text(), "x----------");  // the oldest step is gone for good
}

TEST_F(EditStreamTest, MaxLevelsZeroRecordsNothing) {
    // Set before the load, so the limit also has to outlast it. The edits still work: abc becomes
    // axbc, then bc, then Qc.
    stream.UndoList().SetMaxLevels(0);
    Load("abc");
    stream.Insert("x", 1, 1);
    stream.Delete(0, 2);
    stream.ReplaceChar(0, 'Q');
    EXPECT_EQ(Copied(), "Qc");
    EXPECT_EQ(stream.UndoCount(), 0);
    EXPECT_EQ(stream.Undo(), 0);
    EXPECT_EQ(Text(), "Qc");
}

TEST_F(EditStreamTest, ReadOnlyRefusesInsertAndDeleteButNotOvertype) {
    Load("abc");
    stream.SetReadOnly(true);
    try {
        // Without an OnWriteProtect handler a refused edit throws.
        stream.Insert("x", 0, 1);
        FAIL();
    } catch (const EWriteProtectError& e) {
        EXPECT_EQ(e.Message(), "Write protected!");
    }
    EXPECT_THROW(stream.Delete(0, 1), EWriteProtectError);
    EXPECT_EQ(Text(), "abc");
    EXPECT_FALSE(stream.Modified());

    int protectedEdits = 0;
    // The handler takes the place of the exception: it is called once for each refused edit, and
    // the text stays as it was.
    stream.OnWriteProtect = [&](TEditStream&) { ++protectedEdits; };
    stream.Insert("x", 0, 1);
    stream.Delete(0, 1);
    EXPECT_EQ(protectedEdits, 2);
    EXPECT_EQ(Text(), "abc");

    stream.ReplaceChar(1, 'B');
    EXPECT_EQ(Text(), "aBc");
    EXPECT_TRUE(stream.Modified());
}

TEST_F(EditStreamTest, EditsClearTheRedoList) {
    Load("abc");
    stream.Insert("x", 0, 1);
    stream.Undo();
    ASSERT_EQ(stream.RedoCount(), 1);
    // A new edit makes the undone step unreachable; Redo then returns 0 and changes nothing. The
    // second half shows the same for a deletion.
    stream.Insert("y", 3, 1);
    EXPECT_EQ(stream.Redo(), 0);
    stream.Undo();
    ASSERT_EQ(stream.RedoCount(), 1);
    stream.Delete(0, 1);
    EXPECT_EQ(stream.Redo(), 0);
    EXPECT_EQ(Text(), "bc");
}

TEST_F(EditStreamTest, NamedFaultSequences) {
    // Load, Insert, Undo, Load, Redo: the redo entry belonged to the first text.
    Load("first text");
    stream.Insert("123", 0, 3);
    stream.Undo();
    Load("second");
    EXPECT_EQ(stream.RedoCount(), 0);
    EXPECT_EQ(stream.Redo(), 0);
    EXPECT_EQ(Copied(), "second");

    // Insert, Undo, ReplaceChar, Redo: the overtype starts a new history.
    Load("abcdef");
    stream.Insert("XY", 2, 2);
    stream.Undo();
    stream.ReplaceChar(4, 'Z');
    EXPECT_EQ(stream.Redo(), 0);
    EXPECT_EQ(Copied(), "abcdZf");
    EXPECT_TRUE(stream.InvariantHolds());
    EXPECT_EQ(stream.Undo(), 4);
    EXPECT_EQ(Copied(), "abcdef");

    // ReplaceChar at Size appends; Undo takes it away again.
    Load("abc");
    stream.ReplaceChar(3, 'd');
    EXPECT_EQ(Copied(), "abcd");
    EXPECT_EQ(stream.Undo(), 3);
    EXPECT_EQ(Copied(), "abc");
    // Undo has taken the text back to 3 characters, so 3 would append but 4 lies beyond the end.
    EXPECT_THROW(stream.ReplaceChar(4, 'e'), EInternalError);
}

TEST_F(EditStreamTest, OvertypingARunIsOneGroup) {
    Load("abcdef");
    stream.ReplaceChar(1, 'B');
    stream.ReplaceChar(2, 'C');
    stream.ReplaceChar(3, 'D');
    // An overtype counts as one character deleted and one inserted, so three in a row give 3 and
    // 3, and a single Undo from position 1 brings back bcd.
    EXPECT_EQ(stream.PendingInsert(), 3);
    EXPECT_EQ(stream.PendingDelete(), 3);
    EXPECT_EQ(Text(), "aBCDef");
    EXPECT_EQ(stream.Undo(), 1);
    EXPECT_EQ(Text(), "abcdef");
}

TEST_F(EditStreamTest, EditsOutsideTheTextRaiseBeforeChangingIt) {
    Load("abc");
    try {
        // Position 3, the end of the text, would still be allowed; 4 is the first one refused.
        stream.Insert("x", 4, 1);
        FAIL();
    } catch (const EInternalError& e) {
        EXPECT_EQ(e.Message(), "Insert past End of File - Please save the file to resynchronise editor");
    }
    try {
        // Only one character is left from position 2. The whole call is refused rather than cut
        // short.
        stream.Delete(2, 2);
        FAIL();
    } catch (const EInternalError& e) {
        EXPECT_EQ(e.Message(),
                  "Internal Error - Deletion passed End of File - Please save the file to resynchronise editor");
    }
    EXPECT_THROW(stream.Insert("x", -1, 1), EInternalError);
    EXPECT_THROW(stream.Insert("x", 0, -1), EInternalError);
    EXPECT_THROW(stream.Delete(-1, 1), EInternalError);
    EXPECT_THROW(stream.Delete(0, -1), EInternalError);
    EXPECT_THROW(stream.GetCharPtr(4), EInternalError);
    EXPECT_EQ(Copied(), "abc");
    // Still unmodified: the bounds are checked before anything is touched.
    EXPECT_FALSE(stream.Modified());

    TUndoList empty;
    try {
        // The bare list throws when it is empty, where Undo of the stream returns 0.
        empty.PopAndRestore();
        FAIL();
    } catch (const EUndoError& e) {
        EXPECT_EQ(e.Message(), "Nothing to Undo!");
    }
}

TEST_F(EditStreamTest, MaxTextSizeCutsInsertsSilently) {
    Load("abc");
    stream.SetMaxTextSize(5);
    // There is room for 5 - 3 = 2 characters, so wx goes in and yz is dropped without an error.
    stream.Insert("wxyz", 1, 4);
    EXPECT_EQ(Text(), "awxbc");
    stream.Insert("q", 0, 1);
    EXPECT_EQ(Text(), "awxbc");
    // The result is the length of the text offered, 2, although the full buffer takes none of it;
    // a null pointer gives 0.
    EXPECT_EQ(stream.InsertGlobalText("12", 0), 2);
    EXPECT_EQ(stream.InsertGlobalText(nullptr, 0), 0);
    EXPECT_EQ(Text(), "awxbc");
}

TEST_F(EditStreamTest, EventsMarksAndModified) {
    std::vector<std::string> events;
    int undoListChanges = 0;
    stream.OnChange = [&](TTextBuffer&) { events.push_back("change"); };
    // Notes the state as the handler sees it, which shows that the flag has changed before the
    // event is raised.
    stream.OnModified = [&](TTextBuffer& s) { events.push_back(s.Modified() ? "modified" : "clean"); };
    stream.SetOnUndoChange([&] { ++undoListChanges; });
    stream.OnBeforeUndo = [&](int Pos) { events.push_back("before " + std::to_string(Pos)); };
    stream.OnUndo = [&](int CaretPos, int, int, TSelModes) { events.push_back("caret " + std::to_string(CaretPos)); };
    stream.OnAfterUndo = [&](TEditStream&) { events.push_back("after"); };

    Load("hello world");
    // The handlers were already set during the load; what it reported is not part of the expected
    // list.
    events.clear();
    stream.Marks() = {0, 5, 6, 11};
    stream.Insert("big ", 6, 4);
    EXPECT_GT(undoListChanges, 0);
    // The 4 characters went in at 6. A mark exactly there moves along, 6 to 10, as does 11 to 15,
    // while 0 and 5 stay.
    EXPECT_EQ(stream.Marks(), (std::vector<int>{0, 5, 10, 15}));
    EXPECT_EQ(stream.GetText(nullptr, 0, 0), 0);
    stream.Undo();
    EXPECT_EQ(stream.Marks(), (std::vector<int>{0, 5, 6, 11}));
    EXPECT_FALSE(stream.Modified());  // back to the state before the first edit
    // The insert gives the first two events. Undo gives the others: the flag is clean again before
    // OnAfterUndo runs, and the change event comes last.
    EXPECT_EQ(events, (std::vector<std::string>{"modified", "change", "before 6", "caret 6", "clean", "after",
                                                "change"}));
}

TEST_F(EditStreamTest, LinkedEntriesAreUndoneWithTheNextStep) {
    Load("abcdef");
    bool link = true;
    stream.OnSaveUndo = [&](int&, int&, int&, TSelModes&, bool& Linked) { Linked = link; };
    // The answer true has to be given during this call, since link is already false when the
    // insert runs.
    stream.Delete(0, 2);        // linked to what follows: a replace made of delete + insert
    link = false;
    stream.Insert("XY", 4, 2);  // elsewhere: flushes the delete and starts the next step
    EXPECT_EQ(Copied(), "cdefXY");
    // Deletion and insertion count as one step. Undo takes both back and returns 0, the lower of
    // their positions 0 and 4.
    EXPECT_EQ(stream.UndoCount(), 1);
    EXPECT_EQ(stream.Undo(), 0);
    EXPECT_EQ(Copied(), "abcdef");
    EXPECT_EQ(stream.RedoCount(), 1);
    // One Redo must likewise bring back both halves.
    stream.Redo();
    EXPECT_EQ(Copied(), "cdefXY");
}
