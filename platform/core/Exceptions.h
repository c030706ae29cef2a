#pragma once
// The exception classes of the run-time layer and the process-wide hook that stands in for the
// application's exception handler.
//
// Messages are Windows-1252 text, as all stored and shown text of the suite; what() gives the
// same message as UTF-8 for logs and the terminal.

#include <exception>
#include <functional>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override;

    // The message in Windows-1252.
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message);

    // The message in UTF-8.
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::string message_;  // Windows-1252
    std::string utf8_;     // the same text converted for what()
};

#define PLATFORM_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                          \
    public:                                                             \
        using Base::Base;                                               \
    }

PLATFORM_EXCEPTION(EConvertError, Exception);
PLATFORM_EXCEPTION(EStringListError, Exception);
PLATFORM_EXCEPTION(EStreamError, Exception);
PLATFORM_EXCEPTION(EReadError, EStreamError);
PLATFORM_EXCEPTION(EWriteError, EStreamError);
PLATFORM_EXCEPTION(EFOpenError, EStreamError);
PLATFORM_EXCEPTION(EFCreateError, EStreamError);
PLATFORM_EXCEPTION(EInOutError, Exception);
PLATFORM_EXCEPTION(EIniFileError, Exception);
PLATFORM_EXCEPTION(EListError, Exception);
PLATFORM_EXCEPTION(EOutOfMemory, Exception);
PLATFORM_EXCEPTION(EAbort, Exception);

// Raises EAbort, the silent exception: the application's handler shows nothing for it.
[[noreturn]] void Abort();

// The application's exception handler: callers that must not let an exception escape (event
// notifications, destructors, paint code) hand it here. The default writes the message to stderr;
// a windowed program installs one that shows the standard message dialog.
using ApplicationExceptionHandler = std::function<void(const std::exception&)>;
void SetApplicationExceptionHandler(ApplicationExceptionHandler handler);
void HandleApplicationException(const std::exception& e) noexcept;
// For use inside a catch (...) block: hands the current exception to the handler.
void HandleCurrentException() noexcept;

}  // namespace platform
