// The dream import as a new user meets it: the real Supervisor on a copy of the program folder
// with a fresh user made by the data generator, in real windows on a private X server. Import
// opens "Word to Dravona"; the user reads every page, runs the test on the shipped example
// (Examples/Dreams.txt) and previews it, and Finish imports it with the wizard's defaults. The
// three dreams are then in the user's tables, and Dravona, started on the user, shows them.
// Screenshots of the pages go to test-artifacts/supervisor.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/time/DateTime.h"  // ImportSupport.h reads dates
#include "tests/supervisor/import/ImportSupport.h"
#include "tests/supervisor/support/SupervisorProgramTest.h"
#include "tools/datagen/DataGen.h"

namespace {

class GuiImportProgram : public supervisortest::TSupervisorProgramTest {
protected:
    GuiImportProgram() : TSupervisorProgramTest("supervisor-gui-import") {}
    void SetUp() override {
        TSupervisorProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ::mkdir((folder_.path + "Dreamers").c_str(), 0700);
        datagen::TNewUserOptions options;
        options.Dist = folder_.path;
        options.TourSeen = true;  // Dravona's start-up tour is not what this test looks at
        user_ = datagen::CreateUser(folder_.path + "Dreamers/", "Anna", options);
    }

    // Saves the screen, showing the wizard's page, as import-<n>-<name>.png.
    void Page(testsupport::TChildProcess& program, int page, const std::string& name) {
        Screenshot(program, "import-" + std::to_string(page) + "-" + name + ".png");
    }

    std::string user_;
};

TEST_F(GuiImportProgram, TheShippedExampleWithTheDefaultsGivesThreeDreams) {
    const std::string document = folder_.path + "Examples/Dreams.txt";
    ASSERT_EQ(::access(document.c_str(), R_OK), 0);
    auto supervisor = Start({});
    EXPECT_EQ(Told(*supervisor, "users "), "users Anna");
    const std::string main = FindWindow("Supervisor");
    ASSERT_NE(main, "");
    MakeActive(*supervisor, main, "Supervisor");
    Click(*supervisor, "ImportBtn");
    ASSERT_NE(Told(*supervisor, "shown Word to Dravona"), "");
    const std::string wizard = FindWindow("Word to Dravona");
    ASSERT_NE(wizard, "");
    MakeActive(*supervisor, wizard, "Word to Dravona");

    const std::vector<std::string> pages = {"Welcome", "Intro", "Dreams",   "Parts",    "Date",
                                            "Intermezzo", "Test", "Language", "Chapters", "Import"};
    for (int page = 0; page < 10; ++page) {
        ASSERT_TRUE(WaitShown(*supervisor, pages[static_cast<std::size_t>(page)]));
        Page(*supervisor, page, pages[static_cast<std::size_t>(page)]);
        if (page == 1) {
            // The example, beside the page that mentions it.
            Click(*supervisor, "ExampleBtn");
            ASSERT_NE(Told(*supervisor, "shown Transfer Examples"), "");
            Screenshot(*supervisor, "import-example.png");
            const std::string example = FindWindow("Transfer Examples");
            ASSERT_NE(example, "");
            MakeActive(*supervisor, example, "Transfer Examples");
            Keys("Escape");
            ASSERT_NE(Told(*supervisor, "hidden Transfer Examples"), "");
            MakeActive(*supervisor, wizard, "Word to Dravona");
        }
        if (page == 3) {
            Click(*supervisor, "OrderChangeBtn");
            ASSERT_NE(Told(*supervisor, "shown Reorder Dream Elements"), "");
            Screenshot(*supervisor, "import-reorder.png");
            const std::string reorder = FindWindow("Reorder Dream Elements");
            ASSERT_NE(reorder, "");
            MakeActive(*supervisor, reorder, "Reorder Dream Elements");
            Keys("Escape");
            ASSERT_NE(Told(*supervisor, "hidden Reorder Dream Elements"), "");
            MakeActive(*supervisor, wizard, "Word to Dravona");
        }
        if (page == 6) {
            Keys("alt+t");
            ChooseFile(*supervisor, "Open", document);
            EXPECT_EQ(Told(*supervisor, "message "),
                      "message The Wizard found 3 dreams. Do you want to sample a few of them to check if the various "
                      "parts of a dream are correctly recognised? (Recommended)");
            AnswerMessage(*supervisor, main);
            ASSERT_NE(Told(*supervisor, "shown Preview"), "");
            const std::string preview = FindWindow("Preview");
            ASSERT_NE(preview, "");
            Screenshot(*supervisor, "import-preview.png");
            MakeActive(*supervisor, preview, "Preview");
            Keys("Escape");
            ASSERT_NE(Told(*supervisor, "hidden Preview"), "");
            MakeActive(*supervisor, wizard, "Word to Dravona");
        }
        if (page == 7) {
            // The dreams are written in English: typed into the list, the name is found.
            Click(*supervisor, "LanguagesListBox");
            Type("english");
            Screenshot(*supervisor, "import-7-Language-chosen.png");
        }
        if (page < 9) Keys("alt+n");
    }
    Keys("alt+f");
    ChooseFile(*supervisor, "Open", document);
    const std::string done = Told(*supervisor, "message ");
    EXPECT_EQ(done.rfind("message Congratulations, the dreams have been transferred!", 0), 0u) << done;
    Screenshot(*supervisor, "import-done.png");
    AnswerMessage(*supervisor, main);
    MakeActive(*supervisor, wizard, "Word to Dravona");
    Keys("Escape");
    ASSERT_NE(Told(*supervisor, "hidden Word to Dravona"), "");
    MakeActive(*supervisor, main, "Supervisor");
    Keys("alt+x");
    EXPECT_EQ(supervisor->Wait(30000), 0);

    // The three dreams, dated as the document's "mm-dd-yy" says, with their titles and texts.
    const auto dreams = importtest::DreamRows(user_ + "Journal/");
    ASSERT_EQ(dreams.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"2025-09-02", "The orchard under the snow"},
        {"2025-09-05", "Missing the ferry"},
        {"2025-09-11", "Library of tides"},
    };
    int english = 0;
    {
        auto codes = importtest::OpenTable(folder_.path + "Database/Codes/", "Codes.DAT");
        for (codes->First(); !codes->Eof(); codes->Next())
            if (codes->FieldByName("Language")->AsString() == "ENGLISH") english = codes->FieldByName("LanguageID")->AsInteger();
    }
    ASSERT_NE(english, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(dreams[i].LanguageID, english);
        EXPECT_EQ(dreams[i].Date, expected[i].first);
        EXPECT_EQ(dreams[i].Title, expected[i].second);
        EXPECT_EQ(dreams[i].JournalType, 1);
        EXPECT_FALSE(dreams[i].WordCountNull);
        EXPECT_GT(dreams[i].WordCount, 10);
    }
    std::vector<std::string> descriptions;
    for (const importtest::TTextRow& row : importtest::TextRows(user_ + "Journal/"))
        if (row.ChapterID != -10) descriptions.push_back(row.Text);
    ASSERT_EQ(descriptions.size(), 3u);
    // The blank line inside the first description parts two paragraphs.
    EXPECT_EQ(descriptions[0].rfind("<P>I walked through an apple orchard in deep snow", 0), 0u) << descriptions[0];
    EXPECT_NE(descriptions[0].find("</P>\r\n\r\n<P>At the far gate my grandmother was selling lanterns"),
              std::string::npos)
        << descriptions[0];
    EXPECT_NE(descriptions[1].find("suitcase full of keys"), std::string::npos);
    EXPECT_NE(descriptions[2].find("small crabs sorted the books"), std::string::npos);

    // Dravona on the user: its journal lists the three dreams.
    auto dravona = std::make_unique<testsupport::TChildProcess>(
        folder_.path + "Dravona", std::vector<std::string>{},
        std::map<std::string, std::string>{{"DISPLAY", server_->Display()},
                                           {"QT_QPA_PLATFORM", "xcb"},
                                           {"XDG_RUNTIME_DIR", folder_.path + "run"},
                                           {"XDG_CONFIG_HOME", folder_.path + "config"}});
    // Its link's first line is its window's id.
    std::string window;
    ASSERT_NE(driver_.Next([](const std::string& first) { return !first.empty() && std::isdigit(static_cast<unsigned char>(first[0])); }, window,
                           60000),
              nullptr);
    // The window is shown before it is all painted: wait until its top row of pixels is drawn.
    const testsupport::TWindowGeometry at = server_->Geometry(window);
    const QImage screen = server_->ScreenWhen([&](const QImage& shot) {
        for (int x = at.X + 2; x < at.X + at.Width - 2; x += 8)
            if (shot.pixel(x, at.Y + 2) == qRgb(0, 0, 0)) return false;
        return true;
    });
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/supervisor";
    QDir().mkpath(QString::fromStdString(artifacts));
    screen.save(QString::fromStdString(artifacts + "/import-dravona.png"));
    x_->ClickIn(window, 200, 250);
    ASSERT_TRUE(server_->WaitForFocus(window));
    Keys("ctrl+q");
    EXPECT_EQ(dravona->Wait(20000), 0);
}

}  // namespace
