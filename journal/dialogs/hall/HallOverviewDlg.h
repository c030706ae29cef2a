#pragma once
// The register overviews and the rebuild as forms: TScalesDlg lists the characters, emotions or
// objects with a readable coding and creates or edits them through the wizards; TInteractionDlg
// lists the social interactions; TRebuildHallDlg recomputes the kind flags. Each is created,
// opened on the user's Hall folder, shown modally and freed. The lists are read-only view grids
// whose Coding column the form draws from the register's coding rows.

#include <QDialog>

#include <memory>
#include <set>
#include <string>

#include "journal/analysis/HallOverview.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRect;

namespace controls {
class TViewGridPanel;
}
namespace platform {
class TDataSource;
class TField;
}  // namespace platform

namespace journal {

class TCharacterWizard;
class TEmotionWizard;
class TObjectWizard;
class TSocialWizard;

class TScalesDlg : public QDialog {
public:
    explicit TScalesDlg(QWidget* parent = nullptr);
    ~TScalesDlg() override;

    // The wizards New and Edit run (any may be null: the button then does nothing).
    void SetWizards(TCharacterWizard* character, TEmotionWizard* emotion, TObjectWizard* object);
    void OpenTables(const std::string& hallFolder) { overview_.OpenTables(hallFolder); }
    // A guest's overview: only the names given (those of the dreams the guest may see), and New
    // and Edit disabled, for a guest changes nothing of the register. REQUIRES: before
    // ShowOverview.
    void ShowGuestView(std::set<std::int32_t> names);
    void ShowOverview(int kind);

    void NewClick();
    void EditClick();

    TScalesOverview& Overview() noexcept { return overview_; }
    controls::TViewGridPanel* Grid() const noexcept { return grid_; }
    QPushButton* NewBtn() const noexcept { return newBtn_; }
    QPushButton* EditBtn() const noexcept { return editBtn_; }
    QPushButton* OKBtn() const noexcept { return okBtn_; }

private:
    void DrawCell(platform::TField* field, const QRect& rect, bool& handled);
    void Refresh();

    TScalesOverview overview_;
    std::unique_ptr<platform::TDataSource> listSource_;
    controls::TViewGridPanel* grid_;
    QPushButton* newBtn_;
    QPushButton* editBtn_;
    QPushButton* okBtn_;
    TCharacterWizard* characterWizard_ = nullptr;
    TEmotionWizard* emotionWizard_ = nullptr;
    TObjectWizard* objectWizard_ = nullptr;
};

class TInteractionDlg : public QDialog {
public:
    explicit TInteractionDlg(QWidget* parent = nullptr);
    ~TInteractionDlg() override;

    // New runs this wizard for a new interaction (null: nothing); Edit stays disabled.
    void SetWizard(TSocialWizard* wizard) noexcept { socialWizard_ = wizard; }
    // A guest's overview: only the names given, and New disabled. REQUIRES: before OpenTables.
    void ShowGuestView(std::set<std::int32_t> names);
    void OpenTables(const std::string& hallFolder);
    void NewClick();

    TInteractionOverview& Overview() noexcept { return overview_; }
    controls::TViewGridPanel* Grid() const noexcept { return grid_; }

private:
    TInteractionOverview overview_;
    std::unique_ptr<platform::TDataSource> listSource_;
    controls::TViewGridPanel* grid_;
    QPushButton* newBtn_;
    QPushButton* editBtn_;
    QPushButton* okBtn_;
    TSocialWizard* socialWizard_ = nullptr;
};

class TRebuildHallDlg : public QDialog {
public:
    explicit TRebuildHallDlg(QWidget* parent = nullptr);

    void OpenTables(const std::string& hallFolder) { rebuild_.OpenTables(hallFolder); }
    // Runs the rebuild; Close and the close box do nothing meanwhile. A failure shows the error.
    void GoClick();

    QPushButton* GoBtn() const noexcept { return goBtn_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }
    QProgressBar* ProgressBar1() const noexcept { return progressBar_; }
    bool Running() const noexcept { return running_; }

    void reject() override;
    void done(int result) override;

private:
    THallRebuild rebuild_;
    QLabel* label_;
    QPushButton* goBtn_;
    QPushButton* closeBtn_;
    QProgressBar* progressBar_;
    bool running_ = false;
};

}  // namespace journal
