#pragma once
// TWordGathering: gathers the words of the entry texts an index build reads, on a thread of its
// own, ahead of the build's thread, which adds them to the word cache in their order. Gathering a
// text's words (the HTML word walk, folding, hashing) needs nothing of the cache, so it runs
// beside the look-ups of the texts before it; what reaches the cache, and in which order, is what
// the build's thread made of the same text itself.
//
// A text's words are those of THTMLFieldParser::EachWord, less those the build never indexes
// (shorter than the least word length, holding a 0 byte, or reading as the Properties record's
// key), each cut to the Word field's size, folded by the fixed upper-case table (which must fold
// the bytes below 128 as wordfolding::FoldsTextAtOnce requires) and hashed by the cache's spread
// hashing.
//
// The build hands over a batch of texts (Start), then, text by text, takes a text's words when
// they are ready (Take) and otherwise gathers them itself as before; it never waits for the
// gathering thread, which begins a batch at the text after the one the build is at. Finish ends
// a batch (the thread leaves the texts it has not reached). Nothing is shared between the threads
// but the batch, the place of the texts gathered (which the gathering thread alone moves), the
// build's place and the stop flags; a text the gathering thread could not gather (memory) is left
// to the build's thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "journal/shared/html/HTMLEntities.h"

namespace search {

class TWordGathering {
public:
    // A word of a gathered text: its folded key at Offset in the text's Keys, Size bytes long.
    struct TWord {
        std::uint32_t Offset;
        std::uint32_t Size;
        std::uint32_t Hash;
    };
    // The words of one text, in their order.
    struct TText {
        std::vector<TWord> Words;
        std::vector<char> Keys;
        bool Complete = false;  // false: given up (memory), the words are not all there
    };

    // upper: the fixed upper-case table; limit: the longest key kept (the Word field's size, at
    // least 1); wordFieldSize: the Word field's size; minWordLen: the least length indexed;
    // capacity: the most texts a batch holds. Starts the gathering thread (std::system_error
    // when there is none to be had).
    TWordGathering(const unsigned char* upper, std::size_t limit, std::int32_t wordFieldSize, std::int32_t minWordLen,
                   std::size_t capacity);
    // Stops the gathering thread (between two texts) and waits for it.
    ~TWordGathering();
    TWordGathering(const TWordGathering&) = delete;
    TWordGathering& operator=(const TWordGathering&) = delete;

    // Whether a gathering thread may pay: the process may run on more than one processor.
    static bool Worthwhile();

    // Starts gathering the count texts at texts, the build being at text at of them.
    // REQUIRES: count is at most the capacity; no batch, or the last one finished (Finish); the
    // texts stay unchanged until the next Finish or the destructor.
    void Start(const std::string* texts, std::size_t count, std::size_t at = 0);
    // The words of text index of the batch when they are gathered, else null (not yet, never,
    // or given up). Valid until the next Start. Tells the gathering thread the build is there.
    const TText* Take(std::size_t index) noexcept;
    // The words of text index of the batch when they are gathered, else null, as Take answers
    // but without moving the build's place; their memory is asked for ahead of its use.
    const TText* Peek(std::size_t index) const noexcept;
    // Ends the batch: returns once the gathering thread has left it (at most after the text it is
    // gathering). The batch's texts may then change.
    void Finish();

private:
    void Run();
    // Gathers text into into; false on failure.
    bool Gather(std::string_view text, TText& into) noexcept;

    const unsigned char* upper_;
    std::size_t limit_;  // the longest key kept
    std::int32_t wordFieldSize_;
    std::int32_t minWordLen_;
    // The gathering thread's: the walk, its decoded words, a text folded whole.
    journal::THTMLWordWalk walk_;
    std::string decoded_[2];
    std::vector<char> folded_;
    std::vector<TText> gathered_;  // per text of the batch
    const std::string* texts_ = nullptr;
    std::size_t count_ = 0;
    bool started_ = false;                 // a batch was started and not finished
    std::atomic<std::uint32_t> batch_{0};  // raised by Start: a new batch to gather
    std::atomic<std::uint32_t> bell_{0};   // raised to wake the gathering thread
    std::atomic<std::uint32_t> left_{0};   // the last batch the gathering thread left
    std::atomic<std::uint32_t> first_{0};  // texts first_ to done_ - 1 of the batch are gathered
    std::atomic<std::uint32_t> done_{0};
    std::atomic<std::uint32_t> at_{0};     // the text the build is at
    std::atomic<bool> finish_{false};      // the gathering thread leaves the batch
    std::atomic<bool> stop_{false};        // the gathering thread ends
    std::thread thread_;
};

}  // namespace search
