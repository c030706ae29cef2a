#pragma once
// TLanguageDlg: "Languages", the shortlist of languages the user enters dreams in; the selected
// one is the default language. "Add Language" offers the languages of the system's language
// table (TInstallLangDlg). The form shows and collects; the list and its rules are a
// TLanguageShortlist. Nothing is written before SaveShortlist, which the caller runs after OK.

#include <QDialog>

#include <string>

#include "journal/languages/LanguageShortlist.h"

class QListWidget;
class QPushButton;

namespace platform::ui {
class THTMLView;
}

namespace journal::languages {

class TLanguageDlg : public QDialog {
public:
    explicit TLanguageDlg(QWidget* parent = nullptr);

    // Keeps CodesFolder (the folder of Codes.DAT) for "Add Language" and fills the shortlist from
    // the installed languages of IniFile (the user's Dravona.ini), the default selected.
    void LoadShortlist(const std::string& codesFolder, const std::string& iniFile);
    // Writes the shortlist and the selected language as the default to IniFile's [Language].
    void SaveShortlist(const std::string& iniFile);

    // "Add Language": shows the language table's list modally; on OK with a language after the
    // first selected, it joins the shortlist. Does nothing before LoadShortlist set a folder.
    void Button1Click();

    const TLanguageShortlist& Shortlist() const noexcept { return shortlist_; }
    QListWidget* ListBox1() const noexcept { return listBox_; }
    QPushButton* Button1() const noexcept { return button1_; }
    QPushButton* OKBtn() const noexcept { return okBtn_; }
    QPushButton* CancelBtn() const noexcept { return cancelBtn_; }
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer_; }

private:
    void Refill();

    TLanguageShortlist shortlist_;
    std::string codesFolder_;  // the folder of Codes.DAT; empty until LoadShortlist
    QListWidget* listBox_;
    QPushButton* button1_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
    platform::ui::THTMLView* htmlViewer_;
};

}  // namespace journal::languages
