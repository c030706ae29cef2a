#pragma once
// The capture mail server of tests/support/smtp_capture.py as a real process on 127.0.0.1, and
// the records it writes, read with Qt's JSON reader. Also a certificate authority and a server
// certificate for 127.0.0.1, made by openssl at test time. Header-only; needs Qt Core.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

// One message as the server received it.
struct TCapturedMail {
    std::string MailFrom;
    std::vector<std::string> RcptTos;
    bool Tls = false;
    std::vector<std::pair<std::string, std::string>> Headers;  // UTF-8, decoded
    std::string ContentType;
    std::string Body;  // UTF-8, decoded
    std::string Raw;   // the message as transmitted

    // The values of every header named Name, in order.
    std::vector<std::string> Header(const std::string& name) const {
        std::vector<std::string> values;
        for (const auto& [n, v] : Headers)
            if (QString::fromStdString(n).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                values.push_back(v);
        return values;
    }
};

class TSmtpCapture {
public:
    enum class TMode { Normal, Silent };

    // Starts the server; with CertFile and KeyFile it offers STARTTLS.
    explicit TSmtpCapture(TMode mode = TMode::Normal, const std::string& certFile = {}, const std::string& keyFile = {})
        : process_("/usr/bin/python3", Arguments(mode, certFile, keyFile)) {
        const std::string line = process_.ReadLine(20000);
        if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
    }
    ~TSmtpCapture() {
        process_.CloseInput();
        process_.Wait(5000);
    }

    int Port() const { return port_; }  // 0 when the server did not start

    // The messages received so far, in order of arrival. The server writes a record before it
    // accepts the message, so a message the client saw accepted is here.
    std::vector<TCapturedMail> Mails() const {
        std::vector<TCapturedMail> mails;
        for (int n = 1;; ++n) {
            QFile file(QString::fromStdString(folder_.path + "mail-" + std::to_string(n) + ".json"));
            if (!file.open(QIODevice::ReadOnly)) break;
            const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
            TCapturedMail mail;
            mail.MailFrom = o["mail_from"].toString().toStdString();
            for (const auto& r : o["rcpt_tos"].toArray()) mail.RcptTos.push_back(r.toString().toStdString());
            mail.Tls = o["tls"].toBool();
            for (const auto& h : o["headers"].toArray())
                mail.Headers.emplace_back(h.toArray()[0].toString().toStdString(), h.toArray()[1].toString().toStdString());
            mail.ContentType = o["content_type"].toString().toStdString();
            mail.Body = o["body"].toString().toStdString();
            mail.Raw = o["raw"].toString().toStdString();
            mails.push_back(std::move(mail));
        }
        return mails;
    }

private:
    std::vector<std::string> Arguments(TMode mode, const std::string& certFile, const std::string& keyFile) const {
        std::vector<std::string> args{std::string(DRAVONA_SOURCE_DIR) + "/tests/support/smtp_capture.py", folder_.path};
        if (!certFile.empty()) args.insert(args.end(), {"--tls", certFile, keyFile});
        if (mode == TMode::Silent) args.push_back("--silent");
        return args;
    }

    TTempFolder folder_{"smtpcap"};
    TChildProcess process_;
    int port_ = 0;
};

// A certificate authority and a server certificate it signed for 127.0.0.1 and localhost, made
// with openssl in a folder of their own.
struct TTestCertificates {
    TTestCertificates() {
        const std::string p = folder.path;
        const std::string quiet = " >/dev/null 2>&1";
        std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=DravonaTestCA -keyout '" + p +
                     "ca.key' -out '" + p + "ca.pem'" + quiet).c_str());
        std::system(("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout '" + p + "server.key' -out '" +
                     p + "server.csr'" + quiet).c_str());
        folder.Write("san.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        std::system(("openssl x509 -req -in '" + p + "server.csr' -CA '" + p + "ca.pem' -CAkey '" + p +
                     "ca.key' -CAcreateserial -days 2 -extfile '" + p + "san.ext' -out '" + p + "server.pem'" + quiet)
                        .c_str());
        CA = p + "ca.pem";
        Cert = p + "server.pem";
        Key = p + "server.key";
    }
    bool Made() const { return folder.Exists("server.pem") && folder.Exists("ca.pem"); }

    TTempFolder folder{"smtpcert"};
    std::string CA, Cert, Key;
};

// A port of 127.0.0.1 on which nothing listens (bound, then released).
inline int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

}  // namespace testsupport
