#pragma once
// TPasswordChecker: the guest login of a protected journal.
//
// The user's ini file may hold, as [Personal] Secundary, the journal's table password sealed
// with a key derived from a guest password:
//     "v2$" base64(salt) "$" base64(nonce) "$" base64(secretbox(database password))
// with the key Argon2id(guest password, salt) (libsodium's interactive limits) and the standard
// base64 alphabet with padding. Typing the guest password opens the journal with the recovered
// password in guest mode (hidden entries left out). Nothing in the clear: the record holds no
// guest password, and every copy of a password the checker makes is wiped before it is freed.

#include <optional>
#include <string>

#include "journal/JournalServices.h"

namespace mainapp {

// The message of a record that cannot be read.
extern const char* const SSecurityTampered;  // "Somebody may have been messing with the security!. Guests are denied access"

// The outcome of one typed text against a stored record.
enum class TGuestCheck { NoRecord, Damaged, NoMatch, Guest };

// Checks typed against record (the ini value); on Guest, databasePassword holds the recovered
// password.
TGuestCheck CheckGuestRecord(const std::string& record, const std::string& typed, std::string& databasePassword);

// Seals databasePassword under guestPassword in the record form above (a fresh salt and nonce
// each time). The suite's tools and tests use it to protect a user; the main program only reads.
std::string MakeGuestRecord(const std::string& guestPassword, const std::string& databasePassword);

class TPasswordChecker : public journal::IPasswordChecker {
public:
    explicit TPasswordChecker(std::string iniFileName) : iniFileName_(std::move(iniFileName)) {}
    // A damaged record shows SSecurityTampered through journal::UiHooks() and answers nothing.
    std::optional<std::string> GuestDatabasePassword(const std::string& typed) override;

private:
    std::string iniFileName_;
};

// Overwrites the string's characters before it is freed.
void WipeString(std::string& s) noexcept;

}  // namespace mainapp
