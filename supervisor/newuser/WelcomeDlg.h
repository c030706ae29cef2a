#pragma once
// "New User Wizard": collects the users folder (first run only), the new user's name and the
// dictionary language, page by page. TWelcomeSteps decides the pages and the name's check,
// TWizardLanguage the language; the window shows them. It creates nothing itself: the main
// window's AddUser reads the answers once the wizard closed with OK.

#include <QDialog>

#include <functional>
#include <string>

#include "supervisor/newuser/WelcomeSteps.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace supervisor {

// Shows the language list of the language table in codesFolder and answers the user's pick.
using TLanguageChooser = std::function<TLanguagePick(const std::string& codesFolder, QWidget* parent)>;
// The language settings' own dialog ("Languages") over codesFolder's Codes.DAT.
TLanguagePick ChooseLanguageFromList(const std::string& codesFolder, QWidget* parent);

class TWelcomeDlg : public QDialog {
public:
    // configFile: the shared configuration file ("Dravona.cfg"); codesFolder: the folder of the
    // language table (none: the language cannot be changed).
    TWelcomeDlg(std::string configFile, std::string codesFolder, QWidget* parent = nullptr);

    // The folder field's text and the folder picker's starting place.
    void SetFolder(const std::string& folder);
    std::string GetFolder() const;
    // The wizard of the Add User button: other texts, no folder field.
    void SetAddUserMode();
    // Records the folder field's folder (with a trailing "/") as the users folder.
    void WriteDreamFolder();

    void PreviousBtnClick();
    void NextBtnClick();
    void LangListBtnClick();

    int LanguageID() const { return language_.ID(); }
    std::string LanguageName() const;
    std::string UserName() const;
    int Page() const { return steps_.Page(); }

    // Replaces the language list (tests); by default ChooseLanguageFromList.
    TLanguageChooser LanguageChooser = ChooseLanguageFromList;

    QStackedWidget* Notebook1;
    QLabel* TitleLabel;
    QLabel* Label1;
    QLabel* Label2;
    QWidget* DirectoryEdit1;
    QLineEdit* FolderEdit;  // the folder field's text, inside DirectoryEdit1
    QLineEdit* NameEdit;
    QLabel* LanguageLabel;
    QPushButton* LangListBtn;
    QLabel* LastLabel;
    QPushButton* PreviousBtn;
    QPushButton* NextBtn;
    QPushButton* CancelBtn;

private:
    void ShowPage();
    void BrowseFolder();

    std::string configFile_;
    std::string codesFolder_;
    std::string pickerFolder_;  // where the folder picker opens
    TWelcomeSteps steps_;
    TWizardLanguage language_;
};

}  // namespace supervisor
