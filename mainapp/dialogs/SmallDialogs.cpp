/*
 * Builds the small windows for the about box, the demo chooser, the exercise page and the release
 * notes. Each is constructed empty; the caller then hands it a page or a folder, which fills it.
 * The about box also listens to the keys of the whole application while it exists and sends
 * clicked links to the mailer, the browser or its own viewer. In the demo chooser one index links
 * a radio button, its caption and its recording, and only recordings present on disk are offered.
 */
#include "mainapp/dialogs/SmallDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "journal/Utilities.h"
#include "mainapp/dialogs/DemoPlayer.h"
#include "journal/shared/DravonaError.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::MessageDlg;
using platform::ui::ToQString;
using platform::ui::TMsgDlgType;

namespace {

// The browse cursor of the suite's pages, when the program folder has its picture.
void SetBrowseCursor(QWidget& viewer) {
    const QImage picture = platform::ui::LoadResourceImage("BROWSECURSOR");
    // A missing picture leaves the viewer's own cursor in place.
    if (!picture.isNull()) viewer.setCursor(QCursor(QPixmap::fromImage(picture), 1, 1));
}

QPushButton* CloseButton(QDialog& dialog, QBoxLayout& layout, const char* caption) {
    // The stretch comes before the button and pushes it to the right edge. The row is added to the
    // end of layout, so callers add their other parts first.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* button = new QPushButton(QString::fromLatin1(caption), &dialog);
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(button);
    layout.addLayout(row);
    return button;
}

// Any answer other than Yes, such as closing the box, counts as no.
bool Yes(const std::string& question, QWidget* parent) {
    return MessageDlg(question, TMsgDlgType::mtConfirmation, platform::ui::mbYes | platform::ui::mbNo, parent) ==
           platform::ui::mrYes;
}

}  // namespace

// ---- TAboutBox ----

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    htmlViewer_ = new platform::ui::THTMLView(tabs_);
    htmlViewer_->setObjectName(QStringLiteral("HTMLViewer1"));
    SetBrowseCursor(*htmlViewer_->viewport());
    // Link clicks come to this dialog, which decides by the link's text where they go.
    htmlViewer_->OnHotSpotClick = [this](const std::string& url) { HTMLViewer1HotSpotClick(url); };
    tabs_->addTab(htmlViewer_, QStringLiteral("Acknowledgments"));

    auto* info = new QWidget(tabs_);
    auto* form = new QFormLayout(info);
    QFont labelFont(QStringLiteral("Arial"));
    QFont valueFont(QStringLiteral("Arial"));
    valueFont.setBold(true);
    valueFont.setItalic(true);
    // Adds one line to the form and returns its value label, still empty, for SetVersionInfo to
    // fill.
    auto row = [&](const char* caption, const char* name) {
        auto* label = new QLabel(QString::fromLatin1(caption), info);
        label->setFont(labelFont);
        auto* value = new QLabel(info);
        value->setObjectName(QString::fromLatin1(name));
        value->setFont(valueFont);
        form->addRow(label, value);
        return value;
    };
    versionLabel_ = row("Build version:", "VersionLabel");
    commentLabel_ = row("Build comments:", "CommentLabel");
    distributionLabel_ = row("Distribution point:", "DistributionLabel");
    driverLabel_ = row("Language driver:", "DriverLabel");
    tabs_->addTab(info, QStringLiteral("Version information"));
    layout->addWidget(tabs_, 1);
    CloseButton(*this, *layout, "OK");
    resize(480, 360);

    // The form sees every key before its controls.
    qApp->installEventFilter(this);
}

// The filter was put on the application and not on this dialog, so it is taken off again before
// the dialog is gone.
TAboutBox::~TAboutBox() { qApp->removeEventFilter(this); }

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // An application filter sees the events of every object, so all but key presses sent to
    // widgets are passed by. Each path returns false: the filter only listens, and the controls
    // still get their keys.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // isAncestorOf() holds only within one window, so keys typed in a message box opened over this
    // dialog do not count.
    if (widget != this && !isAncestorOf(widget)) return false;
    // A key a control leaves goes on to its parents as the same event: it counts once.
    if (event == lastKey_ && lastReceiver_ != nullptr && widget != lastReceiver_ && widget->isAncestorOf(lastReceiver_))
        return false;
    // The first receiver is remembered along with the event, because a later key's event may lie
    // at the same address. A key passed on arrives at a parent of that receiver, while a new key
    // starts at the focused control again. The parents return above without replacing the
    // receiver, so each is compared with the control where the key began.
    lastKey_ = event;
    lastReceiver_ = widget;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Arrow keys have no text and Enter gives a control character, so neither reaches the key
    // buffer.
    if (text.size() == 1 && text.at(0).isPrint()) FormKeyPress(FromQString(text).front());
    return false;
}

void TAboutBox::SetVersionInfo(const std::string& version, const std::string& comment,
                               const std::string& distribution) {
    versionLabel_->setText(ToQString(version));
    commentLabel_->setText(ToQString(comment));
    distributionLabel_->setText(ToQString(distribution));
    driverLabel_->setText(QStringLiteral("Standard ascii driver"));
}

void TAboutBox::LoadPage(const std::string& fileName) { htmlViewer_->LoadFromFile(fileName); }

void TAboutBox::FormKeyPress(char key) {
    // Upper case makes "dr" and "DR" the same.
    keyBuffer_ += static_cast<char>(platform::AnsiUpperChar(static_cast<unsigned char>(key)));
    if (keyBuffer_ == "DR")
        MessageDlg("Standard ascii driver", TMsgDlgType::mtInformation, platform::ui::mbOK, this);
    // The buffer keeps the first two keys for good: after "DR", an "x" makes "DRX", which fails
    // the test above and is cut back to "DR". The message therefore comes once, when the second
    // key completes the pair, and "XDR" never brings it.
    if (keyBuffer_.size() > 2) keyBuffer_.erase(2, 1);
}

void TAboutBox::HTMLViewer1HotSpotClick(const std::string& url) {
    // The mail test comes first, so a mail link that has "http" somewhere in its text still goes
    // to the mailer. The test for "http" takes https links too.
    if (url.find("mailto:") != std::string::npos) {
        OpenMailLink(url);
    } else if (url.find("http") != std::string::npos) {
        OpenWebLink(url);
    } else {
        // Any other link is taken as a page for this viewer; when it expands to nothing, the
        // current page stays.
        const std::string page = htmlViewer_->ExpandLink(url);
        if (!page.empty()) htmlViewer_->LoadFromFile(page);
    }
}

void TAboutBox::OpenMailLink(const std::string& url) {
    // The caller has already found "mailto:" in url, and 7 is its length. The address is only for
    // the message below; the desktop gets the whole link.
    const std::string address = url.substr(url.find("mailto:") + 7);
    if (!Yes("Dravona will have the desktop start your mailer. Continue?", this)) return;
    // Results below 33 count as failure, as with the Windows ShellExecute call.
    if (journal::ShellOpen(url) < 33)
        MessageDlg(platform::Format("The desktop could not open the link. Please start your mailer manually and use "
                                    "%s as the email address.",
                                    {address}),
                   TMsgDlgType::mtInformation, platform::ui::mbOK, this);
}

void TAboutBox::OpenWebLink(const std::string& url) {
    // The full link is shown before anything is opened, and without a Yes nothing happens.
    if (!Yes(platform::Format("Dravona will have the desktop open your browser at %s. Continue?", {url}), this)) return;
    if (journal::ShellOpen(url) < 33)
        MessageDlg(platform::Format("The desktop could not open the link. Please start your browser manually and visit "
                                    "%s.",
                                    {url}),
                   TMsgDlgType::mtInformation, platform::ui::mbOK, this);
}

// ---- TTourDlg ----

namespace {

struct TDemo {
    const char* caption;
    const char* file;
};
// The fourth demo is never offered.
constexpr int kShownDemos = 3;
// The position in this table is also the index into radio_ and the argument of Recording(), so the
// order here must match the buttons.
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
    // All four buttons are made, even the one not offered, because CheckedDemo() walks the whole
    // array.
    for (int i = 0; i < 4; ++i) {
        radio_[i] = new QRadioButton(QString::fromLatin1(kDemos[i].caption), this);
        radio_[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        layout->addWidget(radio_[i]);
    }
    radio_[0]->setChecked(true);
    // OfferRecordings() only touches the first three buttons, so this one stays hidden.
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
    closeBtn_->setAutoDefault(false);
    row->addWidget(playBtn_);
    row->addWidget(closeBtn_);
    layout->addLayout(row);
    connect(playBtn_, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);
}

void TTourDlg::SetDemoFolder(const std::string& folder) {
    // The check comes before the assignment, so a missing folder leaves the earlier one and its
    // buttons as they were.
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
        // The hidden flag is set on each button explicitly, and isHidden() reads it back correctly
        // even before the dialog is on screen, when isVisible() would be false for all of them.
        radio_[i]->setHidden(!present);
        if (present && first < 0) first = i;
    }
    const int checked = CheckedDemo();
    // The choice moves only when it points at nothing playable. With just Chart.avi and Method.avi
    // present, first is 1, button 0 is checked but hidden, and button 1 gets the mark. With no
    // recording at all the mark stays and Play is disabled.
    if (first >= 0 && (checked < 0 || radio_[checked]->isHidden())) radio_[first]->setChecked(true);
    playBtn_->setEnabled(first >= 0);
}

int TTourDlg::CheckedDemo() const {
    for (int i = 0; i < 4; ++i)
        if (radio_[i]->isChecked()) return i;
    return -1;
}

void TTourDlg::Button1Click() {
    // The folder is empty until SetDemoFolder() has succeeded, so that call must come before Play.
    if (demoFolder_.empty()) throw journal::EDravonaError("Missing AVI folder in TTourDlg");
    const int demo = CheckedDemo();
    if (demo < 0 || radio_[demo]->isHidden()) return;
    const std::string path = Recording(demo);
    // The file is looked for again, since it may have gone after the buttons were set up. A
    // missing file and a failed playback then share the one message below.
    bool played = platform::FileExists(path);
    if (played) {
        TDemoPlayer player(radio_[demo]->text(), path, this);
        player.exec();
        // Failed() is asked after exec() has returned, when the player's window is closed.
        played = !player.Failed();
    }
    if (!played)
        MessageDlg(platform::Format("The demo %s could not be played.", {path}), TMsgDlgType::mtError,
                   platform::ui::mbOK, this);
}

// ---- TMethodWizard ----

TMethodWizard::TMethodWizard(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Games and methods"));
    auto* layout = new QVBoxLayout(this);
    htmlViewer_ = new platform::ui::THTMLView(this);
    htmlViewer_->setObjectName(QStringLiteral("HTMLViewer1"));
    htmlViewer_->SetLoadImages(false);
    htmlViewer_->SetDefaultBackground(Qt::white);
    SetBrowseCursor(*htmlViewer_->viewport());
    layout->addWidget(htmlViewer_, 1);
    checkBox1_ = new QCheckBox(QStringLiteral("Insert framework into editor on close"), this);
    checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
    auto* row = new QHBoxLayout;
    row->addWidget(checkBox1_);
    layout->addLayout(row);
    CloseButton(*this, *layout, "Close");
    resize(520, 420);
}

void TMethodWizard::LoadMethod(const std::string& pageFile) {
    // The path keeps its closing separator, so the name can be added directly.
    frameworkFile_ = platform::ExtractFilePath(pageFile) + "Framework.txt";
    // Only the enabled state follows the file; the check mark itself is left alone.
    checkBox1_->setEnabled(platform::FileExists(frameworkFile_));
    htmlViewer_->LoadFromFile(pageFile);
    // The caption is set after loading because the title comes from the page.
    setWindowTitle(QStringLiteral("Games and methods - ") + htmlViewer_->documentTitle());
}

// ---- TVersionDlg ----

TVersionDlg::TVersionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Release Notes"));
    setFont(QFont(QStringLiteral("Arial")));
    auto* layout = new QVBoxLayout(this);
    htmlViewer_ = new platform::ui::THTMLView(this);
    htmlViewer_->setObjectName(QStringLiteral("HTMLViewer1"));
    // No link handler is set here, unlike in the about box, so a clicked link is left to the
    // viewer itself.
    layout->addWidget(htmlViewer_, 1);
    CloseButton(*this, *layout, "Close");
    resize(520, 420);
}

void TVersionDlg::LoadPage(const std::string& fileName) { htmlViewer_->LoadFromFile(fileName); }

}  // namespace mainapp
