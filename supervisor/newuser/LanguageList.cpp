#include "supervisor/newuser/WelcomeDlg.h"

#include <QListWidget>

#include <cstdint>

#include "journal/languages/InstallLangDlg.h"

namespace supervisor {

TLanguagePick ChooseLanguageFromList(const std::string& codesFolder, QWidget* parent) {
    journal::languages::TInstallLangDlg dialog(parent);
    dialog.LoadLanguages(codesFolder);
    TLanguagePick pick;
    pick.Ok = dialog.exec() == QDialog::Accepted;
    std::int32_t id = 0;
    // The dialog answers no language for its first row (the table's placeholder) or none.
    if (dialog.SelectedLanguage(pick.Language, id)) {
        pick.Row = dialog.ListBox1()->currentRow();
        pick.LanguageID = id;
    } else {
        pick.Row = dialog.ListBox1()->selectedItems().isEmpty() ? -1 : 0;
    }
    return pick;
}

}  // namespace supervisor
