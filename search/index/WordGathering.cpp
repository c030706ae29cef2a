#include "search/index/WordGathering.h"

#include <algorithm>
#include <cstring>

#include "search/index/HelperThread.h"
#include "search/index/HTMLFieldParser.h"
#include "search/index/WordFolding.h"
#include "search/words/WordsTable.h"

namespace search {

TWordGathering::TWordGathering(const unsigned char* upper, std::size_t limit, std::int32_t wordFieldSize,
                               std::int32_t minWordLen, std::size_t capacity)
    : upper_(upper), limit_(limit), wordFieldSize_(wordFieldSize), minWordLen_(minWordLen), gathered_(capacity),
      thread_([this] { Run(); }) {}

TWordGathering::~TWordGathering() {
    finish_.store(true, std::memory_order_relaxed);
    stop_.store(true, std::memory_order_relaxed);
    batch_.fetch_add(1, std::memory_order_release);
    bell_.fetch_add(1, std::memory_order_release);
    bell_.notify_one();
    thread_.join();
}

bool TWordGathering::Worthwhile() {
    return SeveralProcessors();
}

void TWordGathering::Start(const std::string* texts, std::size_t count, std::size_t at) {
    texts_ = texts;
    count_ = std::min(count, gathered_.size());
    // Nothing of the batch is gathered until the thread says where it began.
    done_.store(0, std::memory_order_relaxed);
    first_.store(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
    at_.store(static_cast<std::uint32_t>(at), std::memory_order_relaxed);
    finish_.store(false, std::memory_order_relaxed);
    started_ = true;
    batch_.fetch_add(1, std::memory_order_release);
    bell_.fetch_add(1, std::memory_order_release);
    bell_.notify_one();
}

const TWordGathering::TText* TWordGathering::Take(std::size_t index) noexcept {
    if (!started_ || index >= count_) return nullptr;
    at_.store(static_cast<std::uint32_t>(index), std::memory_order_relaxed);
    // done_ first: once it shows the batch's texts, first_ shows where they begin.
    const std::uint32_t done = done_.load(std::memory_order_acquire);
    if (index >= done || index < first_.load(std::memory_order_relaxed)) return nullptr;
    const TText& text = gathered_[index];
    return text.Complete ? &text : nullptr;
}

const TWordGathering::TText* TWordGathering::Peek(std::size_t index) const noexcept {
    if (!started_ || index >= count_) return nullptr;
    const std::uint32_t done = done_.load(std::memory_order_acquire);
    if (index >= done || index < first_.load(std::memory_order_relaxed)) return nullptr;
    const TText& text = gathered_[index];
    if (!text.Complete) return nullptr;
    // The lines the gathering thread wrote, which the build's processor has yet to fetch.
    const auto lines = [](const void* data, std::size_t size) {
        const auto* at = static_cast<const char*>(data);
        for (std::size_t i = 0; i < std::min<std::size_t>(size, 2048); i += 64) __builtin_prefetch(at + i);
    };
    lines(text.Words.data(), text.Words.size() * sizeof(TWord));
    lines(text.Keys.data(), text.Keys.size());
    return &text;
}

void TWordGathering::Finish() {
    if (!started_) return;
    started_ = false;
    finish_.store(true, std::memory_order_relaxed);
    // A sleeping thread is woken now, to wait awake while the next batch's texts are read.
    bell_.fetch_add(1, std::memory_order_release);
    bell_.notify_one();
    const std::uint32_t batch = batch_.load(std::memory_order_relaxed);
    for (std::uint32_t left = left_.load(std::memory_order_acquire); left != batch; left = left_.load(std::memory_order_acquire))
        AwaitChange(left_, left);
}

void TWordGathering::Run() {
    std::uint32_t seen = 0;
    for (;;) {
        for (std::uint32_t bell = bell_.load(std::memory_order_acquire); batch_.load(std::memory_order_acquire) == seen;
             bell = bell_.load(std::memory_order_acquire))
            AwaitChange(bell_, bell);
        seen = batch_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed)) return;
        // The build gathers the text it is at itself; the thread begins with the next one.
        const std::uint32_t begin = at_.load(std::memory_order_relaxed) + 1;
        first_.store(begin, std::memory_order_relaxed);
        done_.store(begin, std::memory_order_release);
        for (std::size_t i = begin; i < count_ && !finish_.load(std::memory_order_relaxed); ++i) {
            TText& text = gathered_[i];
            text.Complete = Gather(texts_[i], text);
            done_.store(static_cast<std::uint32_t>(i + 1), std::memory_order_release);
        }
        left_.store(seen, std::memory_order_release);
        left_.notify_one();
    }
}

bool TWordGathering::Gather(std::string_view text, TText& into) noexcept {
    try {
        into.Words.clear();
        into.Keys.clear();
        // Room at once for about what the text gives (a key is at most as long as its word; a
        // word and the blank or markup after it take some five bytes or more): grown word by
        // word, each text's lists were allocated and copied over several times.
        into.Keys.reserve(text.size());
        into.Words.reserve(text.size() / 4 + 16);
        // The whole text folded, then 8 zero bytes (a key of it is hashed eight bytes at a time);
        // the keys go one after the other into Keys, where the build reads them in order.
        if (folded_.size() < text.size() + 8) folded_.resize(text.size() + 8);
        const bool folded = wordfolding::FoldText(text.data(), text.size(), upper_, folded_.data());
        std::memset(folded_.data() + text.size(), 0, 8);
        THTMLFieldParser::EachWord(walk_, text, decoded_, [&](std::string_view word) {
            if (static_cast<std::int32_t>(word.size()) < minWordLen_ || word.empty()) return;
            const std::size_t size = std::min(word.size(), limit_);
            const std::size_t offset = into.Keys.size();
            std::uint32_t hash = 0;
            if (folded && word.data() >= text.data() && word.data() + word.size() <= text.data() + text.size()) {
                const char* key = folded_.data() + (word.data() - text.data());
                hash = wordfolding::HashFolded(key, size);
                into.Keys.insert(into.Keys.end(), key, key + size);
            } else {
                // A word holding a 0 byte, also beyond the part kept, is never indexed.
                into.Keys.resize(offset + size);
                bool nul = false;
                hash = wordfolding::FoldAndHash(word.data(), size, upper_, into.Keys.data() + offset, nul);
                if (nul || (word.size() > size && std::memchr(word.data() + size, 0, word.size() - size) != nullptr)) {
                    into.Keys.resize(offset);
                    return;
                }
            }
            const std::string_view key(into.Keys.data() + offset, size);
            if (key[0] == kPropertiesKey[0] && IsPropertiesKey(key, wordFieldSize_)) {
                into.Keys.resize(offset);
                return;
            }
            into.Words.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size), hash});
        });
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace search
