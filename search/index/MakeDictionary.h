#pragma once
// TMakeDictionary: the full build of a word index. It recreates the words table, reads every
// record of the indexed data set (in ordinal order), collects each word's bit list in the word
// cache within the memory limit, writes one record per word and finally the Properties record.
//
// Status sequence a progress handler sees: {reading, start} once; {reading} after every record
// ({reading, memory, start} / {reading, memory, end} around a memory reduction); {reading, end};
// then, unless cancelled, {writing, start}, {writing} after every word, {writing, end}. A handler
// cancels by adding stAbort; after Execute only stAbort can remain set.
//
// Memory: a word's list starts plain; a memory reduction packs the plain lists not changed
// lately into the growing form (CacheBits.h), in which a list goes on growing by a few bytes a bit
// without ever being unpacked again. A reduction visits only the plain lists made since the last
// one, never the whole cache. The words are written in the order of their key.
//
// Guarantees of Execute:
// - a missing words table (30475), an inactive data set (30483) or no field names (30503) raise
//   before anything changes;
// - whatever happens, the data set returns to its position, index, display controls and
//   data-change handler, and the words table is left open shared on its first record;
// - the Properties record is written only by a build that ran to its end: a cancelled or failed
//   build leaves a words table without it (HasProperties answers false), and an error is raised
//   only after everything above was restored.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "search/index/AbstractDictionary.h"
#include "search/index/WordGathering.h"

namespace search {

class TMakeDictionary : public TAbstractDictionary {
public:
    explicit TMakeDictionary(platform::TComponent* owner);

    bool AltMemMgr() const noexcept { return altMemMgr_; }
    void SetAltMemMgr(bool value) noexcept { altMemMgr_ = value; }
    std::int32_t MemoFileBlockSize() const noexcept { return memoFileBlockSize_; }
    // Values below 1 are ignored; others rounded up to a multiple of 64.
    void SetMemoFileBlockSize(std::int32_t value);
    // 5 to 40.
    void SetWordFieldSize(std::int32_t value);
    // Values below 1000000 are ignored.
    void SetMemoryLimit(std::int32_t value) override;

    TDictNotifyEvent OnReading;
    TDictNotifyEvent OnWriting;

    void Execute() override;
    void AddWord(const std::string& word, std::int32_t ordinal) override;
    void AddWordOf(std::string_view word, std::int32_t ordinal) override;
    void AddWordsOf(const std::string_view* words, std::size_t count, std::int32_t ordinal) override;
    // Folds the whole html at once (under the default folding), for its words that follow: a
    // word of the html, as the parser hands it over, is then looked up by the html's folded
    // bytes. Takes no word itself (false), except for the text ReadRecordsDirect is processing
    // when a gathering thread has its words ready: those are added, and the answer is true.
    bool TakeText(std::string_view html, std::int32_t ordinal) override;
    void AssignFrom(TAbstractDictionary& source) override;
    void BeforeMemoryReduction() override;
    void AfterMemoryReduction() override;

    // Writes the working list as a new record of word.
    virtual void InsertWord(const std::string& word) { WriteWord(word, true); }

protected:
    virtual void CreateLikenessIndex();
    virtual void DoReading();
    virtual void DoWriting();
    virtual void ReadRecords();
    virtual void WriteWords();
    void CreateWordIndex();
    void CreateWordsTable();
    // Tells the update and search dictionaries of the same owner that the Properties changed.
    void NotifySiblings();
    void PackOldEntries() override;

private:
    // AddWordOf for a word already cut and folded (key), of the cache's hash.
    void AddPreparedWord(std::string_view key, std::uint32_t hash, std::int32_t ordinal);
    // AddWordsOf for the words the gathering thread gathered of a text; next: those of the text
    // after it when they are gathered (null when not), whose memory is asked for ahead.
    void AddGathered(const TWordGathering::TText& text, const TWordGathering::TText* next, std::int32_t ordinal);
    // ReadRecords' walk over the records of ordinals first to last (DirectReadingSpan), their
    // texts read straight from the table a batch at a time.
    void ReadRecordsDirect(std::int32_t first, std::int32_t last);
    // WriteWords' record of one word: its list packed when the file is compressed, through
    // appender when there is one (else the data set). Returns the bytes of the packed list (0
    // when the list is not packed).
    std::int64_t WriteNodeWord(TwiDictNode& node, TWordsAppender* appender, bool defaultLikeness,
                               std::vector<std::uint8_t>& scratch);
    // WriteWords' end after a failure: the open batch rolled back and its inserts not counted
    // (group: the words a transaction holds, 0 when none of ours is open; committed: the inserts
    // counted before it), the cache emptied, and the end of the phase told.
    void AbandonWriting(std::int32_t group, std::int32_t committed);

    bool altMemMgr_ = true;
    std::int32_t memoFileBlockSize_ = 64;
    // The html TakeText was offered last and its bytes folded, followed by 8 zero bytes (a word
    // of it is read eight bytes at a time); empty when the html was not folded (another folding,
    // the cache not yet made, a 0 byte in the html).
    std::string_view foldedOf_;
    std::vector<char> folded_;
    // While ReadRecordsDirect reads: the thread gathering the words of a batch's texts ahead (null
    // when none pays or may be used), the text handed to OnProcessText (null outside the call)
    // and its place in the batch, and whether a text was offered to TakeText (only then do the
    // texts go through the HTML field parser, whose words the thread gathers).
    std::unique_ptr<TWordGathering> gathering_;
    const std::string* gatheringText_ = nullptr;
    std::size_t gatheringIndex_ = 0;
    bool textsOffered_ = false;
    const TWordGathering::TText* gatheredAhead_ = nullptr;  // the next of AddGathered's last call
};

}  // namespace search
