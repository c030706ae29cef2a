// The view grid over a real engine table of 2,000 journal rows: the selection is kept by
// JournalID while the grid scrolls, and a thumb jump lands on the engine's record number.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/grid/ViewGrid.h"
#include "engine/base/FileSession.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/values/FieldValue.h"
#include "engine/datafile/TableDefinition.h"
#include "engine/dataset/StrataTable.h"
#include "engine/files/DataFileFormat.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

namespace {

constexpr int kRows = 2000;

// Journal rows (JournalID primary key, Title) written straight through the data file, with
// JournalID = 10 × row so that keys and positions differ.
void MakeJournalTable(const std::string& path) {
    engine::TTableDefinition definition;
    engine::TFieldDef id;
    id.SetFieldNo(1);
    id.SetName("JournalID");
    id.SetFieldType(engine::FieldType::Integer);
    definition.Fields.push_back(id);
    engine::TFieldDef title;
    title.SetFieldNo(2);
    title.SetName("Title");
    title.SetFieldType(engine::FieldType::String);
    title.SetSize(40);
    definition.Fields.push_back(title);
    engine::TIndexDef primary;
    primary.FieldNumbers[0] = 1;
    primary.Unique = true;
    definition.Indexes.push_back(primary);

    engine::TDataFile file;
    file.SetFileName(path);
    file.SetExclusive(true);
    file.CreateTable(definition);
    file.Open();
    std::vector<std::uint8_t> record(file.GetRecordSize());
    for (int row = 1; row <= kRows; ++row) {
        file.InitRecord(record.data());
        const std::int32_t key = row * 10;
        // A string value travels in a buffer of the field's whole size.
        char text[engine::kMaxFieldValueSize] = {};
        std::snprintf(text, sizeof text, "Dream %d", row);
        file.PutField(engine::kWorkingFieldDefs, 1, record.data(), &key);
        file.PutField(engine::kWorkingFieldDefs, 2, record.data(), text);
        file.InsertRecord(record.data());
    }
    file.Close();
}

class GuiViewGridEngine : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravona-grid-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        engine::StartEngineSession();
        MakeJournalTable(folder_ + "/journal");

        table_ = std::make_unique<engine::TStrataTable>();
        table_->SetDatabaseName(folder_);
        table_->SetTableName("journal");
        source_.SetDataSet(table_.get());

        grid_ = new controls::TViewGrid(window_.get());
        grid_->SetDataField("JournalID");
        grid_->SetColumnNames({"JournalID", "Title"});
        grid_->SetColumnWidths({60, 120});
        grid_->SetDataSource(&source_);
        window_->resize(400, 800);
        window_->show();
        const int frame = grid_->height() - grid_->viewport()->height();
        grid_->resize(300, 20 * grid_->RowHeight() + frame);
        QApplication::processEvents();
        table_->Open();
        grid_->viewport()->repaint();
    }
    void TearDown() override {
        window_.reset();
        table_.reset();
        std::filesystem::remove_all(folder_);
    }

    int CurrentKey() { return table_->FieldByName("JournalID")->AsInteger(); }
    std::vector<int> Selected() {
        std::vector<std::int32_t> keys;
        grid_->GetSelected(&keys);
        return {keys.begin(), keys.end()};
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(grid_, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(grid_, &release);
        grid_->viewport()->repaint();
    }
    void Click(int screenRow) {
        const QPointF at(10, screenRow * grid_->RowHeight() + 2);
        const QPointF global = grid_->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid_->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid_->viewport(), &release);
        grid_->viewport()->repaint();
    }
    void Thumb(int position) {
        QScrollBar* bar = grid_->verticalScrollBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(position);
        bar->setSliderDown(false);
        grid_->viewport()->repaint();
    }

    std::string folder_;
    std::unique_ptr<engine::TStrataTable> table_;
    platform::TDataSource source_{nullptr};
    std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
    controls::TViewGrid* grid_ = nullptr;
};

TEST_F(GuiViewGridEngine, SelectionByJournalIdSurvivesAThumbJumpToTheEnginesRecordNumber) {
    ASSERT_EQ(table_->RecordCount(), kRows);
    ASSERT_EQ(grid_->verticalScrollBar()->maximum(), kRows);

    // Rows 3 to 5 on screen, picked with a click and Shift+Down twice.
    Click(2);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{30, 40, 50}));
    EXPECT_EQ(CurrentKey(), 50);

    // The thumb at 1,500 makes the engine's record 1,500 current; the selection stays by key.
    Thumb(1500);
    EXPECT_EQ(table_->RecNo(), 1500);
    EXPECT_EQ(CurrentKey(), 15000);
    EXPECT_EQ(grid_->CurrentIndex(), 1499);
    EXPECT_EQ(grid_->verticalScrollBar()->value(), 1500);
    EXPECT_EQ(Selected(), (std::vector<int>{30, 40, 50}));

    // The last position lands on the last record.
    Thumb(kRows);
    EXPECT_EQ(table_->RecNo(), kRows);
    EXPECT_EQ(CurrentKey(), kRows * 10);

    // Home goes back to the top; the selection is still the same three keys.
    Key(Qt::Key_Home);
    EXPECT_EQ(table_->RecNo(), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{30, 40, 50}));
}

}  // namespace
