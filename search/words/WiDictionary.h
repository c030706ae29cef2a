#pragma once
// TwiDictionary with its family: the node type and the hashing choice, kept together because
// nodes exist only inside the table.
//
// TwiDictionary: a hash table of named nodes, each holding one pointer-sized data value; the
// word index's word lists and word cache are built on it.
//
// Names compare case-sensitively byte for byte (callers store them already folded to upper
// case). The hash of a name XORs each byte rotated left by (position mod 32) bits (HashOf); the
// bucket is that value modulo the hash size. A table created with the spread hashing takes the
// bucket from SpreadHashOf instead (its value times the hash size, divided by 2^32): HashOf gives short words of letters few distinct values (some
// 12,900 for 25,400 words), so a large table's chains run long; the buckets, and so Iterate's
// order, then differ, and such a table is for owners that depend on neither (the full build's
// word cache, which sorts its words before writing them). Chains keep their most recently found
// node first: a successful Find moves its node to the head of the chain.
//
// The current node is the node the last Find found (none after a failed Find, which instead
// remembers the name's bucket for InsertFound). It stays valid across a rehash and until the
// node is deleted or the dictionary cleared.
//
// With a growth increment above 0 the table grows to min(hash size + increment, 536870911)
// buckets once the node count reaches the hash size.
//
// Nodes live in chunks the table allocates (a build's cache holds tens of thousands, and one
// allocation and release each cost more than the lookups); a deleted node's place is used again,
// and Clear gives every chunk back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// A node's data: a block pointer (the word cache) or a 32-bit value (the search's word list).
using TNodeData = std::uintptr_t;

// A look-up reads a node's hash, link and data first, then its name (up to 15 bytes kept within
// the node): they stand in that order, close together.
class TwiDictNode {
public:
    TwiDictNode(std::string name, TNodeData data) : data_(data), name_(std::move(name)) {}

    const std::string& Name() const noexcept { return name_; }
    TNodeData Data() const noexcept { return data_; }
    void SetData(TNodeData data) noexcept { data_ = data; }
    // A value of the owner's, kept beside the data where a look-up reads it anyway (0 when new).
    std::int32_t Tag() const noexcept { return tag_; }
    void SetTag(std::int32_t tag) noexcept { tag_ = tag; }

private:
    friend class TwiDictionary;
    std::uint32_t hash_ = 0;       // its table's hash of name_, kept for rehashing and quick mismatches
    std::int32_t tag_ = 0;
    TwiDictNode* next_ = nullptr;  // next node of the bucket chain
    TNodeData data_;
    std::string name_;
};

// How a table turns a name into its bucket (see above).
enum class THashing : std::uint8_t { Rotated, Spread };

class TwiDictionary {
public:
    static constexpr std::int32_t kMaxHashSize = 536870911;

    // hashSize below 1 is taken as 1.
    explicit TwiDictionary(std::int32_t hashSize, std::int32_t growthIncrement = 0,
                           THashing hashing = THashing::Rotated);
    TwiDictionary(const TwiDictionary&) = delete;
    TwiDictionary& operator=(const TwiDictionary&) = delete;
    virtual ~TwiDictionary();

    std::int32_t HashSize() const noexcept { return static_cast<std::int32_t>(buckets_.size()); }
    std::int32_t GrowthIncrement() const noexcept { return growthIncrement_; }
    // Negative values are ignored.
    void SetGrowthIncrement(std::int32_t increment) noexcept;
    std::int32_t Count() const noexcept { return count_; }

    // The hash value of a name (before the modulo).
    static std::uint32_t HashOf(std::string_view name) noexcept;
    // The spread hashing's value: every byte of the name moves every bit of it.
    static std::uint32_t SpreadHashOf(std::string_view name) noexcept;

    // Looks the name up. Found: the node becomes current and moves to the head of its chain; data
    // receives its value. Not found: no current node; the name's bucket is remembered.
    bool Find(std::string_view name, TNodeData& data);
    // The same, with the name's hash (NameHash(name)) worked out by the caller.
    bool Find(std::string_view name, std::uint32_t hash, TNodeData& data);
    THashing Hashing() const noexcept { return hashing_; }
    // The table's hash of a name (HashOf or SpreadHashOf, as the table was made).
    std::uint32_t NameHash(std::string_view name) const noexcept {
        return hashing_ == THashing::Spread ? SpreadHashOf(name) : HashOf(name);
    }
    // Hints for a caller that knows the names it looks up next, by their NameHash: the chain head
    // of the name's bucket (PrefetchBucket), the head node itself (PrefetchHead, best once the
    // bucket's hint had time to arrive), and, where the head node is the name's (by its hash),
    // the first bytes its data points to (PrefetchHeadData). Nothing changes; the look-ups find
    // the same whether or not the hints were given.
    void PrefetchBucket(std::uint32_t hash) const noexcept { __builtin_prefetch(&buckets_[BucketOf(hash)]); }
    void PrefetchHead(std::uint32_t hash) const noexcept {
        if (const TwiDictNode* head = buckets_[BucketOf(hash)]) __builtin_prefetch(head);
    }
    void PrefetchHeadData(std::uint32_t hash) const noexcept {
        const TwiDictNode* head = buckets_[BucketOf(hash)];
        if (head != nullptr && head->hash_ == hash && head->data_ != 0)
            __builtin_prefetch(reinterpret_cast<const void*>(head->data_));
    }
    // Adds a node at the head of the bucket remembered by the last failed Find and makes it
    // current, with the name's hash that Find worked out. Requires: the last Find was for this name and failed. A current node (the last
    // Find succeeded) raises EStContainerError 54 and adds nothing.
    TwiDictNode& InsertFound(std::string_view name, TNodeData data);
    // Grows first when needed, then Add.
    void AddGrowing(std::string_view name, TNodeData data);
    // Stores data in the current node; without one, Update by name.
    void SetCurrentData(std::string_view name, TNodeData data);

    // Looks up without moving anything or changing the current node.
    bool Exists(std::string_view name, TNodeData& data) const;
    // Adds a node at the head of its chain; an existing name raises EStContainerError 54.
    void Add(std::string_view name, TNodeData data);
    // Removes the node of that name; false when there is none.
    bool Delete(std::string_view name);
    // Changes the data of the node of that name; false when there is none.
    bool Update(std::string_view name, TNodeData data);
    // Removes every node (the owner releases what their data points to first).
    virtual void Clear();

    // Calls action for every node, bucket by bucket from bucket 0 and each chain from its head,
    // until it returns false; returns the node it stopped at, or null. The next node is taken
    // before the action runs, so the action may delete the node it is given (and only that one).
    using TIterateAction = std::function<bool(TwiDictionary&, TwiDictNode&)>;
    TwiDictNode* Iterate(const TIterateAction& action);
    // Calls visit(node) for every node, in Iterate's order, for a pass that reads them all and
    // changes none: the chain heads some buckets ahead are asked for while the nodes before them
    // are visited (the nodes lie all over memory, and a pass met each one as a wait).
    template <class TVisit>
    void VisitNodes(TVisit&& visit) {
        constexpr std::size_t kAhead = 16;
        const std::size_t size = buckets_.size();
        for (std::size_t b = 0; b < size; ++b) {
            if (b + kAhead < size)
                if (const TwiDictNode* ahead = buckets_[b + kAhead]) __builtin_prefetch(ahead);
            for (TwiDictNode* node = buckets_[b]; node != nullptr; node = node->next_) {
                if (node->next_ != nullptr) __builtin_prefetch(node->next_);
                visit(*node);
            }
        }
    }

    TwiDictNode* CurrentNode() const noexcept { return current_; }
    // Makes node (a node of this dictionary) current.
    void SetCurrentNode(TwiDictNode* node);

private:
    std::uint32_t BucketOf(std::uint32_t hash) const noexcept { return BucketIn(hash, buckets_.size()); }
    // The bucket of a hash among size buckets: the spread hashing's values are even in their high
    // bits, and take theirs from them by a multiplication instead of a division.
    std::uint32_t BucketIn(std::uint32_t hash, std::size_t size) const noexcept {
        if (hashing_ == THashing::Spread) return static_cast<std::uint32_t>((std::uint64_t{hash} * size) >> 32);
        return hash % static_cast<std::uint32_t>(size);
    }
    // The node of that name (whose hash is given) in its bucket, and its predecessor (null at
    // the chain head).
    TwiDictNode* Search(std::uint32_t bucket, std::uint32_t hash, std::string_view name, TwiDictNode** predecessor) const;
    TwiDictNode* NewNode(std::string_view name, std::uint32_t hash, TNodeData data);
    void FreeNode(TwiDictNode* node) noexcept;
    void Unlink(std::uint32_t bucket, TwiDictNode* node);
    void Rehash(std::int32_t newSize);
    void GrowIfFull(std::int32_t countToHold);

    std::vector<TwiDictNode*> buckets_;    // chain heads
    std::int32_t count_ = 0;
    std::int32_t growthIncrement_ = 0;     // 0: never grow
    THashing hashing_;
    TwiDictNode* current_ = nullptr;       // node found by the last Find
    std::uint32_t currentBucket_ = 0;      // its bucket
    std::int64_t rememberedBucket_ = -1;   // bucket of the last failed Find; -1 when none
    std::uint32_t rememberedHash_ = 0;     // and the hash of its name
    // Node storage: the chunks, the places not yet used in the last one, and the places of
    // deleted nodes (each holding the next one's address).
    std::vector<void*> chunks_;
    TwiDictNode* fresh_ = nullptr;
    std::size_t freshLeft_ = 0;
    std::size_t chunkedNodes_ = 0;         // places in all chunks
    void* freePlaces_ = nullptr;
};

}  // namespace search
