#pragma once
// TScalesDlg: the register overview of one kind as a form: it lists the characters, emotions or
// objects with a readable coding and creates or edits them through the wizards. It is created,
// opened on the user's Hall folder, shown modally and freed. The list is a read-only view grid
// whose Coding column the form draws from the register's coding rows (OverviewParts.h).

#include <QDialog>

#include <memory>
#include <set>
#include <string>

#include "journal/analysis/HallOverview.h"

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

}  // namespace journal
