#pragma once
// TMailDlg: "Mail A Dream", sends the document the export preview shows as an HTML mail to the
// checked recipients of the user's address list (Addres.txt in the user's folder: one recipient
// per line, CR LF, sorted; check marks are not kept), with the SMTP server and the sender kept in
// [Email] of the user's Dravona.ini. Both are read when the dialog is made and written whenever
// it closes.
//
// While a message is being sent the dialog keeps its window events going; Send, Close, Escape
// and the close box then do nothing, so the dialog cannot go away under the transfer.
//
// The environment variable DRAVONA_TEST_SMTP_PORT, when set to a number, replaces the mail
// port 25 (a test hook: tests point the dialog at a capture server).

#include <QDialog>

#include <string>

#include "mainapp/mail/MailMessage.h"
#include "mainapp/mail/SmtpClient.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace platform {
class TCustomMemoryStream;
}

namespace mainapp {

class TMailDlg : public QDialog {
public:
    // The recipient shown, checked, while the user has no address list: an example address,
    // so that nothing is mailed to anybody before the user chose a recipient.
    static constexpr const char* kPresetRecipient = "Dravona <dreams@example.org>";

    // AddressFile: the user's Addres.txt; IniFile: the user's Dravona.ini (Windows-1252 paths).
    TMailDlg(std::string addressFile, std::string iniFile, QWidget* parent = nullptr);

    // The document to send: the stream's bytes up to its first zero byte. Not owned; it must
    // live while the dialog does. Exported: it is the export's document (ComposeMailBody).
    void SetBody(platform::TCustomMemoryStream* body, bool exported = false) {
        body_ = body;
        exported_ = exported;
    }

    void AddBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void SendBtnClick();

    bool Sending() const noexcept { return msSMTP1_.Sending(); }
    // Test hook: the mail client, to point it at a capturing server.
    mail::TSmtpClient& Client() noexcept { return msSMTP1_; }

    QTabWidget* PageControl1() const noexcept { return pageControl_; }
    QListWidget* Recipients() const noexcept { return recipients_; }
    QPushButton* AddBtn() const noexcept { return addBtn_; }
    QPushButton* EditBtn() const noexcept { return editBtn_; }
    QPushButton* DeleteBtn() const noexcept { return deleteBtn_; }
    QLineEdit* SubjectEdit() const noexcept { return subjectEdit_; }
    QPlainTextEdit* Notes() const noexcept { return notes_; }
    QLineEdit* ServerEdit() const noexcept { return serverEdit_; }
    QLineEdit* FromEdit() const noexcept { return fromEdit_; }
    QPushButton* SendBtn() const noexcept { return sendBtn_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }
    QProgressBar* ProgressBar1() const noexcept { return progressBar_; }
    QLabel* EmailPanel() const noexcept { return emailPanel_; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadSettings();
    void SaveSettings();
    void AddRecipient(const std::string& line, bool checked);
    void SetStatus(const std::string& text);

    std::string addressFile_;
    std::string iniFile_;
    platform::TCustomMemoryStream* body_ = nullptr;  // the preview's buffer; not owned
    bool exported_ = false;
    mail::TSmtpClient msSMTP1_;
    mail::TMailMessage msMessage1_;

    QTabWidget* pageControl_;
    QListWidget* recipients_;
    QPushButton *addBtn_, *editBtn_, *deleteBtn_;
    QLineEdit* subjectEdit_;
    QPlainTextEdit* notes_;
    QLineEdit *serverEdit_, *fromEdit_;
    QPushButton *sendBtn_, *closeBtn_;
    QProgressBar* progressBar_;
    QLabel* emailPanel_;
};

}  // namespace mainapp
