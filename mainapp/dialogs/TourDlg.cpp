/*
 * Lets the user pick one recording from a fixed set and plays it in a modal window. A demo's index
 * ties the parts together: the same number selects its row in kDemos, its radio button and,
 * through Recording, its path. SetDemoFolder has to run before a demo can be played; it stores the
 * folder and has OfferRecordings match the buttons to the files. Button1Click reads the choice
 * back from the buttons, as no separate selection is stored.
 */
#include "mainapp/dialogs/TourDlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "journal/shared/DravonaError.h"
#include "mainapp/dialogs/DemoPlayer.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace mainapp {

using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;

namespace {

struct TDemo {
    const char* caption;
    const char* file;
};
// The fourth demo is never offered.
constexpr int kShownDemos = 3;
// Row i belongs to radio_[i], so reordering rows moves caption and file together, but the offered
// demos must stay in the first kShownDemos rows.
constexpr TDemo kDemos[4] = {
    {"Adding a new entry to a custom dictionary", "Dict.avi"},
    {"Adding a character to the list and viewing the charts", "Chart.avi"},
    {"Using the Exercise suggestions", "Method.avi"},
    {"Searching on themes and finding lucid dreams", "Search.avi"},
};

}  // namespace

TTourDlg::TTourDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Try A Demo!"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Available demo's:"), this));
    for (int i = 0; i < 4; ++i) {
        radio_[i] = new QRadioButton(QString::fromLatin1(kDemos[i].caption), this);
        radio_[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        layout->addWidget(radio_[i]);
    }
    radio_[0]->setChecked(true);
    radio_[3]->setVisible(false);
    auto* hint = new QLabel(QStringLiteral("Notes: Dragging text is done with the right mouse button. To activate the "
                                           "Games and Methods the left button is doubleclicked."),
                            this);
    hint->setWordWrap(true);
    hint->setFrameShape(QFrame::Panel);
    layout->addWidget(hint);
    checkBox1_ = new QCheckBox(QStringLiteral("Show at start up"), this);
    checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
    auto* row = new QHBoxLayout;
    row->addWidget(checkBox1_);
    row->addStretch(1);
    playBtn_ = new QPushButton(QStringLiteral("Play"), this);
    playBtn_->setObjectName(QStringLiteral("PlayBtn"));
    playBtn_->setDefault(true);
    closeBtn_ = new QPushButton(QStringLiteral("Close"), this);
    closeBtn_->setObjectName(QStringLiteral("CloseBtn"));
    // Keeps Play the default button even while Close has the focus.
    closeBtn_->setAutoDefault(false);
    row->addWidget(playBtn_);
    row->addWidget(closeBtn_);
    layout->addLayout(row);
    connect(playBtn_, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);
}

// The check comes before the assignment, so after the exception an earlier folder and its offered
// buttons are still in force.
void TTourDlg::SetDemoFolder(const std::string& folder) {
    if (!platform::DirectoryExists(folder))
        throw journal::EDravonaError(platform::Format(
            "The demo folder %s containing the AVI animations has disappeared.", {folder}));
    demoFolder_ = folder;
    OfferRecordings();
}

std::string TTourDlg::Recording(int index) const {
    return platform::IncludeTrailingPathDelimiter(demoFolder_) + kDemos[index].file;
}

void TTourDlg::OfferRecordings() {
    int first = -1;
    for (int i = 0; i < kShownDemos; ++i) {
        const bool present = platform::FileExists(Recording(i));
        // isHidden, set here, is the test used later instead of isVisible, because a child of a
        // dialog that is not yet shown counts as not visible.
        radio_[i]->setHidden(!present);
        if (present && first < 0) first = i;
    }
    const int checked = CheckedDemo();
    // With only Chart.avi and Method.avi present, first is 1 and the checked button 0 is hidden,
    // so button 1 gets the check. With no recording at all, the check stays on a hidden button,
    // which Button1Click ignores.
    if (first >= 0 && (checked < 0 || radio_[checked]->isHidden())) radio_[first]->setChecked(true);
    playBtn_->setEnabled(first >= 0);
}

int TTourDlg::CheckedDemo() const {
    for (int i = 0; i < 4; ++i)
        if (radio_[i]->isChecked()) return i;
    return -1;
}

void TTourDlg::Button1Click() {
    if (demoFolder_.empty()) throw journal::EDravonaError("Missing AVI folder in TTourDlg");
    const int demo = CheckedDemo();
    if (demo < 0 || radio_[demo]->isHidden()) return;
    const std::string path = Recording(demo);
    // The file is tested again because it may have gone since the buttons were offered. After
    // that, played carries the player's own result, so both failures end in the same message.
    bool played = platform::FileExists(path);
    if (played) {
        TDemoPlayer player(radio_[demo]->text(), path, this);
        player.exec();
        played = !player.Failed();
    }
    if (!played)
        MessageDlg(platform::Format("The demo %s could not be played.", {path}), TMsgDlgType::mtError,
                   platform::ui::mbOK, this);
}

}  // namespace mainapp
