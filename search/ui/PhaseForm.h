#pragma once
// TPhaseForm: the small "Building" window that follows a full index build: a reading and a
// writing gauge, optional statistics (word count, elapsed time, memory), Cancel while the build
// runs and Close when the window stays open after it. The build runs on the UI thread, so the
// window's steps are also where the program handles its events during a build: once per refresh
// interval and at the end of each phase, never in between.
//
// While a build runs the window is application-modal: only Cancel, its pop-up menu ("Expand" /
// "Shrink", "Auto Close") and a double click (which toggles the statistics) reach the program,
// so no command or close can start inside the pumped steps.

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;

namespace search {
class TAbstractDictionary;
class TMakeDictionary;
}  // namespace search

namespace search::ui {

class TPhaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TPhaseForm(QWidget* parent = nullptr);
    ~TPhaseForm() override;

    bool AutoClose() const noexcept { return autoClose_; }
    void SetAutoClose(bool value) noexcept { autoClose_ = value; }
    bool CanExpand() const noexcept { return canExpand_; }
    // Off also collapses the window.
    void SetCanExpand(bool value);
    bool Expanded() const noexcept { return expanded_; }
    // Shows or hides the statistics, the window growing or shrinking by their height; only while
    // CanExpand.
    void SetExpanded(bool value);
    int RefreshInterval() const noexcept { return refreshInterval_; }
    void SetRefreshInterval(int milliseconds) noexcept { refreshInterval_ = milliseconds; }

    // The maker's notifications while this window follows it (sender is the maker).
    void ReadingStep(TAbstractDictionary* sender);
    void WritingStep(TAbstractDictionary* sender);

    // Milliseconds of a steady clock (tests inject their own) and one turn of the event loop.
    std::function<std::int64_t()> Clock;
    std::function<void()> ProcessMessages;
    // Called when the window closes (the progress component forgets and frees it).
    std::function<void(TPhaseForm*)> OnClose;

    // Read-outs for tests and the progress component.
    bool CancelRequested() const noexcept { return cancelRequested_; }
    QProgressBar* ReadingGauge() const noexcept { return readingGauge_; }
    QProgressBar* WritingGauge() const noexcept { return writingGauge_; }
    QPushButton* CancelButton() const noexcept { return cancelButton_; }
    QPushButton* CloseButton() const noexcept { return closeButton_; }
    // Test hooks: StatisticsPanel, WordCountLabel, ElapsedLabel and RefreshCount (the number of
    // refreshes done).
    QWidget* StatisticsPanel() const noexcept { return statistics_; }
    QLabel* WordCountLabel() const noexcept { return wordCount_; }
    QLabel* ElapsedLabel() const noexcept { return elapsed_; }
    QMenu* PopupMenu() const noexcept { return menu_; }
    int RefreshCount() const noexcept { return refreshCount_; }
    // Fills the pop-up menu's captions and check as it does on opening.
    void UpdateMenu();
    // The Cancel button's action.
    void CancelBuild();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void reject() override;

private:
    void Begin(TMakeDictionary& maker);
    void Refresh(TMakeDictionary& maker, bool reading, bool forced);
    void Finish();
    bool RefreshDue(const TAbstractDictionary& maker);

    bool autoClose_ = true;
    bool canExpand_ = true;
    bool expanded_ = true;
    int refreshInterval_ = 500;
    bool cancelRequested_ = false;
    bool finishing_ = false;
    TMakeDictionary* maker_ = nullptr;
    std::int64_t startTick_ = 0;
    std::int64_t lastRefresh_ = 0;
    bool refreshPending_ = true;  // the first step refreshes at once
    int refreshCount_ = 0;

    QWidget* statistics_ = nullptr;
    QLabel* wordCount_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* memory_ = nullptr;
    QLabel* maxMemory_ = nullptr;
    QProgressBar* readingGauge_ = nullptr;
    QProgressBar* writingGauge_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* expandAction_ = nullptr;
    QAction* autoCloseAction_ = nullptr;
};

}  // namespace search::ui
