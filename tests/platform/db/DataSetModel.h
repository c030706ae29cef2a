#pragma once
// A randomized model test for any data set with an integer "ID" and a string "Name" column in
// two key orders (by ID; by Name then ID): key edits, deletes, inserts, order switches,
// lookups that move the cursor behind the framework's back, bookmark returns and cancels. After
// every step the current row's ID, Bof/Eof and RecNo must match a plain model of the rows.
//
// The engine's table reuses it through its own adapter. Set DRAVONA_MODEL_SEED to replay one
// seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"

namespace dbtest {

struct TModelAdapter {
    platform::TDataSet* DataSet = nullptr;
    // 0: by ID, 1: by Name then ID. Must keep the current row.
    std::function<void(int order)> SetOrder;
    // The ID the data set assigns to the next posted insert.
    std::function<int()> NextId;
    // How the name order compares two names (default: bytes).
    std::function<bool(const std::string&, const std::string&)> NameLess;
};

// Seeds to run: DRAVONA_MODEL_SEED when set, else the given ones.
inline std::vector<std::uint32_t> ModelSeeds(std::vector<std::uint32_t> defaults) {
    if (const char* s = std::getenv("DRAVONA_MODEL_SEED")) return {static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10))};
    return defaults;
}

class TDataSetModel {
public:
    TDataSetModel(TModelAdapter adapter, std::uint32_t seed) : a_(std::move(adapter)), rng_(seed) {
        if (!a_.NameLess) a_.NameLess = [](const std::string& x, const std::string& y) { return x < y; };
    }

    // The rows the data set holds when the run starts (it must be open, by ID, on the first row).
    void Load(const std::map<int, std::string>& rows) {
        rows_ = rows;
        Recompute();
        current_ = order_list_.empty() ? std::nullopt : std::optional<int>(order_list_.front());
        bof_ = true;
        eof_ = order_list_.empty();
    }

    void Run(int steps) {
        for (int step = 0; step < steps; ++step) {
            const int op = Pick(0, 14);
            SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(op));
            Apply(op);
            Check();
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
        }
    }

private:
    struct TSaved {
        platform::TBookmark Bookmark;
        int Id;
        int Order;
        std::string Name;
    };

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::string RandomName() {
        std::string s;
        const int n = Pick(1, 3);
        for (int i = 0; i < n; ++i) s += static_cast<char>('A' + Pick(0, 3));
        return s;
    }
    platform::TField* Id() { return a_.DataSet->FieldByName("ID"); }
    platform::TField* Name() { return a_.DataSet->FieldByName("Name"); }

    void Recompute() {
        order_list_.clear();
        for (const auto& [id, name] : rows_) order_list_.push_back(id);
        if (order_ == 1)
            std::stable_sort(order_list_.begin(), order_list_.end(), [this](int x, int y) {
                const std::string& nx = rows_.at(x);
                const std::string& ny = rows_.at(y);
                if (a_.NameLess(nx, ny)) return true;
                if (a_.NameLess(ny, nx)) return false;
                return x < y;
            });
    }
    long Pos(int id) const {
        return std::find(order_list_.begin(), order_list_.end(), id) - order_list_.begin();
    }
    void AfterResync() {
        bof_ = eof_ = order_list_.empty();
    }
    int RandomExistingId() {
        auto it = rows_.begin();
        std::advance(it, Pick(0, static_cast<int>(rows_.size()) - 1));
        return it->first;
    }

    void Apply(int op) {
        platform::TDataSet& ds = *a_.DataSet;
        const bool empty = order_list_.empty();
        switch (op) {
        case 0:
        case 1:
        case 4: {
            const int k = op == 0 ? 1 : op == 1 ? -1 : Pick(-7, 7);
            ds.MoveBy(k);
            if (k == 0 || (k > 0 && eof_) || (k < 0 && bof_)) break;
            bof_ = eof_ = false;
            if (empty) {
                bof_ = eof_ = true;
                break;
            }
            const long p = Pos(*current_);
            long q = p + k;
            if (q >= static_cast<long>(order_list_.size())) {
                q = static_cast<long>(order_list_.size()) - 1;
                eof_ = true;
            } else if (q < 0) {
                q = 0;
                bof_ = true;
            }
            current_ = order_list_[static_cast<std::size_t>(q)];
            break;
        }
        case 2:
            ds.First();
            current_ = empty ? std::nullopt : std::optional<int>(order_list_.front());
            bof_ = true;
            eof_ = empty;
            break;
        case 3:
            ds.Last();
            current_ = empty ? std::nullopt : std::optional<int>(order_list_.back());
            eof_ = true;
            bof_ = empty;
            break;
        case 5:
        case 6: {  // edit the name (a key in the name order), post or cancel
            if (empty) break;
            const std::string name = RandomName();
            ds.Edit();
            Name()->SetAsString(name);
            if (op == 5) {
                ds.Post();
                rows_[*current_] = name;
                Recompute();
            } else {
                ds.Cancel();
            }
            AfterResync();
            break;
        }
        case 7:
        case 8: {  // insert or append, post or cancel
            const int id = a_.NextId();
            const std::string name = RandomName();
            const bool append = Pick(0, 1) == 1;
            if (append) ds.Append();
            else ds.Insert();
            Name()->SetAsString(name);
            if (op == 7) {
                ds.Post();
                rows_[id] = name;
                current_ = id;
                Recompute();
            } else {
                ds.Cancel();
                // A cancelled insert returns to the row it stood before; a cancelled append to
                // the last row, where the append had moved.
                if (append && !empty) current_ = order_list_.back();
            }
            AfterResync();
            break;
        }
        case 9: {
            if (empty) break;
            ds.Delete();
            const long p = Pos(*current_);
            rows_.erase(*current_);
            const std::vector<int> before = order_list_;
            Recompute();
            if (order_list_.empty()) current_.reset();
            else if (p + 1 < static_cast<long>(before.size())) current_ = before[static_cast<std::size_t>(p + 1)];
            else current_ = before[static_cast<std::size_t>(p - 1)];
            AfterResync();
            break;
        }
        case 10:
            order_ = 1 - order_;
            a_.SetOrder(order_);
            Recompute();
            AfterResync();
            break;
        case 11: {  // Locate by name
            const std::string name = !empty && Pick(0, 2) > 0 ? rows_.at(RandomExistingId()) : RandomName();
            const bool found = ds.Locate("Name", platform::Variant(name), 0);
            std::optional<int> first;
            for (int id : order_list_)
                if (rows_.at(id) == name) {
                    first = id;
                    break;
                }
            ASSERT_EQ(found, first.has_value()) << name;
            if (found) {
                current_ = first;
                AfterResync();
            }
            break;
        }
        case 12: {  // Lookup: the cursor moves, the current row does not
            if (empty) break;
            const int id = RandomExistingId();
            const platform::Variant v = ds.Lookup("ID", platform::Variant(id), "Name");
            ASSERT_EQ(platform::VarToStr(v), rows_.at(id));
            break;
        }
        case 13:
            if (!empty) saved_.push_back({ds.GetBookmark(), *current_, order_, rows_.at(*current_)});
            break;
        case 14: {
            std::vector<TSaved> valid;
            for (const TSaved& s : saved_)
                if (s.Order == order_ && rows_.count(s.Id) > 0 && (order_ == 0 || rows_.at(s.Id) == s.Name))
                    valid.push_back(s);
            saved_ = valid;
            if (valid.empty()) break;
            const TSaved& s = valid[static_cast<std::size_t>(Pick(0, static_cast<int>(valid.size()) - 1))];
            ds.GotoBookmark(s.Bookmark);
            current_ = s.Id;
            AfterResync();
            break;
        }
        }
    }

    void Check() {
        platform::TDataSet& ds = *a_.DataSet;
        ASSERT_EQ(ds.IsEmpty(), order_list_.empty());
        EXPECT_EQ(ds.Bof(), bof_);
        EXPECT_EQ(ds.Eof(), eof_);
        if (order_list_.empty()) return;
        ASSERT_TRUE(current_.has_value());
        ASSERT_EQ(Id()->AsInteger(), *current_);
        EXPECT_EQ(Name()->AsString(), rows_.at(*current_));
        EXPECT_EQ(ds.RecNo(), Pos(*current_) + 1);
        EXPECT_EQ(ds.RecordCount(), static_cast<int>(order_list_.size()));
    }

    TModelAdapter a_;
    std::mt19937 rng_;
    std::map<int, std::string> rows_;
    std::vector<int> order_list_;
    int order_ = 0;
    std::optional<int> current_;
    bool bof_ = true;
    bool eof_ = true;
    std::vector<TSaved> saved_;
};

}  // namespace dbtest
