// Random edits of a TEditStream against a plain string, with small blocks so that every insert
// case, block reloads and groups that span reloads all occur.

#include "journal/shared/text/EditStream.h"
#include "platform/core/files/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

using namespace journal;

namespace {

// Makes the same random edits to stream_ and to the plain string model_ and compares the two. The
// numbers all come from random_, so a seed repeats its run exactly; adding or removing one draw
// changes everything that follows it.
class TDifferential {
public:
    TDifferential(unsigned seed, bool checkEveryStep)
        : random_(seed),
          stream_(seed % 2 ? TBlockAllocation::WithEndSlot : TBlockAllocation::Exact),
          checkEveryStep_(checkEveryStep) {
        // Blocks of 8 to 64 bytes, so that texts of a few hundred characters span several of them.
        stream_.SetBufferSize(static_cast<std::uint16_t>(8 + random_() % 57));
        // Half the runs keep every step, so that undoing everything reaches the loaded text.
        keepAll_ = random_() % 2 == 0;
        if (keepAll_) {
            // Far above the number of steps in a run, so no step is dropped from the front of the
            // list.
            stream_.UndoList().SetMaxLevels(100000);
            stream_.RedoList().SetMaxLevels(100000);
        }
        Load(RandomText(random_() % 200));
    }

    void Run(int steps) {
        // A failed ASSERT leaves only the helper it stands in, so the loop itself has to ask
        // before going on.
        for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
            // Out of 100: 30 inserts, 20 deletions, 10 overtypes, 10 undo and redo rounds, 5
            // closed steps, 20 reads, 1 load and 4 copies. Loads are rare because each one ends
            // the history built up so far.
            const int op = static_cast<int>(random_() % 100);
            if (op < 30) Insert();
            else if (op < 50) Delete();
            else if (op < 60) Overtype();
            else if (op < 70) UndoRedo();
            else if (op < 75) stream_.CloseUndoStep();
            else if (op < 85) ReadPointers();
            else if (op < 95) ReadString();
            else if (op < 96) Load(RandomText(random_() % 300));
            else CheckCopy();
            // When every step is checked, the short circuit draws no number here. CheckAll copies
            // the text, which flushes a pending group, so checking less often lets groups grow.
            if (checkEveryStep_ || random_() % 8 == 0) CheckAll();
        }
        CheckAll();
        // With the usual limit the oldest steps are gone and undoing could not lead back to
        // loaded_.
        if (keepAll_) UndoAndRedoEverything();
    }

private:
    std::string RandomText(std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random_() % 26);
        return text;
    }
    // Both ends are included and high must not be below low: high = low - 1 would divide by zero,
    // which is why callers rule out an empty text first.
    int Pick(int low, int high) { return low + static_cast<int>(random_() % static_cast<unsigned>(high - low + 1)); }

    // A load starts a new history, so loaded_ moves along with it as the text that undoing
    // everything must reach.
    void Load(const std::string& text) {
        stream_.LoadFromStream(std::make_unique<platform::TStringStream>(text));
        model_ = loaded_ = text;
        lastPos_ = 0;
    }

    void Insert() {
        // Mostly typing on from the last place; sometimes a jump or a long paste.
        const int size = static_cast<int>(model_.size());
        // Two in three inserts go on at lastPos_. It can lie past the end after other edits, hence
        // the min.
        const int pos = random_() % 3 ? std::min(lastPos_, size) : Pick(0, size);
        // Nine in ten are 1 to 4 characters long; the rest reach 150, more than two of the largest
        // blocks.
        const std::size_t length = random_() % 10 ? 1 + random_() % 4 : 1 + random_() % 150;
        const std::string text = RandomText(length);
        stream_.Insert(text.data(), pos, static_cast<int>(text.size()));
        model_.insert(static_cast<std::size_t>(pos), text);
        lastPos_ = pos + static_cast<int>(text.size());
    }

    void Delete() {
        const int size = static_cast<int>(model_.size());
        if (size == 0) return;
        int pos;
        int count;
        if (random_() % 2 && lastPos_ > 0 && lastPos_ <= size) {
            pos = lastPos_ - 1;  // backspace
            count = 1;
        } else {
            pos = Pick(0, size - 1);
            // Never past the end, which Delete refuses: with size 100 and pos 98 at most 2 go. The
            // cap of 80 exceeds the largest block.
            count = Pick(1, std::min(size - pos, random_() % 4 ? 3 : 80));
        }
        stream_.Delete(pos, count);
        model_.erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
        lastPos_ = pos;
    }

    void Overtype() {
        const int size = static_cast<int>(model_.size());
        const int pos = random_() % 2 ? std::min(lastPos_, size) : Pick(0, size);
        // Capitals, where loaded and inserted text is lower case, make overtyped places stand out
        // in a mismatch.
        const char ch = static_cast<char>('A' + random_() % 26);
        stream_.ReplaceChar(pos, ch);
        if (pos == size)
            model_ += ch;
        else
            model_[static_cast<std::size_t>(pos)] = ch;
        lastPos_ = pos + 1;
    }

    // Undo then Redo gives back the text before the Undo; Redo then Undo the text before the Redo.
    void UndoRedo() {
        const std::string before = Text();
        ASSERT_EQ(before, model_);
        const int undoCount = stream_.UndoCount();
        const int lowest = stream_.Undo();
        const std::string undone = Text();
        // With nothing to undo the call returns 0 and leaves the text alone.
        if (undoCount == 0) {
            ASSERT_EQ(lowest, 0);
            ASSERT_EQ(undone, before);
            return;
        }
        // The position may lie before the first visible difference: undoing the deletion of the
        // first a of "aab" turns "ab" into "aab", which differ from index 1 on, though the change
        // was at 0.
        ASSERT_LE(lowest, FirstDifference(before, undone));
        ASSERT_GT(stream_.RedoCount(), 0);
        stream_.Redo();
        ASSERT_EQ(Text(), before);
        stream_.Undo();
        ASSERT_EQ(Text(), undone);
        model_ = undone;
        lastPos_ = std::min(lowest, static_cast<int>(model_.size()));
        // Otherwise the undone step stays on the redo list, where the next edit has to clear it.
        if (random_() % 3 == 0) {
            stream_.Redo();
            model_ = before;
        }
    }

    void ReadPointers() {
        const int size = static_cast<int>(model_.size());
        for (int k = 0; k < 5 && size > 0; ++k) {
            const int pos = Pick(0, size - 1);
            ASSERT_EQ(*stream_.GetCharPtr(pos), model_[static_cast<std::size_t>(pos)]) << pos;
        }
        // The position just past the last character is valid; there is nothing to compare, but the
        // call must not throw.
        stream_.GetCharPtr(size);
    }

    void ReadString() {
        const int size = static_cast<int>(model_.size());
        const int start = Pick(0, size);
        const int count = Pick(0, 100);
        // A count running past the end is cut on both sides, and start equal to size gives an
        // empty string.
        ASSERT_EQ(stream_.GetString(start, count), model_.substr(static_cast<std::size_t>(start),
                                                                 static_cast<std::size_t>(count)));
    }

    void CheckCopy() {
        platform::TStringStream out;
        stream_.CopyToStream(out, 0, stream_.Size());
        ASSERT_EQ(out.DataString(), model_);
    }

    void CheckAll() {
        ASSERT_TRUE(stream_.InvariantHolds());
        ASSERT_EQ(stream_.Size(), static_cast<int>(model_.size()));
        ASSERT_EQ(Text(), model_);
        CheckCopy();
    }

    // Undone steps not redone yet are redone first: the final text is the newest one.
    void UndoAndRedoEverything() {
        while (stream_.RedoCount() > 0) stream_.Redo();
        const std::string final = Text();
        while (stream_.UndoCount() > 0) stream_.Undo();
        ASSERT_EQ(Text(), loaded_);
        while (stream_.RedoCount() > 0) stream_.Redo();
        ASSERT_EQ(Text(), final);
        ASSERT_TRUE(stream_.InvariantHolds());
    }

    std::string Text() { return stream_.GetString(0, stream_.Size()); }

    // If one text is the start of the other, the result is the shorter length.
    static int FirstDifference(const std::string& a, const std::string& b) {
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        return static_cast<int>(i);
    }

    std::mt19937 random_;
    TEditStream stream_;
    bool checkEveryStep_;
    bool keepAll_ = false;
    std::string model_;   // what the text must be
    std::string loaded_;  // the text of the last load
    int lastPos_ = 0;     // where the last edit ended, for typing runs
};

}  // namespace

TEST(EditStreamDifferential, RandomEditsMatchAPlainString) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // Printed before the run because SCOPED_TRACE shows the seed only with a reported failure,
        // not after a crash.
        std::printf("EditStreamDifferential seed %u\n", seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Even seeds check after every step; odd ones now and then, so that groups live on
        // across several edits.
        TDifferential run(seed, seed % 2 == 0);
        run.Run(1500);
        if (HasFatalFailure()) return;
    }
}
