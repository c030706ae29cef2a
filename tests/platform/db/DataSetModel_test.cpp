// The randomized model test on the test data set (seeds fixed; DRAVONA_MODEL_SEED replays one).

#include <gtest/gtest.h>

#include <iostream>

#include "platform/db/DataSource.h"
#include "tests/platform/db/DataSetModel.h"
#include "tests/platform/db/TestDataSet.h"
#include "tests/platform/db/TestLinks.h"

using namespace platform;
using namespace dbtest;

namespace {

TEST(DataSetModel, CursorFollowsBookmarksKeysAndLookups) {
    for (std::uint32_t seed : ModelSeeds({1, 2, 3, 4, 5, 6, 7, 8, 20261214})) {
        std::cout << "model seed " << seed << std::endl;
        SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with DRAVONA_MODEL_SEED=" + std::to_string(seed) + ")");
        TTestDataSet ds;
        std::map<int, std::string> rows;
        std::mt19937 fill(seed);
        const int count = static_cast<int>(fill() % 25);
        for (int i = 1; i <= count; ++i) {
            rows[i] = std::string(1, static_cast<char>('A' + fill() % 4));
            ds.AddRow(TRow{i, rows[i], {}, {}, {}, ""});
        }
        // A link of its own size keeps the ring small enough for the moves to leave it often.
        TDataSource source(nullptr);
        source.SetDataSet(&ds);
        TRecordingLink link;
        link.SetBufferCount(4);
        link.SetDataSource(&source);
        ds.Open();
        int next = count + 1;
        TModelAdapter adapter;
        adapter.DataSet = &ds;
        adapter.SetOrder = [&](int order) { ds.SetOrder(order == 0 ? orderById : orderByName); };
        adapter.NextId = [&] { return next; };
        ds.AfterPost = [&](TDataSet*) { next = std::max(next, ds.FieldByName("ID")->AsInteger() + 1); };
        TDataSetModel model(adapter, seed);
        model.Load(rows);
        model.Run(600);
        if (HasFailure()) return;
    }
}

}  // namespace
