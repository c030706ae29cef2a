#pragma once
// Tessaly's main form: the check window itself, with the tray icon and its menu, the interval
// timer and the commands. The form is created hidden and only ever shown as the check window;
// closing it hides it, and only "Exit Tessaly" ends the program.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "reminder/Anchors.h"
#include "reminder/RealityForm.h"
#include "reminder/ReminderSchedule.h"

class QAction;
class QMenu;

namespace platform::ui {
class TTimer;
class TTrayIcon;
}  // namespace platform::ui

namespace reminder {

class TTessalyApp : public TRealityForm {
public:
    // ProgramFile is the executable's full path: the ini file, the anchors file and the check
    // sound lie beside it.
    explicit TTessalyApp(const std::string& programFile, QWidget* parent = nullptr);
    ~TTessalyApp() override;

    void Timer1Timer();
    void About1Click();
    void Anchors1Click();
    void IntervalSettings1Click();
    void ExitTessaly1Click();
    // A later start of the program: opens the interval settings when no check is showing,
    // else brings the check to the front.
    void ActivateInstance(const std::string& commandLine);
    void AppMinimize();

    const std::string& IniFile() const { return iniFile_; }
    const std::string& AnchorsFile() const { return anchorsFile_; }
    int AnchorsUsed() const { return anchorsUsed_; }  // test hook
    const TAnchors& Anchors() const { return anchors_; }
    TAnchors& Anchors() { return anchors_; }
    // Test hook: the schedule behind the timer.
    TReminderSchedule& Schedule() { return *schedule_; }
    platform::ui::TTimer& Timer() { return *timer_; }
    QMenu* PopupMenuTray() const { return popup_; }

    // Runs a modal dialog and answers its result; tests replace it.
    std::function<int(QDialog&)> RunDialog;
    // Called when the program is to end; by default quits the application.
    std::function<void()> OnExit;

private:
    class TimerPort;
    void SetTimerInterval();
    void HideCheck();
    void PlayCheckSound();
    // The frame shared by the three dialog commands.
    void RunCommand(QDialog*& open, const std::function<std::unique_ptr<QDialog>()>& create,
                    const std::function<void(QDialog&)>& prepare, const std::function<void(QDialog&)>& confirmed);

    std::string programFolder_;
    std::string iniFile_;
    std::string anchorsFile_;
    TAnchors anchors_;
    int savedFontSize_ = 16;
    int anchorsUsed_ = 0;
    std::string pickedAnswer_;
    platform::ui::TTimer* timer_;
    std::unique_ptr<TimerPort> timerPort_;
    std::unique_ptr<TReminderSchedule> schedule_;
    QMenu* popup_;
    platform::ui::TTrayIcon* tray_;
    QDialog* aboutBox_ = nullptr;     // each set while its dialog is open
    QDialog* anchorsForm_ = nullptr;
    QDialog* configDlg_ = nullptr;
    QDialog* dialogOpen_ = nullptr;
};

}  // namespace reminder
