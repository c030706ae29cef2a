// The real program showing dreams whose descriptions name pictures it may not read: the program's
// own standard input (a pipe the test holds open and never writes), and a picture two folders
// above the Pictures folder. The window paints, shows the picture of the Pictures folder and
// placeholders for the other two, and takes typing as ever.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <string>

#include "engine/dataset/StrataTable.h"
#include "mainapp/startup/ChapterUpgrade.h"
#include "platform/db/Field.h"
#include "tests/mainapp/support/DravonaProgramTest.h"

namespace {

const QRgb kOwlColour = qRgb(0x20, 0xA0, 0x40);     // the picture in the Pictures folder
const QRgb kOutsideColour = qRgb(0xE0, 0x20, 0x20);  // the one two folders above it

std::string Png(QRgb colour) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

int Pixels(const QImage& screen, QRgb colour) {
    int count = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, y) == colour) ++count;
    return count;
}

class GuiEditorPictures : public mainapptest::TDravonaProgramTest {
protected:
    GuiEditorPictures() : TDravonaProgramTest("dravona-editor-pictures") {}
    void SetUp() override {
        MakeProgramFolder();
        if (IsSkipped()) return;
        OpenEngine();
        folder_.Write("Dreamers/Demo/Pictures/owl.png", Png(kOwlColour));
        folder_.Write("Dreamers/x.png", Png(kOutsideColour));
        description_ = mainapp::DescriptionChapterID(Journal());
        ASSERT_NE(description_, 0);
        WriteEntryTexts([this](bool dream, std::int32_t) {
            return dream ? std::pair<std::int32_t, std::string>{description_, kDescription}
                         : std::pair<std::int32_t, std::string>{0, ""};
        });
        StartDisplay();
    }
    void TearDown() override { CloseEngine(); }

    std::string Journal() const { return folder_.path + "Dreamers/Demo/Journal/"; }
    // The description row of the dream that holds the text, 0 when none did within 20 s.
    std::int32_t StoredWith(const std::string& text) {
        std::int32_t stored = 0;
        testsupport::WaitUntil(
            [&] {
                engine::TStrataTable texts;
                texts.SetDatabaseName(Journal());
                texts.SetTableName("TextField.DAT");
                texts.Open();
                for (texts.First(); !texts.Eof(); texts.Next())
                    if (texts.FieldByName("ChapterID")->AsInteger() == description_ &&
                        texts.FieldByName("Description")->AsString().find(text) != std::string::npos)
                        stored = texts.FieldByName("JournalID")->AsInteger();
                return stored != 0;
            },
            20000, 100);
        return stored;
    }

    static constexpr const char* kDescription =
        "<P>An owl <IMG SRC=\"owl.png\"> the input <IMG SRC=\"/dev/stdin\"> up there <IMG SRC=\"../../x.png\"> "
        "end.</P>";
    std::int32_t description_ = 0;
};

constexpr int kEditorX = 184, kEditorY = 371;           // the description editor
constexpr int kSecondDreamX = 234, kSecondDreamY = 91;  // the grid's second row

TEST_F(GuiEditorPictures, PicturesFromElsewhereShowAsPlaceholdersAndNothingWaits) {
    auto dravona = Start();  // its standard input: a pipe the test never writes
    const std::string window = WaitForMainWindow();
    ASSERT_NE(window, "") << "the window did not show";
    const QImage screen = server_->ScreenWhen([](const QImage& s) { return Pixels(s, kOwlColour) >= 60 * 40; });
    const std::string artifacts = std::string(DRAVONA_DIST_DIR) + "/../test-artifacts/mainapp";
    QDir().mkpath(QString::fromStdString(artifacts));
    screen.save(QString::fromStdString(artifacts + "/editor-pictures.png"));
    EXPECT_EQ(Pixels(screen, kOwlColour), 60 * 40) << "the picture of the Pictures folder is shown once";
    EXPECT_EQ(Pixels(screen, kOutsideColour), 0) << "the picture above the Pictures folder is not shown";

    // The window answers: typed text reaches the dream when another dream is chosen.
    x_->ClickIn(window, kEditorX, kEditorY);
    x_->Keys("ctrl+End");
    x_->Type(" Still here.", 15);
    server_->ScreenWhen([&](const QImage& s) { return s != screen; })
        .save(QString::fromStdString(artifacts + "/editor-pictures-typed.png"));
    x_->ClickIn(window, kSecondDreamX, kSecondDreamY);
    EXPECT_NE(StoredWith("Still here."), 0);
    Key(window, "ctrl+q", 300, 20);
    EXPECT_EQ(dravona->Wait(20000), 0);
}

}  // namespace
