// Coding a dream by dragging, in the real program on a private X server with real X events (a
// pressed button grabs the pointer for its widget there, which no synthetic event shows): words
// selected in the description and dragged with the right button onto the analysis list are
// coded, a new name opens its wizard, a release elsewhere codes nothing; a picture inserted into
// the description shows again after a restart.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/HallTypes.h"
#include "mainapp/startup/ChapterUpgrade.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"
#include "tests/mainapp/support/DravonaProgramTest.h"
#include "tools/datagen/Protect.h"

namespace {

class GuiCodingDrags : public mainapptest::TDravonaProgramTest {
protected:
    GuiCodingDrags() : TDravonaProgramTest("dravona-coding") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        OpenEngine();
        WriteDescriptions();
        dog_ = AddName("dog", journal::kHallLocation, 50);
        StartDisplay();
    }
    void TearDown() override { CloseEngine(); }

    std::string User() const { return folder_.path + "Dreamers/Demo/"; }
    std::string Journal() const { return User() + "Journal/"; }
    std::string Hall() const { return User() + "Hall/"; }

    static std::unique_ptr<engine::TStrataTable> Open(const std::string& folder, const std::string& name) {
        auto table = std::make_unique<engine::TStrataTable>();
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        table->Open();
        return table;
    }

    // Every dream's description starts with "dog", so the first word is the one dragged; "zorblat"
    // is no symbol yet.
    void WriteDescriptions() {
        const std::int32_t description = mainapp::DescriptionChapterID(Journal());
        ASSERT_NE(description, 0);
        auto entries = Open(Journal(), "Journal.DAT");
        auto texts = Open(Journal(), "TextField.DAT");
        for (entries->First(); !entries->Eof(); entries->Next()) {
            if (entries->FieldByName("JournalType")->AsInteger() != 1) continue;
            const std::int32_t id = entries->FieldByName("JournalID")->AsInteger();
            if (texts->FindKey({platform::Variant(id), platform::Variant(description)}))
                texts->Edit();
            else
                texts->Append();
            texts->FieldByName("JournalID")->SetAsInteger(id);
            texts->FieldByName("ChapterID")->SetAsInteger(description);
            texts->FieldByName("Description")->SetAsString("<P>dog cat zorblat tower</P>");
            texts->Post();
        }
    }

    // A register name with one coding row of its kind; its NameID.
    std::int32_t AddName(const std::string& name, int hallID, int group) {
        auto names = Open(Hall(), "Name.DAT");
        names->Append();
        names->FieldByName("Name")->SetAsString(name);
        static const char* kFlags[] = {"IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};
        for (int i = 0; i < 4; ++i) names->FieldByName(kFlags[i])->SetAsInteger(i + 1 == hallID ? 1 : 0);
        names->Post();
        const std::int32_t id = names->FieldByName("NameID")->AsInteger();
        auto coding = Open(Hall(), "Name2Type.DAT");
        coding->Append();
        coding->FieldByName("NameID")->SetAsInteger(id);
        coding->FieldByName("HallID")->SetAsInteger(hallID);
        coding->FieldByName("GroupOrAnimalID")->SetAsInteger(group);
        coding->FieldByName("RelationID")->SetAsInteger(0);
        coding->FieldByName("GenderID")->SetAsInteger(0);
        coding->Post();
        return id;
    }

    // Drm2Type.DAT as "TypeID/ValueID" rows.
    std::vector<std::string> Codings() {
        std::vector<std::string> rows;
        auto table = Open(Hall(), "Drm2Type.DAT");
        for (table->First(); !table->Eof(); table->Next())
            rows.push_back(std::to_string(table->FieldByName("TypeID")->AsInteger()) + "/" +
                           std::to_string(table->FieldByName("ValueID")->AsInteger()));
        return rows;
    }

    // Waits until Drm2Type.DAT's rows satisfy ready (the program stored them); false when they did
    // not within 20 s.
    template <class Ready>
    bool CodedWhen(Ready ready) {
        return testsupport::WaitUntil([&] { return ready(Codings()); }, 20000, 100);
    }
    void SaveShot(const QImage& screen, const std::string& name) const {
        const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/coding";
        QDir().mkpath(QString::fromStdString(artifacts));
        screen.save(QString::fromStdString(artifacts + "/" + name));
    }
    QImage PaintedScreen() const {
        return server_->ScreenWhen([](const QImage& s) { return !s.isNull() && s.pixel(300, 100) != qRgb(0, 0, 0); });
    }
    // Selects the description's first word: a click into the editor, then the keys.
    void SelectFirstWord(const std::string& window) const {
        x_->ClickIn(window, kEditorX, kEditorY);
        x_->Keys("ctrl+Home ctrl+shift+Right");
    }
    // A left-button drag in the window from (fromX, fromY) to (toX, toY), through a few points on
    // the way (a drag starts only after the pointer has travelled a little).
    void LeftDrag(const std::string& window, int fromX, int fromY, int toX, int toY) const {
        x_->MoveIn(window, fromX, fromY);
        x_->PressButton(1);
        for (int step = 1; step <= 6; ++step)
            x_->MoveIn(window, fromX + (toX - fromX) * step / 6, fromY + (toY - fromY) * step / 6);
        x_->ReleaseButton(1);
    }
    // Whether the screen shows text in the analysis editor (a framework put there).
    static bool AnalysisWritten(const QImage& s) {
        int dark = 0;
        for (int y = 300; y < 400; ++y)
            for (int x = 250; x < 640; ++x) dark += qGray(s.pixel(x, y)) < 100 ? 1 : 0;
        return dark > 50;
    }
    // A right-button drag from the editor to (x, y), through a few points on the way.
    void RightDrag(const std::string& window, int x, int y) const {
        x_->MoveIn(window, kEditorX, kEditorY);
        x_->PressButton(3);
        for (int step = 1; step <= 4; ++step)
            x_->MoveIn(window, kEditorX + (x - kEditorX) * step / 4, kEditorY + (y - kEditorY) * step / 4);
        x_->ReleaseButton(3);
    }

    static constexpr int kEditorX = 150, kEditorY = 330;

    std::int32_t dog_ = 0;
};

// Window coordinates (the window as the user's ini file leaves it).
constexpr int kCharactersX = 459, kCharactersY = 220;  // the analysis list's chapters
constexpr int kObjectsX = 459, kObjectsY = 289;
constexpr int kToolbarX = 339, kToolbarY = 31;          // the search box's caption
constexpr int kDreamTabX = 547, kDreamTabY = 81, kAnalysisTabX = 547, kAnalysisTabY = 151;
constexpr int kAssociationsX = 40, kAssociationsY = 364;  // the second exercise
constexpr int kAnalysisX = 330, kAnalysisY = 300;         // the analysis editor
constexpr int kGridX = 234, kGridY = 91;                   // the dream grid's second row

TEST_F(GuiCodingDrags, SelectedWordsDroppedOnTheAnalysisListAreCoded) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    const QImage start = PaintedScreen();
    SaveShot(start, "coding-start.png");

    // A right click in the description opens no menu: the drag that follows is the first thing
    // the editor gets.
    x_->MoveIn(window, kEditorX, kEditorY);
    x_->ClickHere(3);
    SelectFirstWord(window);
    RightDrag(window, kObjectsX, kObjectsY);
    const std::string dogRow = "4/" + std::to_string(dog_);
    ASSERT_TRUE(CodedWhen([&](const std::vector<std::string>& rows) { return rows == std::vector<std::string>{dogRow}; }));
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != start; }), "coding-dog-coded.png");

    // "cat" released over the tool bar and over the editor itself: nothing is coded.
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+Home ctrl+Right ctrl+shift+Right");
    RightDrag(window, kToolbarX, kToolbarY);
    RightDrag(window, kEditorX + 40, kEditorY + 20);
    // Onto "Characters:": a name the register does not know opens the wizard, filled in.
    const QImage beforeWizard = server_->Screen();
    RightDrag(window, kCharactersX, kCharactersY);
    const std::string wizard = server_->FindWindow("Character Wizard", true);
    ASSERT_NE(wizard, "");
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != beforeWizard; }), "coding-cat-wizard.png");
    x_->Keys("Escape");
    // Cancelled: still only dog, also after the releases elsewhere.
    x_->ClickIn(window, kEditorX, kEditorY);
    EXPECT_EQ(Codings(), std::vector<std::string>{dogRow});

    // A right click on the list without a drag opens its popup.
    const QImage beforePopup = server_->Screen();
    x_->MoveIn(window, kCharactersX, kCharactersY);
    x_->ClickHere(3);
    const QImage popup = server_->ScreenWhen([&](const QImage& s) { return s != beforePopup; });
    EXPECT_NE(popup, beforePopup);
    SaveShot(popup, "coding-list-popup.png");
    x_->Keys("Escape");

    // The Analysis page lists the shipped exercises.
    const QImage dreamPage = server_->Screen();
    x_->ClickIn(window, kAnalysisTabX, kAnalysisTabY);
    const QImage analysisPage = server_->ScreenWhen([&](const QImage& s) { return s != dreamPage; });
    SaveShot(analysisPage, "coding-exercises.png");
    // "Associations" dragged onto the analysis editor puts its framework there.
    LeftDrag(window, kAssociationsX, kAssociationsY, kAnalysisX, kAnalysisY);
    const auto written = AnalysisWritten;
    EXPECT_FALSE(written(analysisPage));
    const QImage framework = server_->ScreenWhen(written);
    SaveShot(framework, "coding-framework.png");
    EXPECT_TRUE(written(framework));
    x_->ClickIn(window, kDreamTabX, kDreamTabY);

    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
    EXPECT_EQ(Codings(), std::vector<std::string>{dogRow});
}

TEST_F(GuiCodingDrags, AnInsertedPictureShowsAgainAfterARestart) {
    // A red square in the user's Pictures folder.
    QImage square(60, 60, QImage::Format_RGB32);
    square.fill(Qt::red);
    std::filesystem::create_directories(User() + "Pictures");
    const std::string picture = User() + "Pictures/redsquare.bmp";
    ASSERT_TRUE(square.save(QString::fromStdString(picture), "BMP"));
    const auto red = [](const QImage& s) {
        // Red pixels inside the description editor.
        for (int y = 293; y < 500; y += 4)
            for (int x = 120; x < 495; x += 4)
                if (s.pixel(x, y) == qRgb(255, 0, 0)) return true;
        return false;
    };

    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    PaintedScreen();
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+End");
    const QImage beforeMenu = server_->Screen();
    x_->Keys("alt+f");
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != beforeMenu; }), "coding-file-menu.png");
    x_->Keys("Down Down Down Return");
    const std::string dialog = server_->FindWindow("Insert Picture", true);
    ASSERT_NE(dialog, "");
    x_->TypeTo(dialog, picture, 10);
    x_->KeysTo(dialog, "Return");
    const QImage inserted = server_->ScreenWhen(red);
    SaveShot(inserted, "coding-picture-inserted.png");
    EXPECT_TRUE(red(inserted));
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);

    // Stored by its bare name, so the Pictures folder resolves it.
    bool stored = false;
    auto texts = Open(Journal(), "TextField.DAT");
    for (texts->First(); !texts->Eof(); texts->Next())
        stored = stored || texts->FieldByName("Description")->AsString().find("<IMG SRC=\"redsquare.bmp\"") != std::string::npos;
    texts.reset();
    EXPECT_TRUE(stored);

    auto again = Start();
    const std::string second = WaitForNotice();
    ASSERT_NE(second, "");
    const QImage restarted =
        server_->ScreenWhen([&](const QImage& s) { return red(s) && s.pixel(300, 100) != qRgb(0, 0, 0); });
    SaveShot(restarted, "coding-picture-restart.png");
    EXPECT_TRUE(red(restarted));
    x_->ClickIn(second, kEditorX, kEditorY);
    x_->Keys("ctrl+q");
    EXPECT_EQ(again->Wait(20000), 0);
}

// The File menu as a user opens it: with the keys in the dream grid Insert Picture and Insert
// Sound are greyed, as they would do nothing there; with the cursor in the description they are
// enabled, and Insert Picture's dialog starts in the user's Pictures folder, showing bitmaps.
TEST_F(GuiCodingDrags, InsertPictureIsEnabledOnlyWithTheCursorInTheDescription) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    PaintedScreen();
    // The screen rows of the File menu's Insert Picture and Insert Sound.
    const QRect items(125, 168, 220, 38);
    const auto menuOf = [&](int x, int y, const char* shot) {
        x_->ClickIn(window, x, y);
        const QImage before = server_->Screen();
        x_->Keys("alt+f");
        const QImage menu = server_->ScreenWhen([&](const QImage& s) { return s != before; });
        SaveShot(menu, shot);
        x_->Keys("Escape");
        server_->ScreenWhen([&](const QImage& s) { return s.copy(items) != menu.copy(items); });
        return menu.copy(items);
    };
    const QImage fromGrid = menuOf(kGridX, kGridY, "coding-file-menu-from-grid.png");
    const QImage fromDescription = menuOf(kEditorX, kEditorY, "coding-file-menu-from-description.png");
    EXPECT_NE(fromGrid, fromDescription);
    // Insert Picture from the description: its dialog.
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("alt+f");
    x_->Keys("Down Down Down Return", 100);
    const std::string dialog = server_->FindWindow("Insert Picture", true);
    ASSERT_NE(dialog, "");
    SaveShot(server_->ScreenWhen([](const QImage& s) { return !s.isNull(); }), "coding-insert-picture-dialog.png");
    x_->Focus(dialog);
    x_->Keys("Escape");
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
}

constexpr int kSymbolTabX = 547, kSymbolTabY = 221;
constexpr int kZorblatX = 75, kZorblatY = 89;        // the dream page's third word
constexpr int kDictionaryX = 250, kDictionaryY = 350;  // the dictionary page
constexpr int kYesX = 335, kYesY = 199;                // the confirmation's Yes

TEST_F(GuiCodingDrags, AWordOfTheDreamPageDroppedOnTheDictionaryPageOpensTheWordDialog) {
    auto dravona = Start();
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    const QImage start = PaintedScreen();
    x_->ClickIn(window, kSymbolTabX, kSymbolTabY);
    const QImage page = server_->ScreenWhen([&](const QImage& s) { return s != start; });
    SaveShot(page, "symbol-page.png");
    // "zorblat" selected with a double click, dragged with the right button onto the dictionary
    // page.
    x_->MoveIn(window, kZorblatX, kZorblatY);
    x_->ClickHere(1, 2, 100);
    x_->PressButton(3);
    for (int step = 1; step <= 4; ++step)
        x_->MoveIn(window, kZorblatX + (kDictionaryX - kZorblatX) * step / 4, kZorblatY + (kDictionaryY - kZorblatY) * step / 4);
    const QImage beforeDrop = server_->Screen();
    x_->ReleaseButton(3);
    // The confirmation, answered Yes.
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != beforeDrop; }), "symbol-confirm.png");
    const QImage confirm = server_->Screen();
    x_->ClickIn(window, kYesX, kYesY);
    // The word dialog, in add mode for the word: a description, then OK.
    const QImage wordDialog = server_->ScreenWhen([&](const QImage& s) { return s != confirm; });
    SaveShot(wordDialog, "symbol-word-dialog.png");
    x_->Click(385, 175);
    x_->Type("A made-up creature.", 15);
    x_->Click(597, 50);
    // The dream page is built again: "zorblat" is a symbol now, shown as a link.
    const auto linked = [](const QImage& s) {
        int blue = 0;
        for (int y = 160; y < 178; ++y)
            for (int x = 170; x < 212; ++x) {
                const QRgb p = s.pixel(x, y);
                if (qBlue(p) > 180 && qRed(p) < 90 && qGreen(p) < 90) ++blue;
            }
        return blue > 20;
    };
    EXPECT_FALSE(linked(page));
    const QImage rebuilt = server_->ScreenWhen(linked);
    SaveShot(rebuilt, "symbol-rebuilt.png");
    EXPECT_TRUE(linked(rebuilt));
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
}

// A guest reads the journal and changes nothing of it: an exercise dragged onto a guest's analysis
// and the exercise window closed with its box ticked put no framework there, and nothing is
// stored.
class GuiGuestExercises : public GuiCodingDrags {
protected:
    void SetUp() override {
        GuiCodingDrags::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        before_ = TextRows();
        datagen::ProtectJournal(User(), "table word");
        datagen::WriteGuestPassword(Ini(), "guest", "table word");
        engine::DefaultSession().AddPassword("table word");
    }
    // Every row of TextField.DAT as "JournalID/ChapterID: text".
    std::vector<std::string> TextRows() {
        std::vector<std::string> rows;
        auto texts = Open(Journal(), "TextField.DAT");
        for (texts->First(); !texts->Eof(); texts->Next())
            rows.push_back(std::to_string(texts->FieldByName("JournalID")->AsInteger()) + "/" +
                           std::to_string(texts->FieldByName("ChapterID")->AsInteger()) + ": " +
                           texts->FieldByName("Description")->AsString());
        return rows;
    }
    std::vector<std::string> before_;
};

// Window coordinates in the exercise window: its box and its Close button.
constexpr int kFrameworkBoxX = 18, kFrameworkBoxY = 370, kCloseX = 468, kCloseY = 397;

TEST_F(GuiGuestExercises, AGuestsAnalysisTakesNoFramework) {
    auto dravona = Start();
    const std::string query = server_->FindWindow("^Database password$", true);
    ASSERT_NE(query, "");
    x_->ClickIn(query, 40, 45);
    x_->Type("guest");
    x_->Keys("Return");
    const std::string window = WaitForNotice();
    ASSERT_NE(window, "");
    const QImage dreamPage = PaintedScreen();
    x_->ClickIn(window, kAnalysisTabX, kAnalysisTabY);
    const QImage analysisPage = server_->ScreenWhen([&](const QImage& s) { return s != dreamPage; });
    const auto written = AnalysisWritten;
    ASSERT_FALSE(written(analysisPage));
    // "Associations" dragged onto the analysis editor.
    LeftDrag(window, kAssociationsX, kAssociationsY, kAnalysisX, kAnalysisY);
    SaveShot(server_->Screen(), "guest-exercise-dropped.png");
    // Its window, the box ticked, closed.
    x_->MoveIn(window, kAssociationsX, kAssociationsY);
    x_->ClickHere(1, 2);
    const std::string exercise = server_->FindWindow("^Games and methods", true);
    ASSERT_NE(exercise, "");
    const QImage unticked = server_->Screen();
    x_->ClickIn(exercise, kFrameworkBoxX, kFrameworkBoxY);
    SaveShot(server_->ScreenWhen([&](const QImage& s) { return s != unticked; }), "guest-exercise-window.png");
    x_->ClickIn(exercise, kCloseX, kCloseY);
    server_->WaitWindowGone("^Games and methods", 10000);
    const QImage after = server_->Screen();
    SaveShot(after, "guest-exercise-closed.png");
    EXPECT_FALSE(written(after));

    x_->ClickIn(window, kDreamTabX, kDreamTabY);
    x_->Keys("ctrl+q");
    ASSERT_EQ(dravona->Wait(20000), 0);
    EXPECT_EQ(TextRows(), before_);
}

}  // namespace
