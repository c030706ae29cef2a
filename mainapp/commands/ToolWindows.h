#pragma once
// The windows of the main window's tool commands (the Symbol, Scale, Options and Help menus).
// Each command creates the window or module it needs, prepares it, shows it modally and frees
// it; while it lives, its reference in the window's TToolWindows names it, and the reference is
// cleared and the window freed also when its preparation fails (TOnDemand). While a window
// shows, ToolDialog names it.

#include <functional>

class QDialog;

namespace journal {
class TAuthorDlg;
class TChartForm;
class TDictBrowseDlg;
class TInteractionDlg;
class TRebuildHallDlg;
class TScalesDlg;
namespace languages {
class TLanguageDlg;
}  // namespace languages
}  // namespace journal

namespace mainapp {

class TAboutBox;
class TColoringDlg;
class TFontDlg;
class TTourDlg;
class TVersionDlg;

// How the tool commands show their windows modally: the dialog's result. Empty: the dialog runs
// its own loop.
using TToolDialogRunner = std::function<int(QDialog& dialog)>;

// The tool commands' windows, as the main window keeps them and hands them to the command groups
// that show them.
class TToolWindows {
public:
    TToolWindows() = default;
    TToolWindows(const TToolWindows&) = delete;
    TToolWindows& operator=(const TToolWindows&) = delete;

    // The references of the commands' windows: each names its window while a command has it,
    // and is null otherwise.
    journal::TDictBrowseDlg* DictBrowseDlg = nullptr;
    journal::TAuthorDlg* AuthorDlg = nullptr;
    journal::TScalesDlg* ScalesDlg = nullptr;
    journal::TInteractionDlg* InteractionDlg = nullptr;
    journal::TChartForm* ChartForm = nullptr;
    journal::TRebuildHallDlg* RebuildHallDlg = nullptr;
    TFontDlg* FontDlg = nullptr;
    journal::languages::TLanguageDlg* LanguageDlg = nullptr;
    TColoringDlg* ColoringDlg = nullptr;
    TTourDlg* TourDlg = nullptr;
    TVersionDlg* VersionDlg = nullptr;
    TAboutBox* AboutBox = nullptr;

    // How Show shows a window (a test puts its own here).
    TToolDialogRunner Runner;

    // Shows dialog modally through Runner, ToolDialog naming it meanwhile; the dialog's result.
    int Show(QDialog& dialog);
    // Test hook: the window a command shows modally now; nullptr while none shows.
    QDialog* ToolDialog() const noexcept { return shown_; }

private:
    QDialog* shown_ = nullptr;
};

}  // namespace mainapp
