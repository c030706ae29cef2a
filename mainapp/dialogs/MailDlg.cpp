/*
 * Builds the mail dialog, fills it from the user's files and turns its fields into one HTML
 * message for the mail client. The constructor makes the widgets, hooks the client's callbacks to
 * the status panel and progress bar, and loads the settings last. SendBtnClick checks the fields,
 * fills msMessage1_, which the client reaches through a pointer, and calls Send(). While Send()
 * runs, OnIdle lets window events in, so SendBtnClick, done() and closeEvent ask Sending() first.
 * The dialog closes through done(), which writes the settings back.
 */
#include "mainapp/dialogs/MailDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>

#include "mainapp/dialogs/MailBody.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/StringList.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::ToQString;
using platform::ui::TMsgDlgType;

namespace {

// The new page is a child of tabs, so the tab widget owns it and the caller only fills it with a
// layout.
QWidget* Page(QTabWidget* tabs, const char* caption) {
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QString::fromLatin1(caption));
    return page;
}

// The document of the preview's buffer, up to its zero byte.
std::string DocumentOf(platform::TCustomMemoryStream* body) {
    // Without a stream or a buffer the document is empty, and the mail then holds at most the
    // notes. Otherwise all Size() bytes are copied, and ComposeMailBody cuts them at the first
    // zero byte.
    if (body == nullptr || body->Memory() == nullptr) return {};
    return std::string(static_cast<const char*>(body->Memory()), static_cast<std::size_t>(body->Size()));
}

}  // namespace

TMailDlg::TMailDlg(std::string addressFile, std::string iniFile, QWidget* parent)
    : QDialog(parent), addressFile_(std::move(addressFile)), iniFile_(std::move(iniFile)) {
    setWindowTitle(QStringLiteral("Mail A Dream"));
    auto* layout = new QVBoxLayout(this);
    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pageControl_, 1);

    QWidget* to = Page(pageControl_, "To");
    auto* toLayout = new QGridLayout(to);
    toLayout->addWidget(new QLabel(QStringLiteral("To:"), to), 0, 0);
    recipients_ = new QListWidget(to);
    recipients_->setObjectName(QStringLiteral("Recipients"));
    // The list sorts itself: an added item goes to its sorted place and an edited one may move, so
    // a row number is no lasting name for a recipient.
    recipients_->setSortingEnabled(true);
    // The list spans grid rows 1 to 4 beside the buttons in rows 1 to 3. Row 4 takes the stretch,
    // which keeps the buttons together at the top.
    toLayout->addWidget(recipients_, 1, 0, 4, 1);
    addBtn_ = new QPushButton(QStringLiteral("Add"), to);
    editBtn_ = new QPushButton(QStringLiteral("Edit"), to);
    deleteBtn_ = new QPushButton(QStringLiteral("Delete"), to);
    addBtn_->setObjectName(QStringLiteral("AddBtn"));
    editBtn_->setObjectName(QStringLiteral("EditBtn"));
    deleteBtn_->setObjectName(QStringLiteral("DeleteBtn"));
    toLayout->addWidget(addBtn_, 1, 1);
    toLayout->addWidget(editBtn_, 2, 1);
    toLayout->addWidget(deleteBtn_, 3, 1);
    toLayout->setRowStretch(4, 1);

    QWidget* message = Page(pageControl_, "Message");
    auto* messageLayout = new QVBoxLayout(message);
    messageLayout->addWidget(new QLabel(QStringLiteral("Subject:"), message));
    subjectEdit_ = new QLineEdit(message);
    subjectEdit_->setObjectName(QStringLiteral("SubjectEdit"));
    messageLayout->addWidget(subjectEdit_);
    messageLayout->addWidget(new QLabel(QStringLiteral("Notes:"), message));
    notes_ = new QPlainTextEdit(message);
    notes_->setObjectName(QStringLiteral("Notes"));
    messageLayout->addWidget(notes_, 1);

    QWidget* technical = Page(pageControl_, "Technical");
    auto* technicalLayout = new QFormLayout(technical);
    serverEdit_ = new QLineEdit(technical);
    serverEdit_->setObjectName(QStringLiteral("ServerEdit"));
    fromEdit_ = new QLineEdit(technical);
    fromEdit_->setObjectName(QStringLiteral("FromEdit"));
    technicalLayout->addRow(QStringLiteral("SMTP server:"), serverEdit_);
    technicalLayout->addRow(QStringLiteral("From address:"), fromEdit_);

    auto* panel1 = new QHBoxLayout;
    sendBtn_ = new QPushButton(QStringLiteral("Send"), this);
    closeBtn_ = new QPushButton(QStringLiteral("Close"), this);
    sendBtn_->setObjectName(QStringLiteral("SendBtn"));
    closeBtn_->setObjectName(QStringLiteral("CloseBtn"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in a text field
    // could then press Send or Close.
    sendBtn_->setAutoDefault(false);
    closeBtn_->setAutoDefault(false);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    emailPanel_ = new QLabel(this);
    emailPanel_->setObjectName(QStringLiteral("EmailPanel"));
    emailPanel_->setMinimumWidth(160);
    panel1->addWidget(sendBtn_);
    panel1->addWidget(closeBtn_);
    panel1->addWidget(progressBar_, 1);
    panel1->addWidget(emailPanel_, 1);
    layout->addLayout(panel1);
    resize(460, 340);

    connect(addBtn_, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(editBtn_, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(deleteBtn_, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(sendBtn_, &QPushButton::clicked, this, [this] { SendBtnClick(); });
    // accept() ends in done(), so this button saves the settings as well.
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::accept);

    // The client keeps a pointer to the member, so SendBtnClick changes the message in place and
    // has no need to hand it over again.
    msSMTP1_.MailMessage = &msMessage1_;
    // An unset or empty variable leaves the port alone, and StrToIntDef gives back the current
    // port for text that is not a number.
    if (const char* port = std::getenv("DRAVONA_TEST_SMTP_PORT"); port != nullptr && *port != '\0')
        msSMTP1_.DefaultPort = platform::StrToIntDef(port, msSMTP1_.DefaultPort);
    msSMTP1_.OnPrepare = [this] { SetStatus("Preparing"); };
    msSMTP1_.OnSending = [this] { SetStatus("Sending"); };
    msSMTP1_.OnClosing = [this] { SetStatus("Closing"); };
    // The bar goes back to 0 here so that the next message starts from an empty one.
    msSMTP1_.OnClosed = [this] {
        SetStatus("Closed");
        progressBar_->setValue(0);
    };
    msSMTP1_.OnProgress = [this](int percent) { progressBar_->setValue(percent); };
    msSMTP1_.OnError = [this](const std::string& text) { SetStatus(text); };
    // This runs inside Send(), for up to 20 ms at a time. Clicks and key presses are delivered
    // here, so any slot of this dialog can be entered before Send() has returned.
    msSMTP1_.OnIdle = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };

    // This comes last because it writes into the widgets made above.
    LoadSettings();
}

void TMailDlg::LoadSettings() {
    // Only a missing file brings the preset recipient; a file that exists but is empty gives an
    // empty list. Once saved, the preset comes back from the file like any other line, unchecked.
    if (platform::FileExists(addressFile_)) {
        platform::TStringList lines;
        lines.LoadFromFile(addressFile_);
        recipients_->clear();
        for (int i = 0; i < lines.Count(); ++i) AddRecipient(lines.Strings(i), false);
    } else {
        AddRecipient(kPresetRecipient, true);
    }
    platform::TIniFile ini(iniFile_);
    serverEdit_->setText(ToQString(ini.ReadString("Email", "Server", "")));
    fromEdit_->setText(ToQString(ini.ReadString("Email", "From", "")));
    // The subject is not stored anywhere, so each new dialog starts with this one.
    subjectEdit_->setText(QStringLiteral("A dream for you"));
}

void TMailDlg::SaveSettings() {
    platform::TStringList lines;
    // The items are read in the list's sorted order, and only their text is kept.
    for (int i = 0; i < recipients_->count(); ++i) lines.Add(FromQString(recipients_->item(i)->text()));
    try {
        lines.SaveToFile(addressFile_);
    } catch (const platform::Exception& e) {
        // The old list stays as it was; the server settings are still kept.
        platform::ui::MessageDlg(e.Message(), TMsgDlgType::mtError, platform::ui::mbOK, this);
    }
    // A separate try block, so that a failure with the address list does not keep the server and
    // sender from being written.
    try {
        platform::TIniFile ini(iniFile_);
        ini.WriteString("Email", "Server", FromQString(serverEdit_->text()));
        ini.WriteString("Email", "From", FromQString(fromEdit_->text()));
    } catch (const platform::Exception& e) {
        platform::ui::MessageDlg(e.Message(), TMsgDlgType::mtError, platform::ui::mbOK, this);
    }
}

void TMailDlg::AddRecipient(const std::string& line, bool checked) {
    auto* item = new QListWidgetItem(ToQString(line));
    // The flag lets the user toggle the box, while the check state set next is what makes the box
    // appear at all.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    recipients_->addItem(item);
}

void TMailDlg::AddBtnClick() {
    std::string address;
    // Cancel leaves the list alone, and so does an address of nothing but blanks. A new recipient
    // starts unchecked and has to be ticked before it gets mail.
    if (!platform::ui::InputQuery("New Email Address", "Address:", address, this)) return;
    address = platform::Trim(address);
    if (!address.empty()) AddRecipient(address, false);
}

void TMailDlg::EditBtnClick() {
    QListWidgetItem* item = recipients_->currentItem();
    // An item can stay current after its selection is gone, so both are asked for; otherwise Edit
    // would change a row that is not highlighted.
    if (item == nullptr || !item->isSelected()) return;
    std::string address = FromQString(item->text());
    if (!platform::ui::InputQuery("Edit Email Address", "Address:", address, this)) return;
    address = platform::Trim(address);
    // A blank answer keeps the old address. Only the text is replaced, so the check mark stays
    // with the item.
    if (!address.empty()) item->setText(ToQString(address));
}

void TMailDlg::DeleteBtnClick() {
    QListWidgetItem* item = recipients_->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    delete item;
}

void TMailDlg::SendBtnClick() {
    // A click delivered by OnIdle during a transfer ends here, before it can change the message
    // that is going out.
    if (Sending()) return;
    using platform::ui::MessageDlg;
    msSMTP1_.Server = platform::Trim(FromQString(serverEdit_->text()));
    if (msSMTP1_.Server.empty()) {
        MessageDlg("The SMTP server addres is missing. Please go to\r\n\"Technical\" tab and fill in the correct "
                   "address\r\nor name. Consult your ISP data if necessary.",
                   TMsgDlgType::mtError, platform::ui::mbOK, this);
        return;
    }
    // The field may hold more than a bare address, so the test is on the parsed Address and not on
    // the typed text.
    msMessage1_.Sender = mail::ParseMailAddress(platform::Trim(FromQString(fromEdit_->text())));
    if (msMessage1_.Sender.Address.empty()) {
        MessageDlg("You forgot to add your own address. Please go\r\nto the \"Techninal\" tab and fill in the from "
                   "field.",
                   TMsgDlgType::mtError, platform::ui::mbOK, this);
        return;
    }
    // The checked recipients are collected apart and moved in only when there is at least one. The
    // move replaces the whole list, so nobody from an earlier message stays on it.
    std::vector<mail::TMailAddress> checked;
    for (int i = 0; i < recipients_->count(); ++i)
        if (recipients_->item(i)->checkState() == Qt::Checked)
            checked.push_back(mail::ParseMailAddress(FromQString(recipients_->item(i)->text())));
    if (checked.empty()) {
        MessageDlg("You did not add or check any recipients to which\r\nyou want to send this email.",
                   TMsgDlgType::mtInformation, platform::ui::mbOK, this);
        return;
    }
    msMessage1_.Recipients = std::move(checked);
    msMessage1_.Subject = FromQString(subjectEdit_->text());
    msMessage1_.ContentType = "text/html";
    // The body is composed anew for each message, so it follows the notes and the preview's buffer
    // as they are at this moment.
    msMessage1_.Body = ComposeMailBody(DocumentOf(body_), FromQString(notes_->toPlainText()), exported_);

    // Close is greyed out for the length of the transfer, and both the error path and the normal
    // path below enable it again.
    closeBtn_->setEnabled(false);
    try {
        msSMTP1_.Send();
    } catch (const mail::EMailError& e) {
        closeBtn_->setEnabled(true);
        MessageDlg(e.Message(), TMsgDlgType::mtError, platform::ui::mbOK, this);
        return;
    }
    closeBtn_->setEnabled(true);
}

void TMailDlg::SetStatus(const std::string& text) { emailPanel_->setText(ToQString(text)); }

void TMailDlg::done(int result) {
    // Escape, Close and the close box all end here: never while the message is going out.
    if (Sending()) return;
    // Saving happens for every result, so leaving with Escape keeps the edited list and settings
    // just as Close does.
    SaveSettings();
    QDialog::done(result);
}

void TMailDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open. Otherwise QDialog's own handler goes on through
    // reject() to done(), where the settings are saved.
    if (Sending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace mainapp
