/*
 * Walks the pages of an index file and gathers broken invariants as text, going on after a problem
 * where it can. CheckIndex descends one tree from its root, then compares sibling links and key
 * order across leaves; FreeChain follows one chain of free pages. CheckIndexFile runs both for
 * each index in use and adds up which pages they claimed. Both switch the file's current index
 * through TIndexScope, because key size and key order are asked of the file without naming an
 * index.
 */
#include "tests/engine/support/IndexTestSupport.h"

#include <cstring>
#include <exception>
#include <functional>
#include <sstream>

#include "engine/base/EngineError.h"

namespace enginetest {

using namespace engine;

std::string TIndexCheck::Report() const {
    std::ostringstream out;
    for (const auto& p : Problems) out << p << "\n";
    return out.str();
}

namespace {

// Switches the file to an index for the length of a check.
class TIndexScope {
public:
    TIndexScope(TIndexFile& file, int indexNo) : file_(file), saved_(file.CurrentIndex()) {
        if (saved_ != indexNo) file_.SetCurrentIndex(indexNo);
    }
    // Restores the index on early returns and exceptions too. The file must outlive the scope.
    ~TIndexScope() {
        if (file_.CurrentIndex() != saved_) file_.SetCurrentIndex(saved_);
    }

private:
    TIndexFile& file_;
    int saved_;
};

std::string At(std::uint32_t offset) { return "page " + std::to_string(offset) + ": "; }

}  // namespace

TIndexCheck CheckIndex(TIndexFile& file, int indexNo) {
    TIndexCheck check;
    TIndexScope scope(file, indexNo);
    const std::uint32_t root = file.GetRootOffset();
    if (root == 0) return check;
    const std::uint16_t k = file.KeySize();
    // Page offsets by level, left to right, as the depth-first walk reaches them; the link check
    // below relies on this order.
    std::vector<std::vector<std::uint32_t>> levels;
    int leafLevel = -1;
    auto problem = [&](const std::string& text) {
        // Texts past the fiftieth are dropped, but the walk goes on.
        if (check.Problems.size() < 50) check.Problems.push_back(text);
    };

    // Returns the number of keys under the page. firstKey is the parent's entry for it, null for
    // the root. A page that can't be followed counts as 0, so its parent may report a wrong count
    // as well.
    std::function<std::uint64_t(std::uint32_t, int, const std::uint8_t*)> visit =
        [&](std::uint32_t offset, int level, const std::uint8_t* firstKey) -> std::uint64_t {
        if (level >= kMaxTreeDepth) {
            problem(At(offset) + "deeper than " + std::to_string(kMaxTreeDepth) + " levels");
            return 0;
        }
        // Also ends the recursion when a damaged child reference leads back up the tree.
        if (!check.Pages.insert(offset).second) {
            problem(At(offset) + "reached twice");
            return 0;
        }
        TPageRef page;
        try {
            page = file.GetPage(offset);
        } catch (const std::exception& e) {
            problem(At(offset) + "cannot be read: " + e.what());
            return 0;
        }
        if (levels.size() <= static_cast<std::size_t>(level)) levels.resize(static_cast<std::size_t>(level) + 1);
        levels[static_cast<std::size_t>(level)].push_back(offset);
        const bool isRoot = level == 0;
        const std::uint8_t type = page->PageType();
        if (isRoot ? !(type == kPageInnerRoot || type == kPageLeafRoot) : !(type == kPageInner || type == kPageLeaf))
            problem(At(offset) + "type " + std::to_string(type) + " at level " + std::to_string(level));
        if (!isRoot && page->Count() == 0) problem(At(offset) + "empty page below the root");
        if (firstKey && page->Count() > 0 && std::memcmp(page->Key(0), firstKey, k) != 0)
            problem(At(offset) + "first key differs from the parent's entry");
        for (int i = 1; i < page->Count(); ++i)
            if (file.CompareKeys(page->Key(i - 1), page->Key(i), k) > 0)
                problem(At(offset) + "entries " + std::to_string(i - 1) + " and " + std::to_string(i) + " out of order");
        if (page->IsLeaf()) {
            // Compressed entries vary in length, so such a leaf is measured by bytes, a plain one
            // by its entry count.
            if (page->Compressed()) {
                if (page->BytesUsed() > kPageEntryBytes) problem(At(offset) + "bytes used above 4,083");
            } else if (page->Count() > LeafCapacity(k)) {
                problem(At(offset) + "more entries than a leaf holds");
            }
            // The first leaf reached sets the level that the others must share.
            if (leafLevel < 0) leafLevel = level;
            if (leafLevel != level) problem(At(offset) + "leaf on level " + std::to_string(level));
            for (int i = 0; i < page->Count(); ++i) {
                check.Keys.emplace_back(page->Key(i), page->Key(i) + k);
                check.Records.push_back(page->Ref(i));
            }
            return page->Count();
        }
        if (page->Count() > InnerCapacity(k)) problem(At(offset) + "more entries than an inner page holds");
        std::uint64_t total = 0;
        for (int i = 0; i < page->Count(); ++i) {
            const std::vector<std::uint8_t> key(page->Key(i), page->Key(i) + k);
            const std::uint64_t below = visit(page->Ref(i), level + 1, key.data());
            // The keys really found go into the sum, not the stored count: an entry saying 40 over
            // 39 keys is reported, and 39 is added for the parent.
            if (below != page->SubCount(i))
                problem(At(offset) + "entry " + std::to_string(i) + " counts " + std::to_string(page->SubCount(i)) +
                        " keys, " + std::to_string(below) + " lie below");
            total += below;
        }
        return total;
    };
    visit(root, 0, nullptr);
    check.Depth = static_cast<int>(levels.size());

    // For pages A, B and C on a level, A must link to 0 and B, B to A and C, and C to B and 0.
    // Pages that couldn't be read are missing from the list, so their neighbours may be reported
    // too.
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const auto& offsets = levels[l];
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            try {
                TPageRef page = file.GetPage(offsets[i]);
                const std::uint32_t prev = i > 0 ? offsets[i - 1] : 0;
                const std::uint32_t next = i + 1 < offsets.size() ? offsets[i + 1] : 0;
                if (page->PrevPage() != prev) problem(At(offsets[i]) + "previous link " + std::to_string(page->PrevPage()));
                if (page->NextPage() != next) problem(At(offsets[i]) + "next link " + std::to_string(page->NextPage()));
            } catch (const std::exception& e) {
                problem(At(offsets[i]) + "cannot be read: " + e.what());
            }
        }
    }
    // Order within a page was checked above; this adds the step from one leaf's last key to the
    // next leaf's first.
    for (std::size_t i = 1; i < check.Keys.size(); ++i)
        if (file.CompareKeys(check.Keys[i - 1].data(), check.Keys[i].data(), k) > 0)
            problem("keys " + std::to_string(i - 1) + " and " + std::to_string(i) + " out of order across leaves");
    return check;
}

std::vector<std::uint32_t> FreeChain(TIndexFile& file, int indexNo, std::vector<std::string>& problems) {
    TIndexScope scope(file, indexNo);
    std::vector<std::uint32_t> chain;
    std::set<std::uint32_t> seen;
    // No sound chain is longer than the file has pages; seen already stops a circle at its first
    // repeated offset.
    const std::uint32_t limit = file.GetEndOffset() / kIndexPageSize;
    for (std::uint32_t offset = file.GetFreeHead(indexNo); offset != 0;) {
        if (!seen.insert(offset).second || chain.size() > limit) {
            problems.push_back("free chain of index " + std::to_string(indexNo) + " runs in a circle");
            break;
        }
        chain.push_back(offset);
        try {
            TPageRef page = file.GetPage(offset);
            // offset changes after the page was read, so the message in the handler names the page
            // that failed.
            offset = page->NextPage();
        } catch (const std::exception& e) {
            problems.push_back("free chain of index " + std::to_string(indexNo) + ": " + At(offset) + e.what());
            break;
        }
    }
    return chain;
}

std::vector<std::string> CheckIndexFile(TIndexFile& file) {
    std::vector<std::string> problems;
    std::vector<int> used;
    // Index 0 is the primary one and counts as in use once it has a key size; the record ID index
    // is checked in any case.
    if (file.GetDescriptor(0).KeySize > 0) used.push_back(0);
    for (int n = 1; n <= file.GetIndexCount(); ++n) used.push_back(n);
    used.push_back(kRecordIdIndex);
    std::map<std::uint32_t, int> owners;
    for (int n : used) {
        const TIndexCheck check = CheckIndex(file, n);
        for (const auto& p : check.Problems) problems.push_back("index " + std::to_string(n) + ": " + p);
        for (std::uint32_t offset : check.Pages) ++owners[offset];
        for (std::uint32_t offset : FreeChain(file, n, problems)) ++owners[offset];
    }
    for (std::uint32_t offset = kIndexHeaderSize; offset < file.GetEndOffset(); offset += kIndexPageSize) {
        // 0 means a page lost to both trees and chains, 2 or more a page claimed more than once.
        const int count = owners.count(offset) ? owners[offset] : 0;
        if (count != 1)
            problems.push_back(At(offset) + "in " + std::to_string(count) + " trees or free chains");
    }
    return problems;
}

}  // namespace enginetest
