#pragma once
// TInstallLangDlg: "Languages", the list of every language the system's language table
// (Codes.DAT) knows, in the table's order, from which the user picks one to add. The first
// language of the table is its placeholder and is never offered for adding: SelectedLanguage
// answers nothing for it, as for no selection. The main program's languages dialog and the
// administration program's first-run wizard use it.

#include <QDialog>

#include <cstdint>
#include <string>

class QListWidget;
class QPushButton;

namespace journal::languages {

class TInstallLangDlg : public QDialog {
public:
    explicit TInstallLangDlg(QWidget* parent = nullptr);

    // Fills the list from Codes.DAT in Folder (Windows-1252 path): every Language in index
    // order with its LanguageID. The table is closed again afterwards; a table that cannot be
    // opened raises the engine's error and leaves the list empty.
    void LoadLanguages(const std::string& folder);

    // The chosen language: true with its name and ID when a language after the first is
    // selected; false for the first or for none.
    bool SelectedLanguage(std::string& name, std::int32_t& languageID) const;

    QListWidget* ListBox1() const noexcept { return listBox_; }
    QPushButton* OKBtn() const noexcept { return okBtn_; }
    QPushButton* CancelBtn() const noexcept { return cancelBtn_; }

private:
    QListWidget* listBox_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
};

}  // namespace journal::languages
