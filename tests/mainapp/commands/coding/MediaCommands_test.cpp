// Pictures, sounds, links, new pictures and exercise frameworks on real editors offscreen, over a
// fake window, with the dialogs answered by presenters and documents opened by a recording opener;
// and the menu commands, which act only on a description that may take a picture or sound.
#include "mainapp/commands/coding/MediaCommands.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "journal/shared/Folders.h"
#include "journal/shared/UiHooks.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/editor/DravRichText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/Paths.h"
#include "platform/core/process/Process.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TMediaCommands;
using mainapp::TMediaKind;

// Waits until name exists below the folder (a started program's sign of life); false after a
// generous deadline.
bool WaitForFile(const testsupport::TTempFolder& temp, const std::string& name) {
    // The scripts started here write to a .part name and rename it as their last step, so once the
    // name exists its content is complete and can be read without another wait.
    return testsupport::WaitUntil([&] { return temp.Exists(name); }, 20000, 10);
}

// Encodes a real red bitmap in memory, so the tests have a file that decodes as a picture without
// shipping one. The size is the side in pixels; the clash test uses 2 and 8 to get two different
// files under one name.
std::string PictureBytes(int size = 4) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array has to be declared first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

// The window as the pictures and sounds see it: the user's folder and the program folder of the
// test, its description editor, a journal without dreams, and a record of the action log.
class TFakeMediaWindow : public mainapp::IMediaWindow {
public:
    // The program folder is state of the process, not of this object, and is set before
    // ReadSearchPaths so that the paths are read with the test's folder in force.
    TFakeMediaWindow(const std::string& programFolder, std::vector<std::string>& log) : log_(log) {
        platform::SetProgramFolder(programFolder);
        global_.ReadSearchPaths();
        // The folder is appended without a separator, so programFolder must end in a slash. The
        // result is the user folder whose Pictures folder the fixture creates and hands to its own
        // editor.
        local_.SetRootFolder(programFolder + "user/");
    }
    // Takes back the process-wide folder, so that a later test does not start with this one's.
    ~TFakeMediaWindow() override { platform::SetProgramFolder(""); }
    // The last test rests on this answer: it makes the description writable and has a file ready
    // to be chosen, and the menu commands must still do nothing.
    bool HasDreams() override { return false; }
    // The kind's number is the index, so it has to lie in 0 to 2. These editors are not the
    // fixture's editor_, which the insert tests pass to the commands directly.
    mainapp::editor::TDravRichText& Editor(mainapp::TEditorKind kind) override {
        return editors_[static_cast<int>(kind)];
    }
    journal::TLocalFolder& LocalFolder() override { return local_; }
    journal::TGlobalFolder& GlobalFolder() override { return global_; }
    void LogAction(const std::string& text) override { log_.push_back(text); }
    QWidget* DialogParent() override { return nullptr; }

private:
    // Refers to the fixture's log, so the fixture has to keep that vector longer than the window.
    std::vector<std::string>& log_;
    journal::TGlobalFolder global_;
    journal::TLocalFolder local_;
    mainapp::editor::TDravRichText editors_[3];
};

// Holds one editor and the commands over the fake window, all in a temporary program folder. A
// test sets chosen_ or answer_, runs a command, and then reads kinds_, log_, messages_ and
// questions_ to see what the user would have been asked and told. Presenters and opener belong to
// the process, so SetUp keeps the previous ones for TearDown.
class MediaCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pictures_ = temp_.path + "user/Pictures/";
        std::filesystem::create_directories(pictures_);
        editor_.SetPictureFolder(pictures_);
        // Typed keys change only a writable editor, and the sound test types behind its link.
        editor_.setReadOnly(false);
        window_ = std::make_unique<TFakeMediaWindow>(temp_.path, log_);
        commands_ = std::make_unique<TMediaCommands>(*window_);
        // Takes the place of the file dialog. An empty chosen_ is handed on as it is and means
        // Cancel; the kind is recorded even then, so kinds_ also shows whether the user was asked
        // at all.
        commands_->ChooseFile = [this](TMediaKind kind) {
            kinds_.push_back(kind);
            return chosen_;
        };
        // Messages can come through this hook or through the presenter below. Both write to one
        // list with the same prefixes, so a test need not know the route, and a message shown
        // twice would show up as two entries.
        journal::UiHooks().ShowMessage = [this](const std::string& text, bool error) {
            messages_.push_back((error ? "error: " : "info: ") + text);
        };
        // Answers as if the user pressed OK. Error requests get the error prefix, and a request of
        // another type counts as info.
        previousPresenter_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            messages_.push_back(std::string(r.Type == platform::ui::TMsgDlgType::mtError ? "error: " : "info: ") + r.Text);
            return static_cast<int>(platform::ui::mrOk);
        });
        // The question is recorded before it is answered, together with the value the dialog would
        // start with. Returning false is Cancel and leaves that value as it was.
        previousInput_ = platform::ui::SetInputPresenter([this](const platform::ui::TInputRequest& r, std::string& value) {
            questions_.push_back(r.Caption + "|" + r.Prompt + "|" + value);
            if (!answer_) return false;
            value = *answer_;
            return true;
        });
        previousOpener_ = platform::DocumentOpener();
        // The script finds the test's folder from its own place through $0, and $1 is the document
        // it was asked to open.
        platform::SetDocumentOpener(
            temp_.Script("opener", "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.part\"; "
                                   "mv \"$(dirname \"$0\")/opened.part\" \"$(dirname \"$0\")/opened\""));
    }
    // The installed functions capture this fixture, so one left behind would be called on a
    // destroyed object by the next test that shows a message or asks for a name.
    void TearDown() override {
        journal::UiHooks().ShowMessage = nullptr;
        platform::ui::SetMessagePresenter(previousPresenter_);
        platform::ui::SetInputPresenter(previousInput_);
        platform::SetDocumentOpener(previousOpener_);
    }
    std::string Fragment() const { return editor_.SaveFragment(); }
    // A directory iterator gives no fixed order, hence the sort. The listing goes one level deep
    // and includes subfolders by name.
    std::vector<std::string> PicturesFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(pictures_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, and this order is needed: commands_ refers to the
    // window, the window refers to log_, and all of them work inside this folder.
    testsupport::TTempFolder temp_{"dravona-media"};
    std::string pictures_;
    mainapp::editor::TDravRichText editor_;
    std::vector<std::string> log_;
    std::unique_ptr<TFakeMediaWindow> window_;
    std::unique_ptr<TMediaCommands> commands_;
    std::optional<std::string> chosen_;
    // Empty means Cancel, which is not the same as an empty string: that is OK pressed on a blank
    // name.
    std::optional<std::string> answer_;
    std::vector<TMediaKind> kinds_;
    std::vector<std::string> messages_, questions_;
    platform::ui::MessagePresenter previousPresenter_;
    platform::ui::InputPresenter previousInput_;
    std::string previousOpener_;
};

// What decides about the copy is the folder the file really lies in, not the spelling of its path.
// In each case the text gets the bare file name, whether or not a copy was made.
TEST_F(MediaCommandsTest, APictureIsCopiedUnlessItsFolderIsThePicturesFolder) {
    const std::string picture = PictureBytes();
    temp_.Write("user/Pictures/here.bmp", picture);
    ::symlink((temp_.path + "user/Pictures").c_str(), (temp_.path + "linked").c_str());
    temp_.Write("user/Pictures2/twin.bmp", picture);
    temp_.Write("user/Pictures/sub/deep.bmp", picture);
    // A folder whose path holds the whole Pictures path.
    temp_.Write("outer" + pictures_ + "inside.bmp", picture);
    const std::string copied = "info: The picture has been copied to the Pictures folder of Dravona. To make changes to "
                               "the picture with your favorite graphics package, please load: ";
    // Each case after the first would mislead some plain text comparison. The linked folder is
    // spelled differently but is the same folder; Pictures2 begins with the same letters; sub lies
    // below Pictures but is not Pictures itself; and the outer path holds the whole Pictures path
    // in its middle. The last three therefore copy, and the link does not.
    const struct {
        std::string chosen;
        std::string name;
        bool copies;
    } cases[] = {
        {pictures_ + "here.bmp", "here.bmp", false},
        {temp_.path + "linked/here.bmp", "here.bmp", false},
        {temp_.path + "user/Pictures2/twin.bmp", "twin.bmp", true},
        {pictures_ + "sub/deep.bmp", "deep.bmp", true},
        {temp_.path + "outer" + pictures_ + "inside.bmp", "inside.bmp", true},
    };
    for (const auto& c : cases) {
        messages_.clear();
        log_.clear();
        // Without this the fragment would still hold the pictures of earlier cases.
        editor_.ClearText();
        chosen_ = c.chosen;
        commands_->InsertPicture(editor_);
        EXPECT_EQ(log_, std::vector<std::string>{"Inserting picture"}) << c.chosen;
        EXPECT_NE(Fragment().find("<IMG SRC=\"" + c.name + "\""), std::string::npos) << c.chosen << ": " << Fragment();
        if (c.copies) {
            // The message ends in the path of the copy, not of the chosen file, because the copy
            // is the one to edit from now on.
            EXPECT_EQ(messages_, std::vector<std::string>{copied + pictures_ + c.name}) << c.chosen;
        } else {
            EXPECT_TRUE(messages_.empty()) << c.chosen;
        }
        EXPECT_TRUE(temp_.Exists("user/Pictures/" + c.name)) << c.chosen;
    }
    // The exact list also shows that nothing else was left behind: sub is the folder made for its
    // case, and deep.bmp now lies beside it as well as in it.
    EXPECT_EQ(PicturesFiles(), (std::vector<std::string>{"deep.bmp", "here.bmp", "inside.bmp", "sub", "twin.bmp"}));
}

// Both refusals must leave the text and the Pictures folder as they were, which is checked once
// after the second.
TEST_F(MediaCommandsTest, AClashOrAFileThatIsNoPictureInsertsNothing) {
    temp_.Write("user/Pictures/taken.bmp", PictureBytes(2));
    temp_.Write("elsewhere/taken.bmp", PictureBytes(8));
    // The ending is that of a picture, so the refusal has to come from the content. It also has to
    // come without leaving a copy, as the folder listing below shows.
    temp_.Write("elsewhere/letter.bmp", "Dear diary, this is text.");
    editor_.setPlainText("dream");
    chosen_ = temp_.path + "elsewhere/taken.bmp";
    commands_->InsertPicture(editor_);
    EXPECT_EQ(messages_, std::vector<std::string>{"error: This picture needs to be copied to the Pictures folder but a "
                                                  "picture with this name already exists there."});
    messages_.clear();
    chosen_ = temp_.path + "elsewhere/letter.bmp";
    commands_->InsertPicture(editor_);
    // An ASSERT, because the next lines index the first message.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("error: "), std::string::npos);
    EXPECT_NE(messages_[0].find("letter.bmp"), std::string::npos);
    EXPECT_EQ(editor_.toPlainText(), "dream");
    EXPECT_EQ(PicturesFiles(), std::vector<std::string>{"taken.bmp"});
    // Cancel ends after the log line.
    messages_.clear();
    log_.clear();
    chosen_.reset();
    commands_->InsertPicture(editor_);
    EXPECT_EQ(log_, std::vector<std::string>{"Inserting picture"});
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MediaCommandsTest, ASoundIsItsNameLinkedToItsPathAndTypingGoesOnOutsideTheLink) {
    temp_.Write("music/owl.wav", "RIFF....WAVE");
    editor_.setPlainText("I heard ");
    // setPlainText leaves the caret at the start, so it is moved behind the text first.
    editor_.moveCursor(QTextCursor::End);
    chosen_ = temp_.path + "music/owl.wav";
    commands_->InsertSound(editor_);
    EXPECT_EQ(log_, std::vector<std::string>{"Inserting sound"});
    EXPECT_EQ(kinds_, std::vector<TMediaKind>{TMediaKind::Sound});
    EXPECT_EQ(editor_.textCursor().position(), 8 + 7);
    // Qt gives typed text the format of the character before the caret. Unless the command ends
    // the link's format, these two characters would become part of the link.
    QTest::keyClicks(&editor_, " x");
    const std::string fragment = Fragment();
    // Unlike a picture, a sound is linked by its full path, and that path is the copy in the
    // Pictures folder, not the file in music.
    EXPECT_NE(fragment.find("<A HREF=\"" + pictures_ + "owl.wav\">owl.wav</A> x"), std::string::npos) << fragment;
    EXPECT_EQ(temp_.Read("user/Pictures/owl.wav"), "RIFF....WAVE");
    // The link looks at once as it does when the dream is opened again; the text after it is plain.
    mainapp::editor::TDravRichText reopened;
    reopened.LoadFragment(fragment);
    // charFormat describes the character before the cursor, hence the step of one: letter 8 is
    // read with the cursor at 9.
    const auto formatAt = [](const QTextEdit& editor, int position) {
        QTextCursor cursor(editor.document());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    // 8 and 14 are the first and the last letter of owl.wav.
    for (int letter : {8, 14}) {
        SCOPED_TRACE(letter);
        const QTextCharFormat inserted = formatAt(editor_, letter), read = formatAt(reopened, letter);
        ASSERT_TRUE(read.isAnchor());
        EXPECT_TRUE(read.fontUnderline());
        EXPECT_EQ(inserted.fontUnderline(), read.fontUnderline());
        EXPECT_EQ(inserted.foreground().color().name().toStdString(), read.foreground().color().name().toStdString());
    }
    // Position 15 is the typed blank and 16 is the x.
    const QTextCharFormat after = formatAt(editor_, 16);
    EXPECT_FALSE(after.isAnchor());
    EXPECT_FALSE(after.fontUnderline());
    EXPECT_NE(after.foreground().color().name().toStdString(),
              formatAt(reopened, 8).foreground().color().name().toStdString());
}

TEST_F(MediaCommandsTest, ALinkOpensOnlyAnExistingDocumentAndNeverAProgram) {
    temp_.Write("user/Pictures/owl.wav", "RIFF....WAVE");
    // This file has a sound's ending too, so what refuses it has to be that it is a program, not
    // its name.
    temp_.Script("user/Pictures/tool.wav", "echo run");
    TMediaCommands::OpenLink(pictures_ + "missing.wav");
    TMediaCommands::OpenLink(pictures_ + "tool.wav");
    TMediaCommands::OpenLink("");
    TMediaCommands::OpenLink(pictures_ + "owl.wav");
    ASSERT_TRUE(WaitForFile(temp_, "opened"));
    // Only the document reached the opener: the refusals started nothing.
    EXPECT_EQ(temp_.Read("opened"), pictures_ + "owl.wav\n");
}

TEST_F(MediaCommandsTest, ANewPictureNameEndsSilentlyWhenBlankOrTakenAndIsRefusedAsAPath) {
    temp_.Write("user/Pictures/Dog.bmp", "old");
    // Cancel, blank and taken names end without a message. "dog" and " DOG " count as taken
    // because blanks are trimmed, the ending is added and case is ignored against Dog.bmp.
    // Separators, dot names and a zero byte are refused with an error. The last answer gives its
    // length, 3, since a string made from the literal alone would stop at the zero and be just
    // "a".
    const struct {
        std::optional<std::string> answer;
        bool refused;
    } cases[] = {{std::nullopt, false}, {"", false}, {"   ", false}, {"dog", false}, {" DOG ", false},
                 {"a/b", true},         {"..", true}, {".", true},   {"../x", true}, {"a\\b", true},
                 {std::string("a\0b", 3), true}};
    for (const auto& c : cases) {
        messages_.clear();
        answer_ = c.answer;
        // A value of its own shows that the parameter is left alone when no name results.
        std::string fileName = "unchanged";
        EXPECT_FALSE(commands_->AskNewPictureName(fileName));
        EXPECT_EQ(fileName, "unchanged");
        EXPECT_EQ(messages_.size(), c.refused ? 1u : 0u) << (c.answer ? *c.answer : "cancel");
        if (c.refused) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // a prefix.
            EXPECT_EQ(messages_[0].rfind("error: ", 0), 0u);
        }
    }
    // The question ends in a bar because the dialog starts with no suggested name.
    EXPECT_EQ(questions_.front(), "New Picture|Name of the picture|");
    commands_->CreatePicture();  // the last answer again: refused, nothing made
    EXPECT_EQ(PicturesFiles(), std::vector<std::string>{"Dog.bmp"});
    EXPECT_FALSE(temp_.Exists("user/b.bmp"));
    // Joined to the Pictures folder, "../x" would have landed here, one level up.
    EXPECT_FALSE(temp_.Exists("user/x.bmp"));
    EXPECT_EQ(temp_.Read("user/Pictures/Dog.bmp"), "old");
}

TEST_F(MediaCommandsTest, ANewPictureIsABlankBitmapHandedToThePaintProgram) {
    // The configured program gets its own arguments and then exactly the file.
    temp_.Script("paint tool", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$(dirname \"$0\")/painted.part\"; "
                               "mv \"$(dirname \"$0\")/painted.part\" \"$(dirname \"$0\")/painted\"");
    // The program path holds a blank and is therefore quoted, while the argument after it is not.
    // The quotes must be taken off and the blank kept, or the start would fail.
    temp_.Write("Dravona.cfg", "[Programs]\nPaint=\"" + temp_.path + "paint tool\" --new-window\n");
    answer_ = " Sunset ";
    commands_->CreatePicture();
    ASSERT_TRUE(WaitForFile(temp_, "painted"));
    // The script ends each argument with a bar, so a path split at a blank would show as extra
    // bars. The name was typed as " Sunset " and arrives trimmed and with its ending.
    EXPECT_EQ(temp_.Read("painted"), "--new-window|" + pictures_ + "Sunset.bmp|");
    QImage sheet;
    ASSERT_TRUE(sheet.load(QString::fromStdString(pictures_ + "Sunset.bmp")));
    EXPECT_EQ(sheet.pixelColor(0, 0), QColor(Qt::white));
    // The far corner is worked out from the loaded sheet, so the test does not fix the size of a
    // new picture.
    EXPECT_EQ(sheet.pixelColor(sheet.width() - 1, sheet.height() - 1), QColor(Qt::white));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(log_.empty());  // the command writes no action text
}

// No Dravona.cfg is written here, so no paint program is set and the picture goes to the document
// opener.
TEST_F(MediaCommandsTest, WithoutAPaintProgramTheOpenerGetsTheNewPicture) {
    answer_ = "Moon";
    commands_->CreatePicture();
    ASSERT_TRUE(WaitForFile(temp_, "opened"));
    EXPECT_EQ(temp_.Read("opened"), pictures_ + "Moon.bmp\n");
    EXPECT_TRUE(messages_.empty());
}

// The message names the picture and the setting that names a paint program.
std::string NoEditorMessage(const std::string& picture, const std::string& programFolder) {
    // The full text is built so that the tests can compare it exactly. programFolder must end in a
    // slash, as the file name follows directly.
    return "info: Could not start the default graphics editor for \"" + picture +
           "\": no program could be opened for the picture.\r\nThe paint program is named in " + programFolder +
           "Dravona.cfg, section [Programs], key \"Paint\".";
}

// The blank picture was made for a program that never opened it: it goes again, so the Pictures
// folder holds no sheet that is in no dream.
TEST_F(MediaCommandsTest, APaintProgramThatDoesNotStartShowsTheMessageAndRemovesTheBlankPicture) {
    temp_.Write("Dravona.cfg", "[Programs]\nPaint=" + temp_.path + "no-such-paint\n");
    answer_ = "Star";
    commands_->CreatePicture();
    // A program that cannot be started is known at once, so the message is there when
    // CreatePicture returns. The opener tests below have to wait instead.
    EXPECT_EQ(messages_, std::vector<std::string>{NoEditorMessage(pictures_ + "Star.bmp", temp_.path)});
    EXPECT_EQ(PicturesFiles(), std::vector<std::string>{});
}

// The desktop's opener starts, then finds no program for the picture and ends with a failure
// ("xdg-open: no method available"): the user hears so once it ended, and the blank picture goes.
TEST_F(MediaCommandsTest, AnOpenerThatFindsNoProgramShowsTheMessageAndRemovesTheBlankPicture) {
    platform::SetDocumentOpener(temp_.Script("failing opener", "exit 3"));
    answer_ = "Comet";
    commands_->CreatePicture();
    // qWaitFor keeps processing events while it waits, so a message raised later from the event
    // loop can come through.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !messages_.empty(); }, 20000));
    EXPECT_EQ(messages_, std::vector<std::string>{NoEditorMessage(pictures_ + "Comet.bmp", temp_.path)});
    EXPECT_EQ(PicturesFiles(), std::vector<std::string>{});
}

// A picture drawn on before the opener gave up (another program found it) is the user's: it stays.
TEST_F(MediaCommandsTest, APictureChangedBeforeTheOpenerFailedStays) {
    // The script writes to the picture and then fails. What it writes is no readable picture, so
    // it is the change that keeps the file, not whether it can be decoded.
    platform::SetDocumentOpener(temp_.Script("slow failing opener", "printf 'BM drawn' > \"$1\"; exit 3"));
    answer_ = "Drawn";
    commands_->CreatePicture();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !messages_.empty(); }, 20000));
    EXPECT_EQ(temp_.Read("user/Pictures/Drawn.bmp"), "BM drawn");
}

TEST_F(MediaCommandsTest, AFrameworkReplacesTheSelectionOrGoesInAtTheCaretInEitherEncoding) {
    // "Café" and a line break, once as Windows-1252 with CR LF, once as UTF-8 with LF.
    temp_.Write("ex/1252.txt", "Caf\xE9\r\nWho?");
    // A lone E9 byte before a line break is not valid UTF-8, while C3 A9 is, so the bytes alone
    // tell the two files apart.
    temp_.Write("ex/utf8.txt", "Caf\xC3\xA9\nWho?");
    editor_.setPlainText("ab");
    QTextCursor caret = editor_.textCursor();
    caret.setPosition(1);
    // textCursor returns a copy, so the moved caret counts only once it is set back.
    editor_.setTextCursor(caret);
    TMediaCommands::InsertFramework(editor_, temp_.path + "ex/1252.txt");
    // CR LF gives one line break here, just as the single LF does in the second file.
    EXPECT_EQ(editor_.toPlainText(), QString::fromUtf8("aCaf\xC3\xA9\nWho?b"));
    editor_.setPlainText("one two three");
    QTextCursor selection = editor_.textCursor();
    selection.setPosition(4);
    // Moving from 4 to 7 with the anchor kept selects "two", the part the framework replaces.
    selection.setPosition(7, QTextCursor::KeepAnchor);
    editor_.setTextCursor(selection);
    TMediaCommands::InsertFramework(editor_, temp_.path + "ex/utf8.txt");
    EXPECT_EQ(editor_.toPlainText(), QString::fromUtf8("one Caf\xC3\xA9\nWho? three"));
    editor_.setPlainText("kept");
    // The failed read must come before any change to the text, so "kept" is still there
    // afterwards.
    EXPECT_THROW(TMediaCommands::InsertFramework(editor_, temp_.path + "ex/gone.txt"), platform::Exception);
    EXPECT_EQ(editor_.toPlainText(), "kept");
}

TEST_F(MediaCommandsTest, TheMenuCommandsWithoutADreamAskForNothingAndWriteNothing) {
    // The prefix would tell a text written by the table from one written by the commands
    // themselves.
    mainapp::TCommandTable table([this](const std::string& text) { log_.push_back("table " + text); });
    commands_->AddTo(table);
    window_->Editor(mainapp::TEditorKind::Description).setReadOnly(false);
    // The file is not even created: the commands have to stop before they ask for one, which the
    // empty kinds_ shows.
    chosen_ = temp_.path + "music/owl.wav";
    table.Run("InsertPicture1");
    table.Run("InsertSound1");
    EXPECT_EQ(kinds_, std::vector<TMediaKind>{});
    EXPECT_EQ(log_, std::vector<std::string>{}) << "these commands write their own text, and only when they act";
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

}  // namespace
