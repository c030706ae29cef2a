// The norm table: the rows of the CSV file, and the runs the content charts read from it.

#include <sstream>

#include "tests/data/DataTestSupport.h"

namespace {

using namespace datatest;

class NormsTest : public DataTest {
protected:
    std::unique_ptr<engine::TStrataTable> Norms() { return OpenRead(DistFolder() + "/Database/Codes", "NORMS.DAT"); }

    // The categories of count rows read as the charts read them: the key (block, item) found,
    // then the following rows in index order.
    std::vector<std::string> Run(int block, int item, int count) {
        auto table = Norms();
        std::vector<std::string> categories;
        if (!table->FindKey({platform::Variant(block), platform::Variant(item)})) return categories;
        for (int i = 0; i < count && !table->Eof(); ++i, table->Next()) categories.push_back(Text(*table, "Category"));
        return categories;
    }
};

TEST_F(NormsTest, TableHoldsTheRowsOfTheCsvFile) {
    std::istringstream csv(ReadBytes(SourceData() + "/norms/norms.csv"));
    std::string line;
    std::getline(csv, line);
    auto table = Norms();
    table->First();
    int rows = 0;
    while (std::getline(csv, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string block, item, category, male, female;
        std::getline(fields, block, ',');
        std::getline(fields, item, ',');
        std::getline(fields, category, ',');
        std::getline(fields, male, ',');
        std::getline(fields, female, ',');
        ASSERT_FALSE(table->Eof()) << line;
        EXPECT_EQ(Int(*table, "Block"), std::stoi(block)) << line;
        EXPECT_EQ(Int(*table, "Item"), std::stoi(item)) << line;
        EXPECT_EQ(Text(*table, "Category"), category) << line;
        EXPECT_EQ(Int(*table, "Male"), std::stoi(male)) << line;
        EXPECT_EQ(Int(*table, "Female"), std::stoi(female)) << line;
        table->Next();
        ++rows;
    }
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(rows, 41);
    // The credit the source asks for ships beside the table.
    EXPECT_EQ(ReadBytes(DistFolder() + "/Database/Codes/README.md"), ReadBytes(SourceData() + "/norms/README.md"));
}

TEST_F(NormsTest, ChartRunsReadTheirCategoriesInOrder) {
    EXPECT_EQ(Run(1, 101, 7), (std::vector<std::string>{"Family", "Relatives", "Known", "Prominents", "Occupational",
                                                        "Ethnic", "Strangers"}));
    EXPECT_EQ(Run(3, 301, 5), (std::vector<std::string>{"Residential", "Vocational", "Entertainment", "Institutional",
                                                        "Miscellaneous"}));
    EXPECT_EQ(Run(3, 331, 4), (std::vector<std::string>{"Travel", "Street", "Region", "Nature"}));
    EXPECT_EQ(Run(4, 401, 5), (std::vector<std::string>{"Happy", "Sad", "Anger", "Confusion", "Apprehension"}));
    EXPECT_EQ(Run(5, 501, 8), (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"}));
    EXPECT_EQ(Run(6, 601, 7), (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "F7"}));
    EXPECT_EQ(Run(7, 701, 5), (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));
    // The object blocks' two runs do not run into each other: 305 is followed by 331.
    EXPECT_EQ(Run(3, 305, 2), (std::vector<std::string>{"Miscellaneous", "Travel"}));
}

}  // namespace
