/*
 * Shows the acknowledgments page and the version details on two tabs. The constructor builds the
 * widgets; SetVersionInfo and LoadPage fill them afterwards. A click on a link comes back through
 * the viewer's callback and is sorted into mail, web or a further page, and the first two ask
 * before the desktop is called. Typed characters arrive by an event filter on the whole
 * application, which stays in place from the constructor to the destructor.
 */
#include "mainapp/dialogs/AboutBox.h"

#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "journal/ProgramStart.h"
#include "mainapp/dialogs/PageWindowParts.h"
#include "platform/core/CodePage.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/QtText.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/html/HTMLView.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::MessageDlg;
using platform::ui::ToQString;
using platform::ui::TMsgDlgType;

namespace {

bool Yes(const std::string& question, QWidget* parent) {
    // Closing the question without Yes counts as a refusal.
    return MessageDlg(question, TMsgDlgType::mtConfirmation, platform::ui::mbYes | platform::ui::mbNo, parent) ==
           platform::ui::mrYes;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    htmlViewer_ = new platform::ui::THTMLView(tabs_);
    htmlViewer_->setObjectName(QStringLiteral("HTMLViewer1"));
    SetBrowseCursor(*htmlViewer_->viewport());
    htmlViewer_->OnHotSpotClick = [this](const std::string& url) { HTMLViewer1HotSpotClick(url); };
    tabs_->addTab(htmlViewer_, QStringLiteral("Acknowledgments"));

    auto* info = new QWidget(tabs_);
    auto* form = new QFormLayout(info);
    QFont labelFont(QStringLiteral("Arial"));
    QFont valueFont(QStringLiteral("Arial"));
    valueFont.setBold(true);
    valueFont.setItalic(true);
    // Adds one caption and value pair and returns the value label, which SetVersionInfo fills
    // later.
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
    AddCloseButton(*this, *layout, "OK");
    resize(480, 360);

    // The form sees every key before its controls.
    qApp->installEventFilter(this);
}

// Takes the filter off while the members that eventFilter uses still exist.
TAboutBox::~TAboutBox() { qApp->removeEventFilter(this); }

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of the whole application, also those of objects that are not
    // widgets; the type test makes the cast below valid. Every path returns false, so the key
    // still reaches its control.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // isAncestorOf is false for the dialog itself, hence the separate test. It also stays within
    // one window, so keys typed in a message box above this dialog do not count.
    if (widget != this && !isAncestorOf(widget)) return false;
    // A key a control leaves goes on to its parents as the same event: it counts once.
    if (event == lastKey_ && lastReceiver_ != nullptr && widget != lastReceiver_ && widget->isAncestorOf(lastReceiver_))
        return false;
    // Remembers the first receiver. If the viewer leaves a key, the tab widget gets the same
    // event, is found to be the viewer's ancestor and is passed over. An event address may be used
    // again later, but a new key to the same widget still counts, because widget then equals
    // lastReceiver_.
    lastKey_ = event;
    lastReceiver_ = widget;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Arrow keys have no text and Enter gives a control character, so neither gets through.
    if (text.size() == 1 && text.at(0).isPrint()) FormKeyPress(FromQString(text).front());
    return false;
}

void TAboutBox::SetVersionInfo(const std::string& version, const std::string& comment,
                               const std::string& distribution) {
    versionLabel_->setText(ToQString(version));
    commentLabel_->setText(ToQString(comment));
    distributionLabel_->setText(ToQString(distribution));
    // This text is fixed; the caller's version data has no part in it.
    driverLabel_->setText(QStringLiteral("Standard ascii driver"));
}

void TAboutBox::LoadPage(const std::string& fileName) { htmlViewer_->LoadFromFile(fileName); }

void TAboutBox::FormKeyPress(char key) {
    // The cast to unsigned char keeps bytes above 127 from turning negative where char is signed.
    // Raising the case makes "d" and "D" the same key.
    keyBuffer_ += static_cast<char>(platform::AnsiUpperChar(static_cast<unsigned char>(key)));
    if (keyBuffer_ == "DR")
        MessageDlg("Standard ascii driver", TMsgDlgType::mtInformation, platform::ui::mbOK, this);
    if (keyBuffer_.size() > 2) keyBuffer_.erase(2, 1);
}

void TAboutBox::HTMLViewer1HotSpotClick(const std::string& url) {
    // Mail is tested first, so a mail link that also contains "http" goes to the mailer.
    if (url.find("mailto:") != std::string::npos) {
        OpenMailLink(url);
    } else if (url.find("http") != std::string::npos) {
        OpenWebLink(url);
    } else {
        const std::string page = htmlViewer_->ExpandLink(url);
        // An empty result from ExpandLink leaves the present page standing.
        if (!page.empty()) htmlViewer_->LoadFromFile(page);
    }
}

void TAboutBox::OpenMailLink(const std::string& url) {
    // Skips the 7 characters of "mailto:", which the caller has already found in the url. The rest
    // is used for the message; the desktop gets the full link.
    const std::string address = url.substr(url.find("mailto:") + 7);
    if (!Yes("Dravona will have the desktop start your mailer. Continue?", this)) return;
    if (journal::ShellOpen(url) < 33)
        MessageDlg(platform::Format("The desktop could not open the link. Please start your mailer manually and use "
                                    "%s as the email address.",
                                    {address}),
                   TMsgDlgType::mtInformation, platform::ui::mbOK, this);
}

void TAboutBox::OpenWebLink(const std::string& url) {
    // The url is passed as an argument and not as part of the format, so a "%20" in it stays plain
    // text.
    if (!Yes(platform::Format("Dravona will have the desktop open your browser at %s. Continue?", {url}), this)) return;
    // Below 33 means failure, the same limit as the "<= 32" used for starting the manual viewer.
    if (journal::ShellOpen(url) < 33)
        MessageDlg(platform::Format("The desktop could not open the link. Please start your browser manually and visit "
                                    "%s.",
                                    {url}),
                   TMsgDlgType::mtInformation, platform::ui::mbOK, this);
}

}  // namespace mainapp
