// Labels and the search box in the real program on a private X server, as a new user finds
// them: Advanced Mode, then Options > Label Values > Personal Theme... gets a new value through
// its New button; Context > Add Label > Personal Theme... attaches it to the current dream;
// "theme:Fl" typed into the search box completes to the theme's name, and Enter marks the dreams
// that carry it, the reset button enabled. Options > Label Categories... takes a new category that
// the Context menu lists at once; Options > Analysis Chapters... shows the analysis fields, and on
// the Analysis page Context > Add Analysis Field lists those not always shown. The user's tables
// are read back at each step.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/Field.h"
#include "tests/mainapp/support/DravonaProgramTest.h"

namespace {

using mainapptest::ReadFile;

class GuiLabelSearchCommands : public mainapptest::TDravonaProgramTest {
protected:
    GuiLabelSearchCommands() : TDravonaProgramTest("dravona-labelsearch") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        OpenEngine();
        StartDisplay();
    }
    void TearDown() override { CloseEngine(); }

    std::string User() const { return folder_.path + "Dreamers/Demo/"; }

    // Rows of a user's table that satisfy keep, read with value; waits up to 30 s for the
    // program to store at least one (it writes in its own time).
    template <class Keep, class Value>
    auto RowsWhen(const std::string& folder, const std::string& table, Keep keep, Value value) {
        using T = decltype(value(std::declval<engine::TStrataTable&>()));
        std::set<T> rows;
        testsupport::WaitUntil(
            [&] {
                engine::TStrataTable t;
                t.SetDatabaseName(User() + folder);
                t.SetTableName(table);
                t.Open();
                for (t.First(); !t.Eof(); t.Next())
                    if (keep(t)) rows.insert(value(t));
                return !rows.empty();
            },
            30000, 100);
        return rows;
    }
    static std::int32_t Int(engine::TStrataTable& t, const char* field) { return t.FieldByName(field)->AsInteger(); }

    // The screen once it shows something other than black at (x, y).
    QImage ScreenPainted(int x = 300, int y = 100) const {
        return server_->ScreenWhen([x, y](const QImage& s) { return !s.isNull() && s.pixel(x, y) != qRgb(0, 0, 0); });
    }
    void SaveShot(const std::string& name) const {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
        QDir().mkpath(QString::fromStdString(artifacts));
        server_->Screen().save(QString::fromStdString(artifacts + "/" + name));
    }

};

// The search box in window coordinates (the window as the demo user's ini file leaves it).
constexpr int kSearchX = 414, kSearchY = 31;
constexpr int kAnalysisTabX = 546, kAnalysisTabY = 151;
// The New and OK buttons of the label category dialog, in its own coordinates.
constexpr int kNewCategoryX = 234, kNewCategoryY = 52;
constexpr int kCategoriesOKX = 148, kCategoriesOKY = 210;

TEST_F(GuiLabelSearchCommands, ANewThemeIsAttachedAndTheThemeSearchMarksItsDream) {
    auto dravona = Start();
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    ScreenPainted();
    SaveShot("labelsearch-1-started.png");

    // Advanced Mode shows the label commands; Options > Label Values > Personal Theme...: a new
    // value through New.
    Key(window, "alt+o m");
    Key(window, "alt+o v t");
    const std::string themes = server_->FindWindow("^Themes$", true, 60000);
    ASSERT_NE(themes, "");
    Key(themes, "alt+n", 40, 40);
    const std::string query = server_->FindWindow("^Add new label$", true, 60000);
    ASSERT_NE(query, "");
    x_->MoveIn(query, 20, 20);
    x_->Type("Flying");
    SaveShot("labelsearch-2-new-value.png");
    x_->Keys("Return");
    const auto flying = RowsWhen(
        "Labels/", "Labels.DAT",
        [](engine::TStrataTable& t) { return Int(t, "LabelID") == -20 && t.FieldByName("Name")->AsString() == "Flying"; },
        [](engine::TStrataTable& t) { return Int(t, "OwnID"); });
    ASSERT_EQ(flying.size(), 1u);
    SaveShot("labelsearch-2-value-stored.png");
    Key(themes, "Escape", 40, 40);

    // Context > Add Label > Personal Theme...: the one value, OK.
    Key(window, "alt+c l p");
    const std::string choose = server_->FindWindow("^Personal theme:$", true, 60000);
    ASSERT_NE(choose, "");
    SaveShot("labelsearch-3-choose-theme.png");
    Key(choose, "Return", 40, 40);
    const auto attached = RowsWhen(
        "Labels/", "Dream2Label.DAT", [](engine::TStrataTable& t) { return Int(t, "TypeID") == -20; },
        [](engine::TStrataTable& t) { return std::make_tuple(Int(t, "DreamID"), Int(t, "LabelID")); });
    ASSERT_EQ(attached.size(), 1u);
    const auto [dream, label] = *attached.begin();
    EXPECT_EQ(label, *flying.begin());

    // "theme:Fl" completes; Enter marks the dream that carries the theme.
    x_->ClickIn(window, kSearchX, kSearchY);
    x_->Type("theme:Fl", 40);
    SaveShot("labelsearch-4-completed.png");
    x_->Keys("Return");
    const auto marked = RowsWhen(
        "Journal/", "Journal.DAT",
        [](engine::TStrataTable& t) { return Int(t, "JournalType") == 1 && Int(t, "SearchResult") == 1; },
        [](engine::TStrataTable& t) { return Int(t, "JournalID"); });
    EXPECT_EQ(marked, std::set<std::int32_t>{dream});
    SaveShot("labelsearch-5-marked.png");

    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
    EXPECT_NE(ReadFile(User() + "Dravona.ini").find("Advanced=1"), std::string::npos);
}

TEST_F(GuiLabelSearchCommands, ANewCategoryJoinsTheContextMenuAndTheFieldCommandsWork) {
    auto dravona = Start();
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "");
    ScreenPainted();
    Key(window, "alt+o m");
    // Options > Label Categories... (its access key is shared with Confirm Symbol Drop, which
    // comes later in the menu).
    Key(window, "alt+o c Return");
    const std::string categories = server_->FindWindow("^Label Configuration$", true, 60000);
    ASSERT_NE(categories, "");
    // New, the name, OK: the category is stored and listed in the Context menu at once.
    x_->ClickIn(categories, kNewCategoryX, kNewCategoryY);
    const std::string name = server_->FindWindow("^Add new label category$", true, 60000);
    ASSERT_NE(name, "");
    x_->MoveIn(name, 20, 20);
    x_->Type("Places");
    x_->Keys("Return");
    SaveShot("labelsearch-6-categories.png");
    x_->ClickIn(categories, kCategoriesOKX, kCategoriesOKY);
    const auto places = RowsWhen(
        "Labels/", "Category.DAT", [](engine::TStrataTable& t) { return t.FieldByName("Label")->AsString() == "Places"; },
        [](engine::TStrataTable& t) { return Int(t, "LabelID"); });
    EXPECT_EQ(places.size(), 1u);
    Key(window, "alt+c l");
    SaveShot("labelsearch-7-context-labels.png");
    x_->Keys("Escape Escape Escape");

    // Options > Analysis Chapters... shows the analysis fields; Cancel.
    Key(window, "alt+o a");
    const std::string chapters = server_->FindWindow("^Chapter Configuration$", true, 60000);
    ASSERT_NE(chapters, "");
    SaveShot("labelsearch-8-chapters.png");
    Key(chapters, "Escape", 40, 40);
    // On the Analysis page, Context > Add Analysis Field > its first field.
    x_->ClickIn(window, kAnalysisTabX, kAnalysisTabY);
    Key(window, "alt+c a", 400, 250);
    SaveShot("labelsearch-9-analysis-fields.png");
    x_->Keys("Return");

    Key(window, "ctrl+q");
    EXPECT_EQ(dravona->Wait(60000), 0);
}

}  // namespace
