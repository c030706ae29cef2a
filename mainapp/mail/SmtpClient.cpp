/*
 * Sends one mail through libcurl's multi interface, on the caller's own thread. Send holds the
 * re-entry flag while Transfer checks the input, turns the message into an envelope, a header list
 * and one MIME part, and then steps the transfer in a loop that gives OnIdle its turn. The easy
 * handle only points at the lists, the error buffer and the progress record, so it has to be gone
 * before those locals are destroyed.
 */
#include "mainapp/mail/SmtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "platform/core/CodePage.h"
#include "platform/core/ScopeExit.h"

namespace mainapp::mail {
namespace {

struct TCurlSetup {
    TCurlSetup() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureCurl() { static TCurlSetup setup; }

struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct TMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct TListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TList = std::unique_ptr<curl_slist, TListDeleter>;

// curl_slist_append copies the text and returns the head of the list, or null with the old list
// untouched and still owned here. The old pointer is released first because a non-empty list keeps
// its head, and reset would free the very list it has just stored.
void Append(TList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw EMailError("Out of memory");
    list.release();
    list.reset(grown);
}

// The domain of the sender's address for the Message-ID, when it is a plain host name.
std::string MessageIDDomain(const std::string& address) {
    const auto at = address.rfind('@');
    std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    // An address without "@" leaves the domain empty, and a bracketed literal passes IsValidServer
    // without being a plain name; both take the fixed domain.
    if (domain.empty() || !TSmtpClient::IsValidServer(domain) || domain.front() == '[') return "dravona.invalid";
    return domain;
}

// Joins two random values of eight hex digits each, a dot and the clock's seconds: 26, 255 and
// 1000 give "0000001a000000ff.1000" before the "@".
std::string NewMessageID(const std::string& senderAddress) {
    std::random_device random;
    char id[64];
    std::snprintf(id, sizeof id, "%08x%08x.%lld", random(), random(),
                  static_cast<long long>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())));
    return "<" + std::string(id) + "@" + MessageIDDomain(senderAddress) + ">";
}

struct TProgress {
    TSmtpClient* client;
    curl_off_t expected;  // the size of the message as far as it is known beforehand
    // Starts below every percentage, so that a first report of 0 is not taken for a repeat.
    int last = -1;

    void Report(int percent) {
        if (percent == last) return;
        last = percent;
        if (client->OnProgress) client->OnProgress(percent);
    }
};

// The transfer does not always know the size of what it sends; then the body's size stands in,
// and the percentage stays below 100 until the server has taken the message.
int ReportProgress(void* data, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* progress = static_cast<TProgress*>(data);
    const curl_off_t total = ultotal > 0 ? ultotal : progress->expected;
    if (total <= 0 || ulnow <= 0) return 0;
    // The body's size leaves out headers and encoding, so the sum can pass 100: 2100 bytes sent of
    // an expected 2000 give 105, held at 99. Transfer reports the 100 itself.
    progress->Report(static_cast<int>(std::min<curl_off_t>(99, ulnow * 100 / total)));
    // Any other value would make libcurl abort the transfer.
    return 0;
}

void Fire(const std::function<void()>& event) {
    if (event) event();
}

}  // namespace

TSmtpClient::TSmtpClient() = default;
TSmtpClient::~TSmtpClient() = default;

bool TSmtpClient::IsValidServer(const std::string& server) {
    if (server.empty() || server.size() > 253) return false;
    if (server.front() == '[') {
        // An IPv6 address literal.
        if (server.size() < 4 || server.back() != ']') return false;
        for (std::size_t i = 1; i + 1 < server.size(); ++i) {
            // The character functions are undefined for negative values, which a plain char above
            // 0x7F can be.
            const auto c = static_cast<unsigned char>(server[i]);
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
        }
        return true;
    }
    // Colon, slash and "@" are refused here, so the name cannot change the port, path or user part
    // of the URL built in Transfer.
    for (char ch : server) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || (!std::isalnum(c) && c != '.' && c != '-' && c != '_')) return false;
    }
    return server.front() != '.' && server.front() != '-';
}

void TSmtpClient::Send() {
    if (sending_) throw EMailError("The mail is being sent already.");
    sending_ = true;
    // Set up only after the check above: a refused nested call leaves the flag to the outer one,
    // and an exception from Transfer still clears it.
    platform::TScopeExit reset{[this] { sending_ = false; }};
    Transfer();
}

void TSmtpClient::Transfer() {
    if (MailMessage == nullptr) throw EMailError("There is no message to send.");
    // Runs before the server and recipient checks, so what a handler fills in here is still seen
    // by them.
    Fire(OnPrepare);
    // Never returns: the code after each call relies on the exception to stop the transfer.
    auto fail = [this](const std::string& text) {
        if (OnError) OnError(text);
        throw EMailError(text);
    };
    if (!IsValidServer(Server)) fail("The SMTP server \"" + Server + "\" is no host name or address.");
    if (MailMessage->Recipients.empty()) fail("The message has no recipients.");

    EnsureCurl();
    std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) fail("The mail transfer could not be started.");
    CURL* e = easy.get();

    const std::string url = "smtp://" + Server + ":" + std::to_string(DefaultPort);
    const std::string from = "<" + CleanAddress(MailMessage->Sender.Address) + ">";
    TList recipients, headers;
    for (const TMailAddress& r : MailMessage->Recipients) Append(recipients, "<" + CleanAddress(r.Address) + ">");
    for (const std::string& line : MailMessage->HeaderLines(std::chrono::system_clock::now(),
                                                            NewMessageID(CleanAddress(MailMessage->Sender.Address))))
        Append(headers, line);
    Append(headers, "MIME-Version: 1.0");

    std::unique_ptr<curl_mime, TMimeDeleter> mime(curl_mime_init(e));
    curl_mimepart* part = curl_mime_addpart(mime.get());
    const std::string body = MailMessage->BodyUtf8();
    // libcurl copies the bytes, and the explicit size keeps a zero byte from ending the body
    // early.
    curl_mime_data(part, body.data(), body.size());
    curl_mime_type(part, MailMessage->PartType().c_str());
    curl_mime_encoder(part, "quoted-printable");

    // Zeroed because an empty text at the end means that libcurl left no detail.
    char errorText[CURL_ERROR_SIZE] = {};
    TProgress progress{this, static_cast<curl_off_t>(body.size())};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CAFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, CAFile.c_str());
    // The option call is variadic and reads a long here, so the int has to be widened explicitly.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(TimeOut));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(TimeOut));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
    // Progress is off by default in libcurl; without this the callback below is not called.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);

    curl_multi_add_handle(multi.get(), e);
    // The session ends before the lists and the message part it reads go, also when an event
    // handler throws.
    const auto end = [&multi, &easy] {
        // Runs twice on the normal path, once by the direct call and once by the scope guard; the
        // second run finds no handle and does nothing.
        if (!easy) return;
        curl_multi_remove_handle(multi.get(), easy.get());
        easy.reset();
    };
    // Declared after everything the handle points at, so it is destroyed first.
    platform::TScopeExit endAtExit{end};
    Fire(OnSending);
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running > 0) {
        const CURLMcode m = curl_multi_perform(multi.get(), &running);
        if (m != CURLM_OK) {
            // A multi error has no transfer result of its own, so a general code marks the failure
            // and the error buffer carries the actual text.
            result = CURLE_SEND_ERROR;
            std::snprintf(errorText, sizeof errorText, "%s", curl_multi_strerror(m));
            break;
        }
        // Waits for network activity, but 50 ms at most, so OnIdle keeps its turn while the server
        // is silent.
        if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
        Fire(OnIdle);
    }
    int pending = 0;
    // The result has to be read before end(), because removing the handle also drops its queued
    // messages.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending))
        if (message->msg == CURLMSG_DONE) result = message->data.result;

    if (result == CURLE_OK) progress.Report(100);
    Fire(OnClosing);
    end();
    Fire(OnClosed);
    // Comes last, so OnError follows OnClosed. The buffer's text is preferred as the more specific
    // one; the general text for the code stands in when it is empty.
    if (result != CURLE_OK)
        fail(platform::Utf8ToWin1252(errorText[0] != '\0' ? errorText : curl_easy_strerror(result)));
}

}  // namespace mainapp::mail
