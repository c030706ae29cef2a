/*
 * Answers a typed guest password with the journal's table password, or with nothing, by checking
 * it against the record in the user's ini file.
 */
#include "mainapp/startup/PasswordChecker.h"

#include "journal/shared/GuestRecord.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/settings/IniFile.h"

namespace mainapp {

const char* const SSecurityTampered = "Somebody may have been messing with the security!. Guests are denied access";

std::optional<std::string> TPasswordChecker::GuestDatabasePassword(const std::string& typed) {
    // Opened anew on each call; only the file name is kept between calls.
    platform::TIniFile ini(iniFileName_);
    const std::string record = ini.ReadString("Personal", "Secundary", "");
    std::string password;
    switch (journal::CheckGuestRecord(record, typed, password)) {
        case journal::TGuestCheck::Guest:
            return password;
        case journal::TGuestCheck::Damaged:
            // Without a message hook the guest is refused silently.
            if (journal::UiHooks().ShowMessage) journal::UiHooks().ShowMessage(SSecurityTampered, true);
            return std::nullopt;
        case journal::TGuestCheck::NoRecord:
        // No record and a wrong password look the same to the caller, and neither shows a message.
        case journal::TGuestCheck::NoMatch:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace mainapp
