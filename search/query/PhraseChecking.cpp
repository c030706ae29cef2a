/*
 * Moves batches of texts around a ring of slots between the search's thread, which fills them and
 * takes them back, and one checking thread, which works through them in order. handed_ and taken_
 * belong to the search's thread; out_ and checked_ carry the progress across, and their release
 * stores, paired with acquire loads, publish a batch's contents along with the count. A slot
 * therefore has one writer at a time, as long as the calls go Filling, Check, Take.
 */
#include "search/query/PhraseChecking.h"

#include <algorithm>

#include "search/index/HelperThread.h"
#include "search/query/PhraseScan.h"

namespace search {

TPhraseChecking::TPhraseChecking(const TPhraseScan& scan, std::size_t capacity) : scan_(scan) {
    for (TBatch& batch : batches_) {
        batch.Texts.resize(capacity);
        // The texts' usual room taken here, in the heap of the search's thread: room the checking
        // thread takes comes from a heap of its own, in new memory.
        for (std::string& text : batch.Texts) text.reserve(kTextRoom);
        batch.PieceEnds.resize(capacity);
        batch.Read.resize(capacity);
        batch.Verdicts.resize(capacity);
        batch.Bits.resize(capacity);
        batch.Pieces.reserve(capacity * (kTextRoom / 256));
    }
    thread_ = std::thread([this] { Run(); });
}

TPhraseChecking::~TPhraseChecking() {
    stop_.store(true, std::memory_order_relaxed);
    // Raised with no batch behind it: the checking thread waits for out_ to change, so setting
    // stop_ alone could leave the join waiting.
    out_.fetch_add(1, std::memory_order_release);
    out_.notify_one();
    thread_.join();
}

bool TPhraseChecking::Worthwhile() { return SeveralProcessors(); }

TPhraseChecking::TBatch& TPhraseChecking::Filling() noexcept {
    TBatch& batch = batches_[handed_ % kBatches];
    batch.Count = 0;
    batch.Pieces.clear();
    // Without this a slot reused after a failed check would raise the old exception again from
    // Take.
    batch.Error = nullptr;
    return batch;
}

void TPhraseChecking::Check() noexcept {
    ++handed_;
    out_.store(handed_, std::memory_order_release);
    out_.notify_one();
}

void TPhraseChecking::TouchAhead(const std::uint8_t* bytes, std::size_t length) noexcept {
    touchBytes_ = bytes;
    touchLength_ = bytes != nullptr ? length : 0;
}

bool TPhraseChecking::Touch() noexcept {
    constexpr std::size_t kPage = 4096;
    const std::size_t reached = reached_.load(std::memory_order_relaxed);
    const std::size_t from = std::max(touched_, reached);
    const std::size_t to = std::min({touchLength_, reached + kTouchAhead, from + kTouchStep});
    // Example: with 1 MB reached and 2 MB touched, from is 2 MB and to is 2.25 MB, one step, still
    // under the limit of 9 MB.
    if (from >= to) return false;
    for (std::size_t at = from - from % kPage; at < to; at += kPage)
        (void)*static_cast<const volatile std::uint8_t*>(touchBytes_ + at);
    touched_ = to;
    return true;
}

TPhraseChecking::TBatch& TPhraseChecking::Take() {
    for (std::uint32_t checked = checked_.load(std::memory_order_acquire); checked == taken_;
         checked = checked_.load(std::memory_order_acquire))
        AwaitChange(checked_, checked);
    // taken_ moves on before the rethrow, so a failed batch counts as taken and the next Take
    // gives the one after it.
    TBatch& batch = batches_[taken_++ % kBatches];
    if (batch.Error) std::rethrow_exception(batch.Error);
    return batch;
}

TPhraseChecking::TVerdict TPhraseChecking::CheckText(TBatch& batch, std::size_t index) const {
    std::string& text = batch.Texts[index];
    if (!batch.Read[index]) {
        // With PieceEnds 2, 2, 5, text 1 has no pieces and becomes empty, and text 2 is put
        // together from pieces 2 to 4.
        const std::size_t first = index == 0 ? 0 : batch.PieceEnds[index - 1];
        const std::size_t end = batch.PieceEnds[index];
        text.clear();
        for (std::size_t p = first; p < end; ++p)
            text.append(reinterpret_cast<const char*>(batch.Pieces[p].Data), batch.Pieces[p].Size);
        // The next text's first bytes are asked of the memory while this one is checked.
        if (end < batch.Pieces.size()) __builtin_prefetch(batch.Pieces[end].Data);
    }
    if (!PhraseScannable(text)) return vUnscannable;
    return scan_.Holds(text) ? vHolds : vMisses;
}

void TPhraseChecking::Run() {
    std::uint32_t checked = 0;
    for (;;) {
        while (out_.load(std::memory_order_acquire) == checked && Touch()) {
        }
        AwaitChange(out_, checked);
        if (stop_.load(std::memory_order_relaxed)) return;
        const std::uint32_t out = out_.load(std::memory_order_acquire);
        for (; checked != out; ++checked) {
            TBatch& batch = batches_[checked % kBatches];
            try {
                for (std::size_t i = 0; i < batch.Count; ++i) {
                    if (stop_.load(std::memory_order_relaxed)) return;
                    batch.Verdicts[i] = CheckText(batch, i);
                }
            } catch (...) {
                // The texts from the failing one on get no new verdict, but the batch still counts
                // as checked below; otherwise Take would wait for it forever.
                batch.Error = std::current_exception();
            }
            checked_.store(checked + 1, std::memory_order_release);
            checked_.notify_one();
        }
    }
}

}  // namespace search
