/*
 * Builds the interval dialog in code and moves its values between the widgets and their two
 * stores. The interval values live in the ini file, while the startup box mirrors the autostart
 * entry. LoadSettings has to run before SaveSettings, because it also remembers the ini file name
 * that saving writes to. OK and Cancel both end in SettingsBtnClick, where the tag decides between
 * saving and rejecting.
 */
#include "reminder/ConfigDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/QtText.h"
#include "reminder/Autostart.h"

namespace reminder {
namespace {
// Tags tell SettingsBtnClick which button was used.
constexpr int kOkTag = 101;
constexpr int kResetTag = 103;
constexpr int kCancelTag = 104;
}  // namespace

TConfigDlg::TConfigDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName("ConfigDlg");
    setWindowTitle("Tessaly - Interval settings");
    setFont(QFont("Arial"));
    // Qt knows this path only once the application object exists, so the dialog must be created
    // after it.
    ProgramPath = platform::ui::FromQString(QCoreApplication::applicationFilePath());

    auto* grid = new QGridLayout;
    RadioButton1 = new QRadioButton("Fixed interval:", this);
    RadioButton2 = new QRadioButton("Random interval:", this);
    // Radio buttons with the same parent exclude each other, so checking one clears the other
    // without a button group.
    RadioButton2->setChecked(true);
    FixedEdit = new QLineEdit(this);
    RandomEdit1 = new QLineEdit(this);
    RandomEdit2 = new QLineEdit(this);
    for (QLineEdit* edit : {FixedEdit, RandomEdit1, RandomEdit2}) {
        edit->setMaximumWidth(60);
        // The dialog itself filters the keys of these three edits in eventFilter.
        edit->installEventFilter(this);
    }
    grid->addWidget(RadioButton1, 0, 0, 1, 5);
    grid->addWidget(new QLabel("Every", this), 1, 0);
    grid->addWidget(FixedEdit, 1, 1);
    grid->addWidget(new QLabel("minutes.", this), 1, 2);
    grid->addWidget(RadioButton2, 2, 0, 1, 5);
    grid->addWidget(new QLabel("Between", this), 3, 0);
    grid->addWidget(RandomEdit1, 3, 1);
    grid->addWidget(new QLabel("and", this), 3, 2);
    grid->addWidget(RandomEdit2, 3, 3);
    grid->addWidget(new QLabel("minutes.", this), 3, 4);
    CheckBoxRunAtStartup = new QCheckBox("Run at startup", this);
    CheckBoxRunAtStartup->setLayoutDirection(Qt::RightToLeft);  // caption on the left
    CheckBoxRunAtStartup->setToolTip("Let this application run at startup");
    grid->addWidget(CheckBoxRunAtStartup, 4, 0, 1, 5);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setToolTip("Save settings and close window");
    OKBtn->setDefault(true);
    ResetBtn = new QPushButton("&Reset", this);
    ResetBtn->setToolTip("Reload all settings");
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setToolTip("Cancel modifications and close window");
    // The fields are found by these names (a driving test reads them through its link).
    RadioButton1->setObjectName("RadioButton1");
    RadioButton2->setObjectName("RadioButton2");
    FixedEdit->setObjectName("FixedEdit");
    RandomEdit1->setObjectName("RandomEdit1");
    RandomEdit2->setObjectName("RandomEdit2");
    CheckBoxRunAtStartup->setObjectName("CheckBoxRunAtStartup");
    OKBtn->setObjectName("OKBtn");
    ResetBtn->setObjectName("ResetBtn");
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(ResetBtn);
    buttons->addWidget(CancelBtn);
    auto* main = new QVBoxLayout(this);
    // The grid was made without a parent; adding it here hands it to the dialog's main layout,
    // which then owns it.
    main->addLayout(grid);
    main->addLayout(buttons);

    // OK is the click that reaches the number conversions in SaveSettings, which can raise, so its
    // handler is wrapped in Guarded. Cancel only rejects.
    connect(OKBtn, &QPushButton::clicked, this, platform::ui::Guarded([this]() { SettingsBtnClick(kOkTag); }));
    connect(ResetBtn, &QPushButton::clicked, this, [this]() { ResetBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this]() { SettingsBtnClick(kCancelTag); });
    (void)kResetTag;
    CheckBoxRunAtStartup->setFocus();
}

// The last argument of each ini read stands in for a missing key, so a new file shows 5 minutes
// fixed and 5 to 20 minutes random.
void TConfigDlg::LoadSettings(const std::string& iniFileName) {
    iniFileName_ = iniFileName;
    platform::TIniFile ini(iniFileName_);
    CheckBoxRunAtStartup->setChecked(IsInRunKey("Tessaly"));
    if (ini.ReadBool("Timer", "Random", false)) RadioButton1->setChecked(true);
    FixedEdit->setText(QString::number(ini.ReadInteger("Timer", "Fixed Interval", 5)));
    RandomEdit1->setText(QString::number(ini.ReadInteger("Timer", "Minimum Interval", 5)));
    RandomEdit2->setText(QString::number(ini.ReadInteger("Timer", "Maximum Interval", 20)));
}

void TConfigDlg::SaveSettings() {
    if (CheckBoxRunAtStartup->isChecked())
        AddToRunKey("Tessaly", ProgramPath);
    else
        RemoveFromRunKey("Tessaly");
    platform::TIniFile ini(iniFileName_);
    ini.WriteBool("Timer", "Random", RadioButton1->isChecked());
    // Each text is converted before its key is written, so an edit that fails keeps its old stored
    // value. With RandomEdit1 empty, for example, the new fixed interval is already stored and
    // both random limits stay as they were.
    ini.WriteInteger("Timer", "Fixed Interval", platform::StrToInt(platform::ui::FromQString(FixedEdit->text())));
    ini.WriteInteger("Timer", "Minimum Interval", platform::StrToInt(platform::ui::FromQString(RandomEdit1->text())));
    ini.WriteInteger("Timer", "Maximum Interval", platform::StrToInt(platform::ui::FromQString(RandomEdit2->text())));
}

void TConfigDlg::SettingsBtnClick(int tag) {
    // 102 saves just like OK; any other tag rejects without writing.
    if (tag == kOkTag || tag == 102) {
        SaveSettings();  // a conversion error keeps the dialog open
        accept();
    } else {
        reject();
    }
}

// Puts the default values into the widgets without reading or writing the ini file, so nothing is
// stored until OK. The startup box keeps its state.
void TConfigDlg::ResetBtnClick() {
    RadioButton1->setChecked(false);
    // Qt does not let the checked button of an exclusive pair be unchecked directly, so it is this
    // line that moves the choice over.
    RadioButton2->setChecked(true);
    FixedEdit->setText("5");
    RandomEdit1->setText("5");
    RandomEdit2->setText("20");
}

bool TConfigDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only digits and backspace can be typed into the minute edits.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Returning true swallows the key. A minus sign is printable and no digit, so it is
        // dropped; Backspace gives a control character and arrow keys give no text, so both go on
        // to the edit.
        if (!text.isEmpty() && text[0].isPrint() && !(text[0] >= '0' && text[0] <= '9')) return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace reminder
