// Randomized model test: a table with a data link of ten buffered rows goes through random
// inserts, deletes, key-field edits, index switches, moves, bookmark jumps and Locate calls;
// after every step the current record and the link's rows must match a plain model of the
// table's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <tuple>

#include "platform/db/DataLink.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/engine/support/StrataTableTestSupport.h"

namespace {

using namespace datasettest;
namespace FT = engine::FieldType;
using platform::Variant;

// The expected contents of one table record. Each step applies the same change to the real table
// and to these rows, and the check then compares the two, so a step that updates only one side
// fails at once.
struct TModelRow {
    int Id = 0;
    std::string Name;
    int Value = 0;
    int Serial = 0;  // insertion order: the engine's record ID breaks ties in the secondary indexes
};

enum TOrder { byId, byName, byValue };
// Indexed by TOrder: the index step picks kIndexNames[model.Order], so both lists must keep the
// same order or the table and the model would sort by different keys.
const char* const kIndexNames[] = {"", "ByName", "ByValue"};

class TModel {
public:
    std::map<int, TModelRow> Rows;  // by Id
    TOrder Order = byId;

    // Builds the expected order from scratch on each call, so a change to Rows or Order needs no
    // further upkeep. Serial breaks ties in the secondary orders, which gives std::sort, not a
    // stable sort, just one possible result: two rows named "Ab" with serials 3 and 7 come in that
    // order whatever their Ids.
    std::vector<int> Sequence() const {
        std::vector<const TModelRow*> rows;
        for (const auto& [id, row] : Rows) rows.push_back(&row);
        std::sort(rows.begin(), rows.end(), [this](const TModelRow* a, const TModelRow* b) {
            switch (Order) {
            case byName: return std::tie(a->Name, a->Serial) < std::tie(b->Name, b->Serial);
            case byValue: return std::tie(a->Value, a->Serial) < std::tie(b->Value, b->Serial);
            default: return a->Id < b->Id;
            }
        });
        std::vector<int> ids;
        for (const TModelRow* r : rows) ids.push_back(r->Id);
        return ids;
    }
    // An id that is not in Rows gives the sequence's size, not an error, so callers pass the Id of
    // a row that exists.
    int PositionOf(int id) const {
        const std::vector<int> seq = Sequence();
        return static_cast<int>(std::find(seq.begin(), seq.end(), id) - seq.begin());
    }
};

using StrataTableModelTest = StrataTableTest;

TEST_F(StrataTableModelTest, RandomStepsKeepCursorAndLinkRowsInModelOrder) {
    const std::uint32_t seed = 20261214;
    std::printf("model test seed %u\n", seed);
    std::mt19937 random(seed);
    // Returns 0 to n - 1. n must be above zero, which is why the bookmark step leaves early while
    // nothing is saved.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };

    CreateTable("model", {{"ID", FT::Integer}, {"Name", FT::String, 8}, {"Value", FT::Integer}}, {1},
                {{"ByName", {2}}, {"ByValue", {3}}});
    auto table = OpenTable("model");
    platform::TDataSource source(nullptr);
    source.SetDataSet(table.get());
    platform::TDataLink link;
    // The check's expected row count, the smaller of 10 and the table's size, depends on this
    // number.
    link.SetBufferCount(10);
    link.SetDataSource(&source);

    TModel model;
    int serial = 0;
    // Zero can stand for "no record" because the random Ids start at 1.
    int current = 0;  // Id of the current record in the model, 0 when empty
    struct TSaved {
        platform::TBookmark Bookmark;
        int Id = 0;
        TOrder Order = byId;
        std::string Name;
        int Value = 0;
    };
    std::vector<TSaved> saved;
    // Only 18 names are possible (6 times 3) and values come from 20, so equal keys turn up often
    // and the tie-breaking by Serial is exercised.
    auto randomName = [&] { return std::string(1, static_cast<char>('A' + pick(6))) + static_cast<char>('a' + pick(3)); };

    // An ASSERT in here leaves only this lambda; the loop below has to ask HasFatalFailure to end
    // the test.
    auto check = [&](int step, const char* what) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + what);
        const std::vector<int> seq = model.Sequence();
        ASSERT_EQ(table->IsEmpty(), seq.empty());
        if (seq.empty()) return;
        ASSERT_EQ(table->FieldByName("ID")->AsInteger(), current);
        const int pos = model.PositionOf(current);
        const int active = link.ActiveRecord();
        ASSERT_EQ(link.RecordCount(), std::min<int>(10, static_cast<int>(seq.size())));
        for (int i = 0; i < link.RecordCount(); ++i) {
            link.SetActiveRecord(i);
            // The link's active row shows the current record, so pos - active is the place in the
            // sequence of the link's top row. With pos 7 and active 4, row 0 must show seq[3] and
            // row 4 seq[7].
            const int expected = seq[static_cast<std::size_t>(pos - active + i)];
            EXPECT_EQ(table->FieldByName("ID")->AsInteger(), expected) << "row " << i;
        }
        // While the loop runs, the table's fields read from row i. Putting the active row back
        // makes them read the current record again for the next step.
        link.SetActiveRecord(active);
    };

    for (int step = 0; step < 600; ++step) {
        // An empty table can only be inserted into; the other steps rely on current naming an
        // existing row.
        const int action = model.Rows.empty() ? 0 : pick(9);
        const char* what = "";
        switch (action) {
        case 0: {  // insert
            what = "insert";
            int id = 0;
            do id = 1 + pick(500);
            while (model.Rows.count(id) > 0);
            TModelRow row{id, randomName(), pick(20), ++serial};
            table->Append();
            table->FieldByName("ID")->SetAsInteger(row.Id);
            table->FieldByName("Name")->SetAsString(row.Name);
            table->FieldByName("Value")->SetAsInteger(row.Value);
            table->Post();
            model.Rows[id] = row;
            current = id;
            break;
        }
        case 1: {  // delete the current record
            what = "delete";
            const std::vector<int> seq = model.Sequence();
            const std::size_t pos = static_cast<std::size_t>(model.PositionOf(current));
            // Worked out before the erase, while the deleted row still has neighbours. With the
            // sequence 4, 9, 12, deleting 9 leads to 12, deleting 12 leads back to 9, and deleting
            // the last remaining row gives 0.
            const int next = pos + 1 < seq.size() ? seq[pos + 1] : (pos > 0 ? seq[pos - 1] : 0);
            table->Delete();
            model.Rows.erase(current);
            current = next;
            break;
        }
        case 2: {  // edit a key field of the current record
            what = "edit";
            TModelRow& row = model.Rows[current];
            table->Edit();
            switch (pick(3)) {
            case 0: row.Name = randomName(); table->FieldByName("Name")->SetAsString(row.Name); break;
            case 1: row.Value = pick(20); table->FieldByName("Value")->SetAsInteger(row.Value); break;
            default: {
                int id = 0;
                do id = 1 + pick(500);
                while (model.Rows.count(id) > 0);
                table->FieldByName("ID")->SetAsInteger(id);
                // Copied before the erase, because row refers into the map and would dangle after
                // it. The copy keeps Serial: a new ID does not change the record's place among
                // equal names or values.
                TModelRow moved = row;
                moved.Id = id;
                model.Rows.erase(current);
                model.Rows[id] = moved;
                current = id;
            }
            }
            table->Post();
            break;
        }
        case 3: {  // switch the index
            what = "index";
            // current stays as it is: switching the index must keep the cursor on the same record,
            // though its neighbours change.
            model.Order = static_cast<TOrder>(pick(3));
            table->SetIndexName(kIndexNames[model.Order]);
            break;
        }
        case 4:
        case 5: {  // move
            what = "move";
            // From -15 to 15, so a move can go past the ten buffered rows as well as past either
            // end. The model clamps: position 9 of 12 rows plus 8 gives 17, which becomes 11, the
            // last row.
            const int distance = pick(31) - 15;
            const std::vector<int> seq = model.Sequence();
            const int pos = std::clamp(model.PositionOf(current) + distance, 0, static_cast<int>(seq.size()) - 1);
            table->MoveBy(distance);
            current = seq[static_cast<std::size_t>(pos)];
            break;
        }
        case 6: {  // remember a bookmark
            what = "bookmark";
            const TModelRow& row = model.Rows[current];
            saved.push_back({table->GetBookmark(), current, model.Order, row.Name, row.Value});
            break;
        }
        case 7: {  // go to a remembered bookmark whose record is unchanged under the same index
            what = "goto bookmark";
            if (saved.empty()) break;
            const TSaved s = saved[static_cast<std::size_t>(pick(static_cast<int>(saved.size())))];
            auto it = model.Rows.find(s.Id);
            // The bookmark is used only if the order and the key values it was taken with still
            // hold; otherwise the step does nothing and the check expects the cursor unmoved.
            if (s.Order != model.Order || it == model.Rows.end() || it->second.Name != s.Name ||
                it->second.Value != s.Value)
                break;
            table->GotoBookmark(s.Bookmark);
            current = s.Id;
            break;
        }
        default: {  // Locate by ID or by Name
            what = "locate";
            if (pick(2) == 0) {
                const int id = 1 + pick(500);
                const bool found = table->Locate("ID", Variant(id), 0);
                EXPECT_EQ(found, model.Rows.count(id) > 0) << "step " << step;
                if (found) current = id;
            } else {
                const std::string name = randomName();
                const TModelRow* first = nullptr;
                // Among equal names the lowest Serial is expected whichever index is active, so
                // under the ID order the record found need not be the one with the smallest Id. A
                // failed Locate leaves current alone.
                for (const auto& [id, row] : model.Rows)
                    if (row.Name == name && (first == nullptr || row.Serial < first->Serial)) first = &row;
                const bool found = table->Locate("Name", Variant(name), 0);
                EXPECT_EQ(found, first != nullptr) << "step " << step;
                if (found && first != nullptr) current = first->Id;
            }
        }
        }
        check(step, what);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
