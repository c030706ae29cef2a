#pragma once
// TPhraseChecking: checks batches of entry texts for a phrase or near (a TPhraseScan) on a thread
// of its own, while the search's thread finds the records of the next batch. The search's thread
// fills a batch with where each text lies: the pieces of the blob file's mapping that hold it,
// or, where it cannot be had so, the text itself, read. The checking thread puts each text
// together from its pieces into the batch and checks it: the bytes of the texts go through its
// processor alone (the search's thread only reads the blocks' headers), and the table is read on
// the search's thread alone.
//
// A few batches take turns: the search's thread fills one (Filling) and hands it over (Check),
// while the checking thread checks those handed over before, in their order; the search's thread
// takes them back checked (Take), in the same order. The threads share only the batches handed
// over and the counters that hand them back and forth. A text's verdict is what PhraseScannable
// and TPhraseScan::Holds give for it; a check that raised raises again from Take. The destructor
// ends the thread, which leaves a batch it is checking after the text it is at.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/BlobFile.h"

namespace search {

class TPhraseScan;

class TPhraseChecking {
public:
    // A text's verdict.
    enum TVerdict : char { vMisses = 0, vHolds = 1, vUnscannable = 2 };

    struct TBatch {
        // Per text: its bytes (filled by the checking thread from its pieces unless Read), where
        // its pieces end in Pieces, whether the search's thread read it whole into Texts, and its
        // verdict once checked; and the candidate it is (the search's own).
        std::vector<std::string> Texts;
        std::vector<std::size_t> PieceEnds;
        std::vector<char> Read;
        std::vector<char> Verdicts;
        std::vector<std::int32_t> Bits;
        std::vector<engine::TBlobPiece> Pieces;
        std::size_t Count = 0;
        std::exception_ptr Error;  // what its check raised

        bool Full() const noexcept { return Count == Texts.size(); }
    };
    // The batches that take turns.
    static constexpr std::uint32_t kBatches = 4;

    // scan: the check, which must outlive this; capacity: the most texts a batch holds. Starts the
    // checking thread (std::system_error when there is none to be had).
    TPhraseChecking(const TPhraseScan& scan, std::size_t capacity);
    ~TPhraseChecking();
    TPhraseChecking(const TPhraseChecking&) = delete;
    TPhraseChecking& operator=(const TPhraseChecking&) = delete;

    // Whether a checking thread may pay: the process may run on more than one processor.
    static bool Worthwhile();

    // The batch the search's thread fills next, emptied (its texts keep their room): text Count
    // is added by setting its Bits, Read, and either Texts (Read) or its pieces appended to
    // Pieces, then its PieceEnds, and counting it. REQUIRES fewer than kBatches batches out.
    TBatch& Filling() noexcept;
    // Hands the batch filled over. REQUIRES it filled (Filling) since the last Check; its pieces
    // valid until it is taken back or this goes.
    void Check() noexcept;
    // The batches handed over and not yet taken back.
    std::uint32_t Out() const noexcept { return handed_ - taken_; }
    // While it waits for batches, the checking thread touches the length bytes at bytes (the
    // blob file's mapping) a page at a time a little ahead of the place the search's thread
    // reached last (Reached), so that the system maps those pages before that thread reads
    // them. REQUIRES the bytes valid while this lives; called before the first Check.
    void TouchAhead(const std::uint8_t* bytes, std::size_t length) noexcept;
    void Reached(const std::uint8_t* at) noexcept {
        if (at >= touchBytes_ && at < touchBytes_ + touchLength_)
            reached_.store(static_cast<std::size_t>(at - touchBytes_), std::memory_order_relaxed);
    }
    // Waits until the oldest batch out is checked and gives it back, its Verdicts set; it stays
    // the search's until the next Filling. Raises what its check raised. REQUIRES a batch out.
    TBatch& Take();

private:
    void Run();
    // Touches the next pages ahead of the search's thread; false when none is left to touch.
    bool Touch() noexcept;
    // Puts text index of batch together where needed and checks it.
    TVerdict CheckText(TBatch& batch, std::size_t index) const;

    // How far ahead of the search's thread the pages are touched, and how much between looks
    // for a batch.
    static constexpr std::size_t kTouchAhead = 8u << 20, kTouchStep = 256u << 10;
    // The room each text of a batch is given at first (most entry texts need less).
    static constexpr std::size_t kTextRoom = 4096;

    const TPhraseScan& scan_;
    TBatch batches_[kBatches];
    std::uint32_t handed_ = 0;               // the search's: batches handed over
    std::uint32_t taken_ = 0;                // and taken back
    std::atomic<std::uint32_t> out_{0};      // raised by Check: batches handed over
    std::atomic<std::uint32_t> checked_{0};  // raised by the checking thread: batches checked
    std::atomic<bool> stop_{false};          // the checking thread ends
    const std::uint8_t* touchBytes_ = nullptr;
    std::size_t touchLength_ = 0;
    std::atomic<std::size_t> reached_{0};    // the place of the search's thread in them
    std::size_t touched_ = 0;                // the checking thread's: touched up to here
    std::thread thread_;
};

}  // namespace search
