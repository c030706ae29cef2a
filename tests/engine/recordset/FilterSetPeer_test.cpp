// Randomized differential test of a cursor's record sets while another process changes the
// table: this process keeps a range and random expression filters (and sometimes a callback
// filter) active on a random table (some without a primary index, walked in physical order); a real peer process (filter_table_peer) inserts, modifies
// (keys included) and deletes records; this process then only moves its cursor. The cursor must
// notice the other process's changes by itself: its visible set, its record count and the
// records its walk reaches must equal the oracle's evaluation over a model of the table's
// records kept by the test (live records inside the range, with the documented null cases of
// index-answered orderings), and every record it reads must hold the values the peer stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "engine/files/KeyEncoding.h"
#include "engine/recordset/FilterSet.h"
#include "engine/recordset/IndexFileConnector.h"
#include "tests/engine/support/RandomFilterTables.h"
#include "tests/engine/support/PeerProcess.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace engine;
using namespace filtertables;

// The peer program, one per test, reopened for every table.
class Peer : public engine_test::TPeerProcess {
public:
    Peer() : TPeerProcess("filter_table_peer") {}
    ~Peer() {
        Send("quit");
        Wait(10000);
    }
};

// The peer's spelling of a row's values: "<name> <amount> <rank> <word in hex>", "-" for null.
std::string PeerValues(const TRow& row) {
    std::string word = row.Word.empty() ? "-" : "";
    for (unsigned char c : row.Word) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", c);
        word += hex;
    }
    return row.Name + " " + (row.Amount ? std::to_string(*row.Amount) : "-") + " " +
           (row.Rank ? std::to_string(*row.Rank) : "-") + " " + word;
}

// The callback filter of some rounds: records whose Rank is 1 are turned away.
bool RankIsNotOne(void* context, const std::uint8_t* record, std::uint32_t) {
    std::int16_t rank = 0;
    const bool null = static_cast<TDataFile*>(context)->GetField(kStoredFieldDefs, kRank, record, &rank);
    return null || rank != 1;
}

class FilterSetPeerTest : public records_test::RecordTableTest {
protected:
    std::mt19937 random_;
    std::map<std::uint32_t, TRow> live_;  // slot -> values: the model of the table
    int nextId_ = 0;

    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    std::uint32_t PickLive() {
        auto it = live_.begin();
        std::advance(it, Pick(static_cast<int>(live_.size())));
        return it->first;
    }

    // The peer's batch: inserts, modifications (half of them give the record a new key) and
    // deletes; the model follows every answer.
    void PeerChanges(Peer& peer, TRandomFilters& gen) {
        for (int i = 0; i < 8; ++i) {
            const TRow row = gen.Row(nextId_++);
            const std::string answer = peer.Do("insert " + PeerValues(row));
            ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
            live_[static_cast<std::uint32_t>(std::stoul(answer.substr(3)))] = row;
        }
        for (int i = 0; i < 6 && !live_.empty(); ++i) {
            const std::uint32_t slot = PickLive();
            TRow row = gen.Row(nextId_);
            if (Chance(50)) ++nextId_;
            else row.Name = live_[slot].Name;
            ASSERT_EQ(peer.Do("modify " + std::to_string(slot) + " " + PeerValues(row)), "ok");
            live_[slot] = row;
        }
        for (int i = 0; i < 6 && !live_.empty(); ++i) {
            const std::uint32_t slot = PickLive();
            ASSERT_EQ(peer.Do("delete " + std::to_string(slot)), "ok");
            live_.erase(slot);
        }
    }

    void Run(bool german, unsigned seed, int tables) {
        std::printf("record sets after another process's changes (%s): seed %u\n", german ? "German" : "binary",
                    seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        random_.seed(seed);
        Peer peer;
        for (int round = 0; round < tables; ++round) {
            SCOPED_TRACE("table " + std::to_string(round));
            // One table in three has no primary index: index 0 is then physical order.
            const TShape shape{german, Chance(50), Chance(50), !Chance(33)};
            TRandomFilters gen(random_, shape);
            files_.clear();
            live_.clear();
            nextId_ = 0;
            for (const char* extension : {".DAT", ".IDX", ".BLB"}) std::filesystem::remove(Table() + extension);
            Create(Definition(shape));
            TDataFile& file = Open();
            TIndexFile& index = records_test::IndexOf(file);
            TFilterSet& sets = dynamic_cast<TIndexFileConnector&>(*file.IndexFile()).Filters();
            for (int count = 30 + Pick(80); nextId_ < count;) {
                const TRow row = gen.Row(nextId_++);
                auto record = RecordOf(file, row);
                file.InsertRecord(record.data());
                live_[file.CurrentRecord()->RecordNo()] = row;
            }
            for (int i = static_cast<int>(live_.size()) / 5; i > 0; --i) {
                const std::uint32_t slot = PickLive();
                records_test::MakeCurrent(file, slot);
                file.DeleteRecord();
                live_.erase(slot);
            }

            const int indexNo = !shape.Primary && Chance(60) ? 0 : Pick(3);
            file.SetCurrentIndex(indexNo);
            bool range = false;
            std::vector<std::uint8_t> start, end;
            if (indexNo == kByAmount && Chance(60)) {
                // A range over Amount: keys with their record-ID tails open at both ends.
                range = true;
                std::int32_t a = Pick(21) - 10, b = Pick(21) - 10;
                if ((a > b) != shape.AmountDescending) std::swap(a, b);
                const std::uint16_t size = index.KeySize();
                start.assign(size, shape.AmountDescending ? 0xFF : 0x00);
                end.assign(size, shape.AmountDescending ? 0x00 : 0xFF);
                for (auto [key, value] : {std::pair{&start, a}, std::pair{&end, b}}) {
                    (*key)[0] = 1;
                    const auto bytes = EncodeIntegerKey(value);
                    std::copy(bytes.begin(), bytes.end(), key->begin() + 1);
                }
                index.SetRangeStartKey(start.data());
                index.SetRangeEndKey(end.data());
                index.ActivateRange();
            }
            std::vector<TCompiledTree> trees;
            for (int f = 1 + Pick(2); f > 0; --f) {
                TCompiledTree condition = gen.Tree(file);
                trees.push_back(gen.Effective(file, *condition));
                TFilterSource source;
                source.Tree = condition.release();
                source.OwnsTree = true;
                ASSERT_EQ(file.ActivateFilter(file.AddFilter(source)), 0);
            }
            const bool callback = Chance(40);
            if (callback) {
                TFilterSource source;
                source.Routine = &RankIsNotOne;
                source.Context = &file;
                ASSERT_EQ(file.ActivateFilter(file.AddFilter(source)), 0);
            }

            for (int pass = 0; pass < 3; ++pass) {
                SCOPED_TRACE("pass " + std::to_string(pass));
                if (pass > 0) {
                    ASSERT_EQ(peer.Do("open " + Table()), "ok");
                    PeerChanges(peer, gen);
                    if (HasFatalFailure()) return;
                    ASSERT_EQ(peer.Do("close"), "ok");
                }
                // The oracle over the model.
                std::vector<std::uint32_t> expected, reached;
                for (const auto& [slot, row] : live_) {
                    const auto record = RecordOf(file, row);
                    if (range) {
                        std::vector<std::uint8_t> key(kMaxKeyBytes, 0);
                        file.BuildKey(record.data(), key.data(), indexNo);
                        if (index.CompareKeys(key.data(), start.data(), index.KeySize()) < 0 ||
                            index.CompareKeys(key.data(), end.data(), index.KeySize()) > 0)
                            continue;
                    }
                    bool accepted = true;
                    for (const auto& tree : trees)
                        accepted = accepted && FilterAccepts(*tree, record.data(), &file,
                                                     static_cast<std::uint8_t>(file.GetLocaleLanguage()),
                                                     static_cast<std::uint8_t>(file.GetLocaleSort()),
                                                     &FetchFieldValue);
                    if (!accepted) continue;
                    expected.push_back(slot);
                    if (!callback || RankIsNotOne(&file, record.data(), slot)) reached.push_back(slot);
                }
                // The cursor only moves: the change must be noticed on the way.
                std::vector<std::uint32_t> walked;
                std::vector<std::uint8_t> buffer(file.GetRecordSize());
                file.First();
                while (file.GetNextRecord(buffer.data()) == 0) {
                    const std::uint32_t slot = file.CurrentRecord()->RecordNo();
                    walked.push_back(slot);
                    const auto it = live_.find(slot);
                    if (it == live_.end()) {
                        ADD_FAILURE() << "the walk reached slot " << slot << ", which holds no live record";
                        continue;
                    }
                    const TRow seen = RowOf(file, buffer.data());
                    EXPECT_TRUE(seen == it->second)
                        << "slot " << slot << " reads " << Describe(seen) << ", stored " << Describe(it->second);
                }
                std::sort(walked.begin(), walked.end());
                EXPECT_EQ(walked, reached);
                std::vector<std::uint32_t> visible;
                for (std::uint32_t r = 0; NextSetRecord(sets.VisibleSet(), r, sets.SetSlots());) visible.push_back(r);
                EXPECT_EQ(visible, expected);
                EXPECT_EQ(file.GetRecordCount(), expected.size());
                if (HasFailure()) return;
            }
            files_.clear();
            ExpectSound();
        }
    }
};

TEST_F(FilterSetPeerTest, BinaryTableAfterAnotherProcessChangedIt) { Run(false, 8301u, 12); }

TEST_F(FilterSetPeerTest, GermanTableAfterAnotherProcessChangedIt) { Run(true, 8302u, 12); }

}  // namespace
