/*
 * Drives the program's windows without a person: tests call the click handlers or press the
 * buttons, then look at widgets, recorded messages and the files left in a temporary folder.
 * Message boxes go to a recorder and modal dialogs to callbacks such as RunDialog, so nothing
 * waits for input. The recorder and the folder fixture change process-wide settings, the message
 * presenter and the resource folder, so they are declared before the windows that use them and
 * undo their change on destruction.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdlib>
#include <vector>

#include "TestFolder.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Timer.h"
#include "reminder/AnchorsForm.h"
#include "reminder/Autostart.h"
#include "reminder/ConfigDlg.h"
#include "reminder/RealityForm.h"
#include "reminder/TessalyApp.h"

using namespace reminder;

namespace {

// Answers every message dialog with OK and records its text.
struct TMessageRecorder {
    TMessageRecorder() {
        // The callback holds this object's address, so the recorder must stay in place while
        // installed. Returning at once keeps a modal message from blocking the test.
        previous = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            texts.push_back(r.Text);
            return platform::ui::mrOk;
        });
    }
    // Putting back the earlier presenter lets recorders nest and leaves no callback pointing at a
    // dead object.
    ~TMessageRecorder() { platform::ui::SetMessagePresenter(previous); }
    std::vector<std::string> texts;
    platform::ui::MessagePresenter previous;
};

// A program folder with the pictures and an isolated autostart folder.
struct TProgramFolder : TTestFolder {
    // The base class has already made the folder, so path can be used here. XDG_CONFIG_HOME is
    // where desktop programs look for autostart entries; pointing it into the folder keeps the
    // user's real entries untouched.
    TProgramFolder() {
        platform::ui::SetResourceFolder(std::string(DRAVONA_DIST_DIR) + "/Resources/");
        ::setenv("XDG_CONFIG_HOME", (path + "config").c_str(), 1);
    }
    ~TProgramFolder() { platform::ui::SetResourceFolder(""); }
};

}  // namespace

TEST(GuiCheckWindow, EllipseMaskAndAnswers) {
    TProgramFolder folder;
    TMessageRecorder messages;
    TRealityForm form;
    // The corner point lies outside the ellipse and the second point well inside it.
    EXPECT_FALSE(form.mask().contains(QPoint(5, 5)));
    EXPECT_TRUE(form.mask().contains(QPoint(200, 100)));

    // Each row gives the stored answer, whether Yes is clicked, and whether the dream message is
    // due. It is due when the click contradicts the answer, in any letter case: "no" with Yes,
    // "YES" with No. The comparison does not trim, so " No" matches neither word and stays silent.
    struct Case {
        const char* answer;
        bool yes;
        bool dreaming;
    } cases[] = {
        {"No", true, true}, {"no", true, true}, {" No", true, false}, {"Yes", true, false},
        {"YES", false, true}, {"No", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        messages.texts.clear();
        form.SetAnswer(c.answer);
        form.show();
        c.yes ? form.YesBtnClick() : form.NoBtnClick();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(messages.texts, c.dreaming ? std::vector<std::string>{"You must be dreaming!"} : std::vector<std::string>{})
            << c.answer;
    }
    EXPECT_TRUE(messages.texts.empty());  // the pictures were found
}

TEST(GuiCheckWindow, KeyColourPixelsKeepTheDestination) {
    QImage bitmap(4, 2, QImage::Format_RGB32);
    bitmap.fill(QColor(0, 0, 0));
    // Drawn at offset (1, 1), this one red pixel lands on (2, 1) of the target. The black pixels
    // around it must leave the green showing, as at (1, 1) and (3, 2).
    bitmap.setPixel(1, 0, qRgb(200, 10, 10));
    QImage target(6, 4, QImage::Format_RGB32);
    target.fill(QColor(0, 200, 0));
    {
        // The painter must be destroyed before the pixels are read, hence the block.
        QPainter painter(&target);
        DrawTransparentBitmap(painter, bitmap, 1, 1);
    }
    EXPECT_EQ(target.pixel(2, 1), qRgb(200, 10, 10));
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 200, 0));
    EXPECT_EQ(target.pixel(3, 2), qRgb(0, 200, 0));
}

TEST(GuiCheckWindow, MissingPictureIsNamedAndItsAreaStaysBlack) {
    TTestFolder empty;
    TMessageRecorder messages;
    platform::ui::SetResourceFolder(empty.path);
    // The picture is looked up while the form is built, so the folder can be reset right after and
    // the message is already recorded.
    TRealityForm form;
    platform::ui::SetResourceFolder("");
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("CRYSTAL"), std::string::npos);
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(100, 150)), QColor(Qt::black));
}

TEST(GuiConfigDlg, LoadResetCancelAndSave) {
    TProgramFolder folder;
    const std::string ini = folder.path + "Tessaly.ini";
    // Random=1 selects RadioButton1, which goes with the fixed interval, despite the key's name.
    // The maximum is absent here, so the dialog shows the default of 20.
    folder.Write("Tessaly.ini", "[Timer]\r\nRandom=1\r\nFixed Interval=10\r\n");
    {
        TConfigDlg dialog;
        dialog.LoadSettings(ini);
        EXPECT_TRUE(dialog.RadioButton1->isChecked());
        EXPECT_EQ(dialog.FixedEdit->text(), "10");
        EXPECT_EQ(dialog.RandomEdit2->text(), "20");
        // Reset changes only the controls. Cancelling afterwards must leave the file byte for byte
        // as it was.
        dialog.ResetBtnClick();
        EXPECT_TRUE(dialog.RadioButton2->isChecked());
        dialog.SettingsBtnClick(104);  // Cancel
    }
    EXPECT_EQ(folder.Read("Tessaly.ini"), "[Timer]\r\nRandom=1\r\nFixed Interval=10\r\n");
    {
        TConfigDlg dialog;
        dialog.LoadSettings(ini);
        dialog.RadioButton2->setChecked(true);
        // A minimum above the maximum is accepted here, since the schedule puts the two bounds in
        // order when it draws.
        dialog.RandomEdit1->setText("30");
        dialog.RandomEdit2->setText("10");
        dialog.SettingsBtnClick(101);
    }
    platform::TIniFile check(ini);
    // The defaults passed to these reads differ from the expected values, so a key that was not
    // written makes the check fail.
    EXPECT_FALSE(check.ReadBool("Timer", "Random", true));
    EXPECT_EQ(check.ReadInteger("Timer", "Minimum Interval", 0), 30);  // stored as typed
    EXPECT_EQ(check.ReadInteger("Timer", "Maximum Interval", 0), 10);
}

TEST(GuiConfigDlg, NonNumberKeepsTheDialogOpenAndEarlierKeysWritten) {
    TProgramFolder folder;
    TMessageRecorder messages;
    const std::string ini = folder.path + "Tessaly.ini";
    TConfigDlg dialog;
    dialog.LoadSettings(ini);
    dialog.RadioButton1->setChecked(true);
    dialog.FixedEdit->setText("15");
    dialog.RandomEdit1->setText("");  // left empty
    dialog.show();
    // Keys are written one by one, with the flag and the fixed interval before the minimum. The
    // empty field stops the save there: what was written stays, the minimum is never stored, and
    // the error arrives as one message while the dialog stays open.
    dialog.OKBtn->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(messages.texts.size(), 1u);
    platform::TIniFile check(ini);
    EXPECT_TRUE(check.ReadBool("Timer", "Random", false));
    EXPECT_EQ(check.ReadInteger("Timer", "Fixed Interval", 0), 15);
    EXPECT_FALSE(check.ValueExists("Timer", "Minimum Interval"));
}

TEST(GuiConfigDlg, RunAtStartupEntry) {
    TProgramFolder folder;
    // Blanks, quotes, percent and dollar signs all have a special meaning in the Exec line of a
    // desktop entry, so this path fails to come back whole if any of them is left unescaped.
    const std::string program = folder.path + "my \"progs\" 100%/Tess$aly";
    {
        TConfigDlg dialog;
        // The path must be set before saving, because it is what the startup entry will run.
        dialog.ProgramPath = program;
        dialog.LoadSettings(folder.path + "Tessaly.ini");
        EXPECT_FALSE(dialog.CheckBoxRunAtStartup->isChecked());
        dialog.CheckBoxRunAtStartup->setChecked(true);
        dialog.SettingsBtnClick(101);
    }
    const std::string entry = folder.Read("config/autostart/tessaly.desktop");
    // The folders made for the entry are the user's alone, as every folder the suite makes.
    for (const char* made : {"config", "config/autostart"}) {
        struct stat info {};
        // lstat looks at the name itself, so a symbolic link in place of the folder would not pass
        // with its target's mode.
        ASSERT_EQ(::lstat((folder.path + made).c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
    const size_t exec = entry.find("Exec=");
    ASSERT_NE(exec, std::string::npos);
    // The value starts five characters after the key, past "Exec=", and ends before the line
    // break. Splitting it again must give exactly one argument, the program path.
    const std::string value = entry.substr(exec + 5, entry.find('\n', exec) - exec - 5);
    EXPECT_EQ(SplitExecLine(value), std::vector<std::string>{program});

    // A spelling in other letter case counts; Hidden=true switches an entry off.
    ::rename((folder.path + "config/autostart/tessaly.desktop").c_str(),
             (folder.path + "config/autostart/TESSALY.desktop").c_str());
    EXPECT_TRUE(IsInRunKey("Tessaly"));
    folder.Write("config/autostart/TESSALY.desktop", "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(IsInRunKey("Tessaly"));
    // Removal finds the entry in its other spelling too, and also when it is hidden.
    RemoveFromRunKey("Tessaly");
    EXPECT_FALSE(folder.Exists("config/autostart/TESSALY.desktop"));
}

TEST(GuiAnchorsForm, NewEditDeleteOnTheActivePage) {
    TAnchorsForm form;
    TAnchors anchors;
    const TLines questions{"Is this real;or not?;maybe"}, tasks{"t"};
    anchors.SetLists(&questions, &tasks);
    form.LoadLists(anchors);
    // Stands in for the modal value dialog: it sees the dialog already filled, changes it as a
    // user would, and returns true for OK.
    form.RunValueDialog = [](QDialog& dialog) {
        if (auto* q = dynamic_cast<TQuestionValuesDlg*>(&dialog)) {
            EXPECT_TRUE(q->RadioButton1->isChecked());  // "maybe" shows Yes
            q->RadioButton2->setChecked(true);
        }
        return true;
    };
    form.NewBtnClick();  // the "Used Anchors" page: nothing happens
    EXPECT_EQ(form.Questions().size(), 1u);
    EXPECT_FALSE(form.NewBtn->isEnabled());

    form.PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(form.NewBtn->isEnabled());
    // No row is selected by the test itself, so editing works only because loading the lists
    // leaves one selected. The text keeps its inner semicolon, and only the part after the last
    // one, "maybe", is replaced by "No".
    form.EditBtnClick();
    EXPECT_EQ(form.Questions(), TLines{"Is this real;or not?;No"});
    std::string text, answer;
    form.GetQuestion(0, text, answer);
    EXPECT_EQ(text, "Is this real;or not?");
    EXPECT_EQ(answer, "No");

    form.RunValueDialog = [](QDialog&) { return true; };  // OK on an empty dialog
    // An untouched dialog gives an empty text with Yes chosen, and it is still added, at the end
    // of the list.
    form.NewBtnClick();
    EXPECT_EQ(form.Questions().back(), ";Yes");

    form.PageControl1->setCurrentIndex(2);
    // Removes the only task, so the next two calls run with no selection and must do nothing.
    form.DeleteBtnClick();
    EXPECT_TRUE(form.Tasks().empty());
    form.DeleteBtnClick();  // nothing selected: nothing happens
    form.EditBtnClick();
}

TEST(GuiTessaly, ChecksCommandsAndASecondStart) {
    TProgramFolder folder;
    TMessageRecorder messages;
    folder.Write("Anchors.cfg", "%%Questions\r\nCan I fly?;No\r\n");
    // Used=5 is out of range and is rewritten as 0 during construction. The fixed interval of 0
    // keeps the real timer from firing, so the ticks below are the ones the test makes itself.
    folder.Write("Tessaly.ini", "[Anchors]\r\nUsed=5\r\n[Timer]\r\nRandom=1\r\nFixed Interval=0\r\n");
    TTessalyApp app(folder.path + "Tessaly");
    EXPECT_EQ(folder.Read("Tessaly.ini").find("Used=0") != std::string::npos, true);
    EXPECT_EQ(app.Timer().Interval(), 0u);

    app.Timer1Timer();
    ASSERT_TRUE(app.isVisible());
    // The caption shows the question without its answer, which is kept aside for the click.
    EXPECT_EQ(app.RxLabel1->Caption(), "Can I fly?");
    EXPECT_TRUE(app.YesBtn->isVisible());
    EXPECT_FALSE(app.CloseBtn->isVisible());

    // An unanswered check stays as it is at the next tick.
    app.RxLabel1->SetCaption("unchanged");
    app.Timer1Timer();
    EXPECT_EQ(app.RxLabel1->Caption(), "unchanged");

    // A second start while a check shows only brings it to the front.
    int dialogs = 0;
    // Replaces the modal loop. The schedule must be suspended while a dialog is open and balanced
    // back to zero afterwards, even on Cancel; otherwise checks would stop coming.
    app.RunDialog = [&](QDialog& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.windowTitle(), "Tessaly - Interval settings");
        EXPECT_GT(app.Schedule().SuspendCount(), 0);
        return static_cast<int>(QDialog::Rejected);
    };
    app.ActivateInstance("Tessaly");
    EXPECT_EQ(dialogs, 0);
    // Yes contradicts the stored "No", so the message appears. The click also ends the check,
    // which is why the next activation opens the settings dialog instead.
    app.YesBtnClick();
    EXPECT_EQ(messages.texts, std::vector<std::string>{"You must be dreaming!"});
    app.ActivateInstance("Tessaly");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(app.Schedule().SuspendCount(), 0);

    // The anchors file disappears: the check says so, with the path, and only Close.
    ::unlink((folder.path + "Anchors.cfg").c_str());
    app.Timer1Timer();
    EXPECT_TRUE(app.RxLabel1->Caption().startsWith("Can not find the file containing the reality checks: "));
    EXPECT_TRUE(app.CloseBtn->isVisible());
    EXPECT_FALSE(app.YesBtn->isVisible());

    bool ended = false;
    app.OnExit = [&]() { ended = true; };
    app.ExitTessaly1Click();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(app.isVisible());
}

TEST(GuiTessaly, AnchorsEditorOkWritesFileAndChoice) {
    TProgramFolder folder;
    TMessageRecorder messages;
    TTessalyApp app(folder.path + "Tessaly");  // no anchors file yet
    app.RunDialog = [](QDialog& dialog) {
        // The reference cast throws if another dialog is passed, so a wrong form fails the test at
        // once.
        auto& form = dynamic_cast<TAnchorsForm&>(dialog);
        form.ListBox2->addItem("Look at your hands.");
        form.BothRadio->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    };
    app.Anchors1Click();
    // The file did not exist before, and OK creates it. The empty questions section is still
    // written, followed by the blank line that separates the two.
    EXPECT_EQ(folder.Read("Anchors.cfg"), "%%Questions\r\n\r\n%%Tasks\r\nLook at your hands.\r\n");
    EXPECT_EQ(app.AnchorsUsed(), 2);
    EXPECT_NE(folder.Read("Tessaly.ini").find("Used=2"), std::string::npos);
}

TEST(GuiHandler, ThrowingSlotIsShownAndTheProgramGoesOn) {
    TMessageRecorder messages;
    QPushButton button;
    // Qt does not support exceptions leaving a slot, so the wrapper has to catch them and show the
    // text as a message.
    QObject::connect(&button, &QPushButton::clicked, &button,
                     platform::ui::Guarded([]() { throw platform::EConvertError("'x' is not a valid integer value"); }));
    button.click();
    // A second click shows that the first failure left the button and its handler working.
    button.click();
    EXPECT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[0], "'x' is not a valid integer value");
}
