#pragma once
// TSmtpClient: sends a TMailMessage to an SMTP server, over TLS whenever the server offers it.
//
// - The server is a host name or address only; the client connects at DefaultPort (25). A
//   server text with anything else (a port, a path, blanks) is refused before connecting.
// - STARTTLS is used whenever the server offers it; the server's certificate and host name are
//   then checked against the system's certificate store (or CAFile). A failed handshake or check
//   is an error: the message is never sent in the clear after a refused or broken TLS start.
//   A server that offers no STARTTLS gets the message without TLS. No authentication.
// - TimeOut (seconds) bounds the connect and every wait for a server answer.
// - Send does not return until the session has ended; meanwhile it calls OnIdle often (the
//   dialog processes its window events there). Send is not re-entrant: a call made from OnIdle
//   while sending raises EMailError.
// - Events, in order: OnPrepare; OnSending once connecting starts; OnProgress with the percentage
//   of the message transmitted; OnClosing and OnClosed when the session ends, whatever its
//   outcome; then, after a failure, OnError with the failure's text, and Send raises EMailError
//   with that text.

#include <functional>
#include <stdexcept>
#include <string>

#include "mainapp/mail/MailMessage.h"
#include "platform/core/Exceptions.h"

namespace mainapp::mail {

// A failure of the mail session; its text is the transfer library's own.
class EMailError : public platform::Exception {
public:
    using Exception::Exception;
};

class TSmtpClient {
public:
    TSmtpClient();
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    std::string Server;           // host name or address, Windows-1252
    int DefaultPort = 25;
    int TimeOut = 90;             // seconds
    TMailMessage* MailMessage = nullptr;  // not owned; REQUIRES set before Send
    // A certificate file trusted instead of the system's store; empty for the store. Tests
    // point it at a certificate authority they made.
    std::string CAFile;

    std::function<void()> OnPrepare;
    std::function<void()> OnSending;
    std::function<void(int percent)> OnProgress;
    std::function<void()> OnClosing;
    std::function<void()> OnClosed;
    std::function<void(const std::string& text)> OnError;
    // Called while waiting for the network, at least every 50 ms.
    std::function<void()> OnIdle;

    // Connects, sends MailMessage to every recipient and disconnects (see above).
    void Send();
    bool Sending() const noexcept { return sending_; }

    // Whether Server names a host the way the client accepts it.
    static bool IsValidServer(const std::string& server);

private:
    void Transfer();

    bool sending_ = false;
};

}  // namespace mainapp::mail
