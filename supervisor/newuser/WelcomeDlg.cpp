/*
 * Builds the wizard's window in the constructor and turns button presses into moves of steps_,
 * which holds the current page. A click on Next or Previous first lets steps_ decide, then
 * ShowPage copies the resulting page, button state and caption to the widgets, and last the focus
 * is set. The chosen language lives in language_, while the folder and the name live in their edit
 * fields and are read out on demand. The answers stay readable after the dialog has closed, as
 * long as the object exists.
 */
#include "supervisor/newuser/WelcomeDlg.h"

#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/program/Application.h"
#include "platform/ui/QtText.h"
#include "supervisor/newuser/NewUser.h"

namespace supervisor {

namespace {

using platform::ui::FromQString;
using platform::ui::ToQString;

QLabel* WrappedLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Points the caller's layout variable at the new page's layout, so the addWidget calls that follow
// fill that page. The stack numbers pages in the order they are added, which makes the order of
// the AddPage calls part of the numbering.
QWidget* AddPage(QStackedWidget* notebook, QVBoxLayout*& layout) {
    auto* page = new QWidget(notebook);
    layout = new QVBoxLayout(page);
    notebook->addWidget(page);
    return page;
}

}  // namespace

TWelcomeDlg::TWelcomeDlg(std::string configFile, std::string codesFolder, QWidget* parent)
    : QDialog(parent), configFile_(std::move(configFile)), codesFolder_(std::move(codesFolder)) {
    setObjectName("WelcomeDlg");
    setWindowTitle("New User Wizard");
    setMinimumWidth(440);

    Notebook1 = new QStackedWidget(this);
    QVBoxLayout* layout = nullptr;

    // 0: Default
    QWidget* page = AddPage(Notebook1, layout);
    TitleLabel = new QLabel("Welcome to Dravona!", page);
    QFont big = TitleLabel->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    TitleLabel->setFont(big);
    Label1 = WrappedLabel("This seems to be the first time you run Dravona 3.0.", page);
    Label2 = WrappedLabel("Dravona will create a new \"Dreamers\" folder for saving your dreams. If you prefer another "
                          "folder, make sure you choose an empty one.",
                          page);
    // The field and its browse button share one container widget, so SetAddUserMode can hide both
    // with a single call.
    DirectoryEdit1 = new QWidget(page);
    auto* folderRow = new QHBoxLayout(DirectoryEdit1);
    folderRow->setContentsMargins(0, 0, 0, 0);
    FolderEdit = new QLineEdit(DirectoryEdit1);
    FolderEdit->setObjectName("FolderEdit");
    auto* browse = new QToolButton(DirectoryEdit1);
    browse->setText("...");
    folderRow->addWidget(FolderEdit);
    folderRow->addWidget(browse);
    // The casts give the braced list one element type; without them the loop would not compile, as
    // the labels and the container are different pointer types.
    for (QWidget* w : {static_cast<QWidget*>(TitleLabel), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                       DirectoryEdit1})
        layout->addWidget(w);
    layout->addStretch();

    // 1: Personal
    page = AddPage(Notebook1, layout);
    layout->addWidget(WrappedLabel("Please give your name as you want it used by Dravona.", page));
    layout->addWidget(WrappedLabel("Your name will be used to create your first personal dream dictionary and for the "
                                   "legend of various charts.",
                                   page));
    auto* nameRow = new QHBoxLayout;
    auto* nameCaption = new QLabel("Name", page);
    NameEdit = new QLineEdit(page);
    NameEdit->setObjectName("NameEdit");
    nameCaption->setBuddy(NameEdit);
    nameRow->addWidget(nameCaption);
    nameRow->addWidget(NameEdit);
    layout->addLayout(nameRow);
    layout->addStretch();

    // 2: Language
    page = AddPage(Notebook1, layout);
    QLabel* languageTitle = new QLabel("Primary language", page);
    languageTitle->setFont(big);
    layout->addWidget(languageTitle);
    layout->addWidget(WrappedLabel("Although the dream dictionary is in english, Dravona can work with other languages. "
                                   "Please select your first preference.",
                                   page));
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel("Primary language:", page));
    LanguageLabel = new QLabel(page);
    QFont bold = LanguageLabel->font();
    bold.setBold(true);
    LanguageLabel->setFont(bold);
    languageRow->addWidget(LanguageLabel);
    languageRow->addStretch();
    LangListBtn = new QPushButton("Select From List", page);
    LangListBtn->setObjectName("LangListBtn");
    languageRow->addWidget(LangListBtn);
    layout->addLayout(languageRow);
    layout->addStretch();

    // 3 and 4 are never reached.
    Notebook1->addWidget(new QWidget(Notebook1));
    Notebook1->addWidget(new QWidget(Notebook1));

    // 5: Finish
    page = AddPage(Notebook1, layout);
    LastLabel = WrappedLabel("Tip: For a quick introduction to Dravona 3.0 view the AVI animations.", page);
    layout->addWidget(LastLabel);
    layout->addWidget(WrappedLabel("Press \"finish\" to close this dialog and to continue with the main program.", page));
    layout->addStretch();

    PreviousBtn = new QPushButton("<< Previous", this);
    PreviousBtn->setObjectName("PreviousBtn");
    NextBtn = new QPushButton(kNextCaption, this);
    NextBtn->setObjectName("NextBtn");
    CancelBtn = new QPushButton("Cancel", this);
    // Return always means Next, whichever button has the focus; space presses the focused one.
    NextBtn->setDefault(true);
    // Push buttons in a QDialog are auto-default and would take Return over from Next once
    // focused. The browse button needs no such call, being a QToolButton.
    for (QPushButton* b : {PreviousBtn, CancelBtn, LangListBtn}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PreviousBtn);
    buttons->addWidget(NextBtn);
    buttons->addWidget(CancelBtn);
    auto* main = new QVBoxLayout(this);
    // Stretch 1 gives the notebook the spare height, so the button row stays at the bottom when
    // the window grows.
    main->addWidget(Notebook1, 1);
    main->addLayout(buttons);

    connect(PreviousBtn, &QPushButton::clicked, this, platform::ui::Guarded([this] { PreviousBtnClick(); }));
    connect(NextBtn, &QPushButton::clicked, this, platform::ui::Guarded([this] { NextBtnClick(); }));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(LangListBtn, &QPushButton::clicked, this, platform::ui::Guarded([this] { LangListBtnClick(); }));
    connect(browse, &QToolButton::clicked, this, platform::ui::Guarded([this] { BrowseFolder(); }));

    LanguageLabel->setText(ToQString(language_.Name()));
    // Has to come after the buttons are made, since it sets their state and caption. It opens page
    // 0 with Previous disabled.
    ShowPage();
    NextBtn->setFocus();
}

// Moves the picker's starting place along with the field. Text typed into the field by hand does
// not reach pickerFolder_, so the picker then still opens at the last folder set here.
void TWelcomeDlg::SetFolder(const std::string& folder) {
    FolderEdit->setText(ToQString(folder));
    pickerFolder_ = folder;
}

// The text just as typed: a blank one is caught by TWelcomeSteps::Next, and trimming and the
// trailing slash are left to WriteDreamFolder.
std::string TWelcomeDlg::GetFolder() const { return FromQString(FolderEdit->text()); }

// The first page still appears in this mode, but with its folder row hidden. FolderRequired must
// go false with it, or an empty field the user cannot see would hold Next on that page.
void TWelcomeDlg::SetAddUserMode() {
    TitleLabel->setText("New user");
    Label1->setText("This wizard will help to setup a new user");
    Label2->clear();
    DirectoryEdit1->hide();
    steps_.FolderRequired = false;
    LastLabel->setText("Restart Dravona to have the new user log in.");
}

// The namespace is spelled out because this member hides the free function of the same name.
void TWelcomeDlg::WriteDreamFolder() { supervisor::WriteDreamFolder(configFile_, GetFolder()); }

std::string TWelcomeDlg::LanguageName() const { return language_.Name(); }

std::string TWelcomeDlg::UserName() const {
    // The name is stored text (the folder's name, the dictionary's author): a character the code
    // page lacks takes its closest form, which the field shows once Next has taken the name.
    return FromQString(NameEdit->text(), platform::TUnmapped::Transliterate);
}

// Holds no state of its own, so it can run after any change of steps_, even when the page stayed
// the same.
void TWelcomeDlg::ShowPage() {
    Notebook1->setCurrentIndex(steps_.Page());
    PreviousBtn->setEnabled(steps_.PreviousEnabled());
    NextBtn->setText(steps_.NextCaption());
}

void TWelcomeDlg::NextBtnClick() {
    std::string name = UserName();
    // Noted before Next, which may change the page. Asking afterwards would miss the case where
    // the name was accepted and the wizard moved on.
    const bool onNamePage = steps_.Page() == kNamePage;
    const TWelcomeSteps::TMove move = steps_.Next(GetFolder(), name);
    // Written back for a refused name too, so the field shows the text that was checked: " Anna "
    // becomes "Anna".
    if (onNamePage) NameEdit->setText(ToQString(name));
    if (move == TWelcomeSteps::TMove::Finished) {
        accept();
        return;
    }
    // Also reached when the page stayed; after a refused name the focus thus returns to the name
    // field.
    ShowPage();
    if (steps_.Page() == kNamePage) NameEdit->setFocus();
    if (steps_.Page() == kLanguagePage) LangListBtn->setFocus();
}

void TWelcomeDlg::PreviousBtnClick() {
    steps_.Previous();
    ShowPage();
    if (steps_.Page() == kNamePage) NameEdit->setFocus();
    if (steps_.Page() == kLanguagePage) LangListBtn->setFocus();
}

// Does nothing without a codes folder or a chooser. The label changes only when Apply took the
// pick, so it keeps matching language_.
void TWelcomeDlg::LangListBtnClick() {
    if (codesFolder_.empty() || !LanguageChooser) return;
    if (language_.Apply(LanguageChooser(codesFolder_, this))) LanguageLabel->setText(ToQString(language_.Name()));
}

void TWelcomeDlg::BrowseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), ToQString(pickerFolder_),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // The picker answers an empty string when the user cancels; the field and the starting place
    // then stay as they were.
    if (chosen.isEmpty()) return;
    // The picker's path comes without a trailing slash, which folders need here: "/data/dreams"
    // becomes "/data/dreams/". Going through SetFolder also makes the next browse start there.
    SetFolder(FromQString(chosen) + "/");
}

}  // namespace supervisor
