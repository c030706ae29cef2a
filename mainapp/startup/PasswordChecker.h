#pragma once
// TPasswordChecker: the guest login of a protected journal.
//
// The user's ini file may hold, as [Personal] Secundary, the journal's table password sealed
// under a guest password (journal/shared/GuestRecord.h). Typing the guest password opens the
// journal with the recovered password in guest mode (hidden entries left out).

#include <optional>
#include <string>

#include "journal/JournalServices.h"

namespace mainapp {

// The message of a record that cannot be read.
extern const char* const SSecurityTampered;  // "Somebody may have been messing with the security!. Guests are denied access"

class TPasswordChecker : public journal::IPasswordChecker {
public:
    explicit TPasswordChecker(std::string iniFileName) : iniFileName_(std::move(iniFileName)) {}
    // A damaged record shows SSecurityTampered through journal::UiHooks() and answers nothing.
    std::optional<std::string> GuestDatabasePassword(const std::string& typed) override;

private:
    std::string iniFileName_;
};

}  // namespace mainapp
