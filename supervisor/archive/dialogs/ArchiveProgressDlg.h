#pragma once
// The small progress window that backup, restore and the new user's template show while they
// work: a busy indicator, a line saying what is being done and a bar of the percentage done.
//
// While working the window is application-modal and the work runs on the program's one thread;
// each step of progress repaints the window and lets the window system show it, but takes no
// keys or clicks, so nothing else can start until the work is done.

#include <QDialog>

#include <chrono>
#include <string>

#include "supervisor/archive/WorkDisplay.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace supervisor {

// Paints files moving from one folder to another, a little further at each repaint.
class TBusyIndicator : public QWidget {
public:
    explicit TBusyIndicator(QWidget* parent = nullptr);
    void Start();
    void Stop();
    // Test hook: true between Start and Stop.
    bool Running() const { return running_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool running_ = false;
    std::chrono::steady_clock::time_point started_;
};

class TArchiveProgressDlg : public QDialog, public TWorkDisplay {
public:
    TArchiveProgressDlg(const char* caption, const char* label, QWidget* parent);

    // Shows the window with LABEL and starts the indicator.
    void BeginWork(const std::string& label) override;
    // Moves the bar and lets the window be painted.
    void SetPercent(int percent) override;
    // Stops the indicator and hides the window.
    void EndWork() override;

    QWidget* StatusPanel;
    QProgressBar* ProgressBar1;
    QWidget* MainPanel;
    TBusyIndicator* Animate1;
    QLabel* Label1;

private:
    void Pump();
    std::chrono::steady_clock::time_point lastPaint_;
};

}  // namespace supervisor
