/*
 * Builds the hidden check window with its tray menu and timer, then alternates between showing
 * checks and running dialogs. A timer tick draws a check, dresses the window for it and shows it,
 * unless one is still showing. The dialog commands share one frame: suspend the timer, hide the
 * check, run the dialog, apply an accepted result, resume. The anchors and the choice of lists
 * live in members, while the interval settings are read from the ini file whenever an interval is
 * drawn.
 */
#include "reminder/TessalyApp.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include <cstdlib>
#include <sys/stat.h>

#include "platform/core/CodePage.h"
#include "platform/core/ScopeExit.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Sound.h"
#include "platform/ui/Timer.h"
#include "platform/ui/TrayIcon.h"
#include "reminder/AboutBox.h"
#include "reminder/AnchorsForm.h"
#include "reminder/ConfigDlg.h"
#include "reminder/ReminderSettings.h"

namespace reminder {
namespace {

// Paths are held as Windows-1252 bytes, so stat gets a UTF-8 copy. A folder, or any failure of
// stat, counts as no file.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(platform::Win1252ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only a dot after the last slash starts an extension: "/opt/app.d/tessaly" becomes
// "/opt/app.d/tessaly.ini", not "/opt/app.ini".
std::string ChangeExtension(const std::string& path, const std::string& ext) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + ext;
    return path + ext;
}

}  // namespace

// Gives the schedule the form's timer. A test run can shorten the minute (TESSALY_TEST_MINUTE_MS).
class TTessalyApp::TimerPort : public ICheckTimer {
public:
    explicit TimerPort(platform::ui::TTimer& timer) : timer_(timer) {
        if (const char* minute = std::getenv("TESSALY_TEST_MINUTE_MS")) minuteMs_ = std::strtoul(minute, nullptr, 10);
    }
    void SetInterval(uint32_t milliseconds) override {
        // Dividing first turns the interval into whole minutes: 300000 ms with a 50 ms minute
        // gives 5 * 50 = 250 ms. An interval of 0 stays 0 and so still never fires.
        timer_.SetInterval(minuteMs_ > 0 ? milliseconds / 60000u * minuteMs_ : milliseconds);
    }
    void SetEnabled(bool enabled) override { timer_.SetEnabled(enabled); }

private:
    platform::ui::TTimer& timer_;
    unsigned long minuteMs_ = 0;
};

TTessalyApp::TTessalyApp(const std::string& programFile, QWidget* parent) : TRealityForm(parent) {
    setObjectName("TessalyApp");
    setWindowTitle("Tessaly");
    RxLabel1->setGeometry(24, 80, 360, 50);
    RxLabel1->SetAlignment(Qt::AlignHCenter | Qt::AlignTop);
    RxLabel1->SetWordWrap(true);
    RxLabel1->SetColors(Qt::white, QColor(0, 255, 255));
    QFont labelFont("Arial");
    labelFont.setPixelSize(16);
    RxLabel1->setFont(labelFont);
    RxLabel1->SetCaption("Are you in your bed sleeping?");
    // The normal size is remembered because Timer1Timer changes the label's font for the
    // missing-file text.
    savedFontSize_ = labelFont.pixelSize();

    // The folder keeps its closing slash, so file names are simply appended. A program name
    // without a slash leaves it empty, and the files are then sought in the current directory.
    const size_t slash = programFile.rfind('/');
    programFolder_ = slash == std::string::npos ? std::string() : programFile.substr(0, slash + 1);
    iniFile_ = ChangeExtension(programFile, ".ini");
    anchorsFile_ = programFolder_ + "Anchors.cfg";
    try {
        anchors_.LoadFromFile(anchorsFile_);
    } catch (const platform::Exception&) {
        // A missing file is no error at start: the checks say so, and the editor creates it.
    }
    anchorsUsed_ = ReadAnchorsUsed(iniFile_);

    // Both hooks are called through these members later, so a replacement made after construction
    // takes effect. RunDialog must not return before the dialog is finished, since RunCommand acts
    // on its result.
    RunDialog = [](QDialog& dialog) { return dialog.exec(); };
    OnExit = []() { QApplication::quit(); };

    popup_ = new QMenu(this);
    QAction* about = popup_->addAction("About...");
    QAction* anchors = popup_->addAction("Edit Anchors...");
    QAction* interval = popup_->addAction("Interval settings...");
    popup_->addSeparator();
    QAction* exitAction = popup_->addAction("Exit Tessaly");
    about->setObjectName("About1");
    anchors->setObjectName("Anchors1");
    interval->setObjectName("IntervalSettings1");
    exitAction->setObjectName("ExitTessaly1");
    connect(about, &QAction::triggered, this, platform::ui::Guarded([this]() { About1Click(); }));
    connect(anchors, &QAction::triggered, this, platform::ui::Guarded([this]() { Anchors1Click(); }));
    connect(interval, &QAction::triggered, this, platform::ui::Guarded([this]() { IntervalSettings1Click(); }));
    connect(exitAction, &QAction::triggered, this, platform::ui::Guarded([this]() { ExitTessaly1Click(); }));

    QIcon icon(platform::ui::ToQString(platform::ui::FindResourceFile("TESSALY", {"png"})));
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    setWindowIcon(icon);
    tray_ = new platform::ui::TTrayIcon(icon, "Tessaly", popup_, "Tessaly - Reminder", this);
    tray_->OnDoubleClick = platform::ui::Guarded([this]() { IntervalSettings1Click(); });
    tray_->Show();

    // The port refers to the timer and the schedule to the port, hence this order. The schedule is
    // declared after the port and so is destroyed before it.
    timer_ = new platform::ui::TTimer(this);
    timer_->OnTimer = [this]() { Timer1Timer(); };
    timerPort_ = std::make_unique<TimerPort>(*timer_);
    schedule_ = std::make_unique<TReminderSchedule>(*timerPort_, ClockSeededRandom());
    // The interval is set before the first resume. The schedule starts with a suspend count of 1,
    // so this single ResumeTimer is what starts the timer.
    SetTimerInterval();
    schedule_->ResumeTimer();
}

// Defined here because the unique_ptr to TimerPort needs the complete class to delete it.
TTessalyApp::~TTessalyApp() = default;

// An accepted settings dialog takes effect through the ini file, which is read afresh here; each
// call also draws a new interval.
void TTessalyApp::SetTimerInterval() { schedule_->SetTimerInterval(ReadTimerSettings(iniFile_)); }

void TTessalyApp::Timer1Timer() {
    if (isVisible()) {
        // The last check is unanswered: it stays as it is.
        raise();
        activateWindow();
        return;
    }
    SetHideTaskbarButton(true);
    // The file is looked for at every check, so removing it while the program runs brings up the
    // missing-file text although the lists are still in memory.
    const TCheck check = PickAnchor(anchors_, anchorsUsed_, FileExists(anchorsFile_), pickedAnswer_);
    // When no question is drawn this passes on the earlier answer; the Yes and No buttons are
    // hidden in that case.
    SetAnswer(pickedAnswer_);
    YesBtn->setVisible(check.IsQuestion);
    NoBtn->setVisible(check.IsQuestion);
    CloseBtn->setVisible(!check.IsQuestion);
    QFont font = RxLabel1->font();
    if (check.MissingFile) {
        // Derived from the saved size, not the label's current one, so repeated missing-file
        // checks stay at 14 pixels rather than shrinking to 12, 10 and so on. The other branch
        // must set 16 again because the label keeps its font between checks.
        font.setPixelSize(savedFontSize_ - 2);
        RxLabel1->SetCaption(platform::ui::ToQString(check.Text + platform::AnsiLowerCase(anchorsFile_)));
    } else {
        font.setPixelSize(savedFontSize_);
        RxLabel1->SetCaption(platform::ui::ToQString(check.Text));
        if (!check.EmptyList) PlayCheckSound();
    }
    RxLabel1->setFont(font);
    // Shown last, so the window never appears with the previous check's text or buttons.
    show();
}

void TTessalyApp::PlayCheckSound() { platform::ui::PlaySoundFile(programFolder_ + "Check.wav"); }

// Closing the window does not end the program, because main turns off quitting on the last closed
// window.
void TTessalyApp::HideCheck() {
    if (isVisible()) close();
}

// The reference open is the member belonging to one command, null while its dialog is closed.
// Asking again for an open dialog only brings it forward, without a second suspension.
void TTessalyApp::RunCommand(QDialog*& open, const std::function<std::unique_ptr<QDialog>()>& create,
                             const std::function<void(QDialog&)>& prepare,
                             const std::function<void(QDialog&)>& confirmed) {
    if (open != nullptr) {
        open->raise();
        open->activateWindow();
        return;
    }
    schedule_->SuspendTimer();
    HideCheck();
    std::unique_ptr<QDialog> dialog = create();
    open = dialog.get();
    dialogOpen_ = dialog.get();
    // Declared after dialog, so it runs before the dialog is destroyed and no member is left
    // pointing at a dead one. It also runs when a later step throws, and after confirmed, so a
    // newly drawn interval is in place before the timer resumes.
    platform::TScopeExit closed{[this, &open] {
        open = nullptr;
        dialogOpen_ = nullptr;
        schedule_->ResumeTimer();
    }};
    prepare(*dialog);
    if (RunDialog(*dialog) == QDialog::Accepted) confirmed(*dialog);
}

void TTessalyApp::About1Click() {
    RunCommand(
        aboutBox_,
        [this]() {
            auto box = std::make_unique<TAboutBox>(this);
            box->SetHideTaskbarButton(true);
            return std::unique_ptr<QDialog>(std::move(box));
        },
        [](QDialog&) {}, [](QDialog&) {});
}

void TTessalyApp::Anchors1Click() {
    RunCommand(
        anchorsForm_,
        [this]() {
            auto form = std::make_unique<TAnchorsForm>(this);
            form->SetHideTaskbarButton(true);
            return std::unique_ptr<QDialog>(std::move(form));
        },
        [this](QDialog& d) {
            // The cast holds because RunCommand passes back the dialog made by the create step
            // above.
            auto& form = static_cast<TAnchorsForm&>(d);
            form.LoadLists(anchors_);
            (anchorsUsed_ == 0 ? form.QuestionsRadio : anchorsUsed_ == 1 ? form.TasksRadio : form.BothRadio)
                ->setChecked(true);
        },
        [this](QDialog& d) {
            auto& form = static_cast<TAnchorsForm&>(d);
            const TLines questions = form.Questions(), tasks = form.Tasks();
            // The stored lists change only here, after acceptance; a cancelled edit leaves them
            // alone.
            anchors_.SetLists(&questions, &tasks);
            anchors_.SaveToFile();
            // The reverse of the mapping in the prepare step. It comes after the save, so if
            // saving throws, both the member and the ini key keep their earlier choice.
            anchorsUsed_ = form.QuestionsRadio->isChecked() ? 0 : form.TasksRadio->isChecked() ? 1 : 2;
            WriteAnchorsUsed(iniFile_, anchorsUsed_);
        });
}

// Also reached by a double click on the tray icon and by a later start of the program.
void TTessalyApp::IntervalSettings1Click() {
    RunCommand(
        configDlg_, [this]() { return std::unique_ptr<QDialog>(std::make_unique<TConfigDlg>(this)); },
        [this](QDialog& d) { static_cast<TConfigDlg&>(d).LoadSettings(iniFile_); },
        [this](QDialog&) { SetTimerInterval(); });
}

void TTessalyApp::ExitTessaly1Click() {
    // Has no matching resume, so no check comes up while the program ends. With one dialog open
    // the count goes to 2, and that dialog's own resume brings it only to 1.
    schedule_->SuspendTimer();
    HideCheck();
    tray_->Hide();
    if (OnExit) OnExit();
}

void TTessalyApp::ActivateInstance(const std::string&) {
    // The dialog is tested first: a check is hidden when a dialog opens, so the dialog is what the
    // user is working with.
    if (dialogOpen_ != nullptr) {
        dialogOpen_->raise();
        dialogOpen_->activateWindow();
        return;
    }
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    IntervalSettings1Click();
}

void TTessalyApp::AppMinimize() { HideCheck(); }

}  // namespace reminder
