/*
 * Keeps named nodes in singly linked bucket chains and builds the nodes inside larger chunks. A
 * look-up hashes the name, picks a bucket from the hash and walks that chain in Search. Find also
 * reorders the chain and leaves behind either a current node or the missed name's bucket and hash,
 * which InsertFound uses to add without hashing again. NewNode and FreeNode share a list of free
 * places, so nodes never move in memory, and a rehash only relinks them. Calls that add, remove or
 * relink nodes forget the remembered bucket.
 */
#include "search/words/WiDictionary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/base/LargeTableAllocator.h"
#include "search/words/WordIndexErrors.h"

namespace search {

// At least one bucket exists, so the modulo in BucketIn never divides by zero.
TwiDictionary::TwiDictionary(std::int32_t hashSize, std::int32_t growthIncrement, THashing hashing)
    : buckets_(static_cast<std::size_t>(std::clamp(hashSize, 1, kMaxHashSize)), nullptr), hashing_(hashing) {
    SetGrowthIncrement(growthIncrement);
}

TwiDictionary::~TwiDictionary() { TwiDictionary::Clear(); }

void TwiDictionary::SetGrowthIncrement(std::int32_t increment) noexcept {
    if (increment >= 0) growthIncrement_ = increment;
}

// For "AB" the bytes 0x41 and 0x42 give 0x41 xor 0x84 = 0xC5 (197), which is bucket 97 of 100. The
// cast through unsigned char keeps bytes of 128 and above from being sign-extended.
std::uint32_t TwiDictionary::HashOf(std::string_view name) noexcept {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        h ^= std::rotl(static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])),
                       static_cast<int>(i % 32));
    return h;
}

std::uint32_t TwiDictionary::SpreadHashOf(std::string_view name) noexcept {
    // Eight bytes at a time, each step multiplied through; the length goes in first so that
    // names that differ only by trailing zero bytes differ too.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const char* bytes = name.data();
    std::size_t left = name.size();
    std::uint64_t h = (left + 1) * kMultiplier;
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t chunk;
        // Copied rather than read through a cast pointer, as the name's bytes may stand at any
        // alignment.
        std::memcpy(&chunk, bytes, 8);
        h = (h ^ chunk) * kMultiplier;
        h ^= h >> 29;
    }
    // The last 1 to 7 bytes fill the chunk from its low end: an 11-byte name takes one full step,
    // then three bytes in bits 0 to 23.
    if (left > 0) {
        std::uint64_t chunk = 0;
        for (std::size_t i = 0; i < left; ++i) chunk |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
        h = (h ^ chunk) * kMultiplier;
        h ^= h >> 29;
    }
    h *= kMultiplier;
    // A multiplication carries only upwards, so the high half depends on the most input bits;
    // BucketIn in turn favours the high bits of this value.
    return static_cast<std::uint32_t>(h >> 32);
}

TwiDictNode* TwiDictionary::NewNode(std::string_view name, std::uint32_t hash, TNodeData data) {
    // Chunks double from 16 places up to 1,024 (some 57 KB), so a small table takes little.
    constexpr std::size_t kFirstChunk = 16, kLargestChunk = 1024;
    void* place = freePlaces_;
    if (place != nullptr) {
        // A free place holds the next free place's address in its first bytes; it must be read out
        // before the new node overwrites it.
        std::memcpy(&freePlaces_, place, sizeof freePlaces_);
    } else {
        if (freshLeft_ == 0) {
            // Sized by the places allocated so far: 16, 16, 32, 64 and so on up to 1,024, then
            // 1,024 each time.
            const std::size_t places = std::clamp(chunkedNodes_, kFirstChunk, kLargestChunk);
            // Room for the pointer is made first, so that push_back cannot throw and lose the new
            // chunk.
            chunks_.reserve(chunks_.size() + 1);
            fresh_ = static_cast<TwiDictNode*>(::operator new(places * sizeof(TwiDictNode)));
            // The places are taken one after another as words arrive.
            engine::PrefaultForWriting(fresh_, places * sizeof(TwiDictNode));
            chunks_.push_back(fresh_);
            freshLeft_ = places;
            chunkedNodes_ += places;
        }
        place = fresh_++;
        --freshLeft_;
    }
    // Copying a long name may throw. The place then joins the free list, even if it came fresh
    // from a chunk, so it is not lost.
    try {
        auto* node = new (place) TwiDictNode(std::string(name), data);
        node->hash_ = hash;
        return node;
    } catch (...) {
        std::memcpy(place, &freePlaces_, sizeof freePlaces_);
        freePlaces_ = place;
        throw;
    }
}

// The destructor must run before the link is written, because the link overwrites the node's own
// bytes. The place freed last is used again first.
void TwiDictionary::FreeNode(TwiDictNode* node) noexcept {
    node->~TwiDictNode();
    void* place = node;
    std::memcpy(place, &freePlaces_, sizeof freePlaces_);
    freePlaces_ = place;
}

namespace {
// Whether the n bytes at a and b are the same; a few loads for the short names of words.
inline bool SameBytes(const char* a, const char* b, std::size_t n) noexcept {
    // Two loads that may overlap cover the whole name: for 11 bytes they read bytes 0 to 7 and 3
    // to 10.
    if (n >= 8 && n <= 16) {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 4 && n < 8) {
        std::uint32_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + n - 4, 4);
        std::memcpy(&b1, b + n - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}
}  // namespace

// Name bytes are compared only when hash and length agree. The predecessor is written only on a
// hit, and is null when the node heads its chain.
TwiDictNode* TwiDictionary::Search(std::uint32_t bucket, std::uint32_t hash, std::string_view name,
                                   TwiDictNode** predecessor) const {
    TwiDictNode* previous = nullptr;
    for (TwiDictNode* node = buckets_[bucket]; node != nullptr; node = node->next_) {
        if (node->hash_ == hash && node->name_.size() == name.size() && SameBytes(node->name_.data(), name.data(), name.size())) {
            if (predecessor != nullptr) *predecessor = previous;
            return node;
        }
        previous = node;
    }
    return nullptr;
}

bool TwiDictionary::Find(std::string_view name, TNodeData& data) { return Find(name, NameHash(name), data); }

bool TwiDictionary::Find(std::string_view name, std::uint32_t hash, TNodeData& data) {
    const std::uint32_t bucket = BucketOf(hash);
    TwiDictNode* previous = nullptr;
    TwiDictNode* node = Search(bucket, hash, name, &previous);
    if (node == nullptr) {
        current_ = nullptr;
        rememberedBucket_ = bucket;
        rememberedHash_ = hash;
        return false;
    }
    // Finding C in the chain A, B, C leaves C, A, B; without a predecessor the node is already at
    // the head.
    if (previous != nullptr) {
        previous->next_ = node->next_;
        node->next_ = buckets_[bucket];
        buckets_[bucket] = node;
    }
    current_ = node;
    currentBucket_ = bucket;
    rememberedBucket_ = -1;
    data = node->data_;
    return true;
}

// Makes no search for a duplicate and does not compare the name with the remembered hash, so the
// order of calls matters.
TwiDictNode& TwiDictionary::InsertFound(std::string_view name, TNodeData data) {
    if (current_ != nullptr) RaiseContainerError(stscDupNode);
    // The failed Find just before (for this name) worked out its hash and bucket; without one
    // they come from the name itself.
    const bool remembered = rememberedBucket_ >= 0;
    const std::uint32_t hash = remembered ? rememberedHash_ : NameHash(name);
    const std::uint32_t bucket = remembered ? static_cast<std::uint32_t>(rememberedBucket_) : BucketOf(hash);
    auto* node = NewNode(name, hash, data);
    node->next_ = buckets_[bucket];
    buckets_[bucket] = node;
    ++count_;
    current_ = node;
    currentBucket_ = bucket;
    rememberedBucket_ = -1;
    // With 100 buckets and an increment of 50, the hundredth node brings 150 buckets. The returned
    // reference survives, as Rehash leaves nodes in place. At the largest size the new size equals
    // the old and Rehash returns at once.
    if (growthIncrement_ > 0 && count_ >= HashSize())
        Rehash(static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(HashSize()) + growthIncrement_, kMaxHashSize)));
    return *node;
}

// Grows one step later than InsertFound: with 100 buckets, AddGrowing grows before the 101st node.
// The 64-bit sum cannot overflow near the limit.
void TwiDictionary::GrowIfFull(std::int32_t countToHold) {
    if (growthIncrement_ > 0 && countToHold > HashSize())
        Rehash(static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(HashSize()) + growthIncrement_, kMaxHashSize)));
}

void TwiDictionary::AddGrowing(std::string_view name, TNodeData data) {
    GrowIfFull(count_ + 1);
    Add(name, data);
}

// The name is ignored while a node is current; otherwise an unknown name stores nothing.
void TwiDictionary::SetCurrentData(std::string_view name, TNodeData data) {
    if (current_ != nullptr)
        current_->data_ = data;
    else
        Update(name, data);
}

bool TwiDictionary::Exists(std::string_view name, TNodeData& data) const {
    const std::uint32_t hash = NameHash(name);
    TwiDictNode* node = Search(BucketOf(hash), hash, name, nullptr);
    if (node == nullptr) return false;
    data = node->data_;
    return true;
}

void TwiDictionary::Add(std::string_view name, TNodeData data) {
    const std::uint32_t hash = NameHash(name);
    const std::uint32_t bucket = BucketOf(hash);
    // Checked before a node is made, so a duplicate leaves the table unchanged.
    if (Search(bucket, hash, name, nullptr) != nullptr) RaiseContainerError(stscDupNode);
    auto* node = NewNode(name, hash, data);
    node->next_ = buckets_[bucket];
    buckets_[bucket] = node;
    ++count_;
    rememberedBucket_ = -1;
}

// Walks the links themselves, so the chain head needs no special case. The node must be in this
// bucket, as the walk has no test for the chain's end.
void TwiDictionary::Unlink(std::uint32_t bucket, TwiDictNode* node) {
    TwiDictNode** link = &buckets_[bucket];
    while (*link != node) link = &(*link)->next_;
    *link = node->next_;
    // Cleared before the node is freed, or current_ would point to a free place.
    if (current_ == node) current_ = nullptr;
    --count_;
    FreeNode(node);
}

bool TwiDictionary::Delete(std::string_view name) {
    const std::uint32_t hash = NameHash(name);
    const std::uint32_t bucket = BucketOf(hash);
    TwiDictNode* node = Search(bucket, hash, name, nullptr);
    if (node == nullptr) return false;
    Unlink(bucket, node);
    rememberedBucket_ = -1;
    return true;
}

bool TwiDictionary::Update(std::string_view name, TNodeData data) {
    const std::uint32_t hash = NameHash(name);
    TwiDictNode* node = Search(BucketOf(hash), hash, name, nullptr);
    if (node == nullptr) return false;
    node->data_ = data;
    return true;
}

// Keeps the bucket count the table has grown to.
void TwiDictionary::Clear() {
    // The chain heads some buckets ahead are asked for while the nodes at hand go (as in
    // VisitNodes): the nodes lie all over memory.
    constexpr std::size_t kAhead = 16;
    const std::size_t size = buckets_.size();
    for (std::size_t b = 0; b < size; ++b) {
        if (b + kAhead < size)
            if (const TwiDictNode* ahead = buckets_[b + kAhead]) __builtin_prefetch(ahead);
        TwiDictNode*& head = buckets_[b];
        while (head != nullptr) {
            TwiDictNode* next = head->next_;
            if (next != nullptr) __builtin_prefetch(next);
            // Only destroyed here, which releases a long name's memory; the places themselves go
            // with their chunks below.
            head->~TwiDictNode();
            head = next;
        }
    }
    for (void* chunk : chunks_) ::operator delete(chunk);
    chunks_.clear();
    fresh_ = nullptr;
    freshLeft_ = 0;
    chunkedNodes_ = 0;
    // The free places lay in the chunks just released, so the list must be emptied too.
    freePlaces_ = nullptr;
    count_ = 0;
    current_ = nullptr;
    rememberedBucket_ = -1;
}

TwiDictNode* TwiDictionary::Iterate(const TIterateAction& action) {
    for (std::size_t b = 0; b < buckets_.size(); ++b) {
        TwiDictNode* node = buckets_[b];
        while (node != nullptr) {
            TwiDictNode* next = node->next_;
            // If the action deleted the node and returned false, the result tells only that the
            // pass stopped and must not be read through.
            if (!action(*this, *node)) return node;
            node = next;
        }
    }
    return nullptr;
}

void TwiDictionary::SetCurrentNode(TwiDictNode* node) {
    current_ = node;
    if (node != nullptr) currentBucket_ = BucketOf(node->hash_);
    rememberedBucket_ = -1;
}

void TwiDictionary::Rehash(std::int32_t newSize) {
    if (newSize == HashSize()) return;
    // Both tables are allocated before a link changes, so a failed allocation leaves the
    // dictionary as it was.
    std::vector<TwiDictNode*> fresh(static_cast<std::size_t>(newSize), nullptr);
    std::vector<TwiDictNode*> tails(static_cast<std::size_t>(newSize), nullptr);
    // Nodes keep their order within a chain, so recently found words stay in front.
    for (TwiDictNode* head : buckets_) {
        while (head != nullptr) {
            TwiDictNode* next = head->next_;
            const std::uint32_t b = BucketIn(head->hash_, static_cast<std::size_t>(newSize));
            // Cut off because the old follower may go to another bucket: hash 105 under the modulo
            // moves from bucket 5 of 100 to 105 of 150, while hash 5 stays in 5.
            head->next_ = nullptr;
            if (tails[b] == nullptr)
                fresh[b] = head;
            else
                tails[b]->next_ = head;
            tails[b] = head;
            head = next;
        }
    }
    buckets_.swap(fresh);
    if (current_ != nullptr) currentBucket_ = BucketOf(current_->hash_);
    rememberedBucket_ = -1;
}

}  // namespace search
