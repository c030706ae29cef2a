/*
 * Keeps an exception's text in two encodings and routes exceptions that must not escape to one
 * process-wide handler. HandleCurrentException turns whatever was thrown into a std::exception and
 * passes it to HandleApplicationException, which drops EAbort, calls the installed handler, and
 * prints to stderr when there is none or it throws.
 */
#include "platform/core/Exceptions.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/core/CodePage.h"

namespace platform {

Exception::Exception(std::string message) : message_(std::move(message)), utf8_(Win1252ToUtf8(message_)) {}

Exception::~Exception() = default;

void Exception::SetMessage(std::string message) {
    message_ = std::move(message);
    utf8_ = Win1252ToUtf8(message_);
}

void Abort() { throw EAbort("Operation aborted"); }

namespace {
std::mutex g_handler_mutex;
ApplicationExceptionHandler g_handler;
}  // namespace

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
    std::lock_guard lock(g_handler_mutex);
    g_handler = std::move(handler);
}

void HandleApplicationException(const std::exception& e) noexcept {
    if (dynamic_cast<const EAbort*>(&e) != nullptr) return;
    // The handler is copied under the lock and called after its release, so it may itself install
    // another handler without a deadlock.
    ApplicationExceptionHandler handler;
    {
        std::lock_guard lock(g_handler_mutex);
        handler = g_handler;
    }
    try {
        if (handler) {
            handler(e);
            return;
        }
    } catch (...) {
        // A failing handler falls back to the plain report below.
    }
    std::fprintf(stderr, "%s\n", e.what());
}

void HandleCurrentException() noexcept {
    try {
        // Rethrows the exception being handled to learn its type; with none active, this ends the
        // program.
        throw;
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    } catch (...) {
        HandleApplicationException(Exception("Unknown exception"));
    }
}

}  // namespace platform
