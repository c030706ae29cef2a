#pragma once
// The guest record's codec, with no type of its own: the check and the sealing of the record, the
// outcome of a check (TGuestCheck) and the wipe every copy of a password goes through.
//
// The guest login's record in the user's ini file ([Personal] Secundary): the journal's table
// password sealed with a key derived from a guest password,
//     "v2$" base64(salt) "$" base64(nonce) "$" base64(secretbox(database password))
// with the key Argon2id(guest password, salt) (libsodium's interactive limits) and the standard
// base64 alphabet with padding. The record holds no password in the clear, and every copy of a
// password made here is wiped before it is freed.

#include <string>

namespace journal {

// The outcome of one typed text against a stored record.
enum class TGuestCheck { NoRecord, Damaged, NoMatch, Guest };

// Checks typed against record (the ini value); on Guest, databasePassword holds the recovered
// password.
TGuestCheck CheckGuestRecord(const std::string& record, const std::string& typed, std::string& databasePassword);

// Seals databasePassword under guestPassword in the record form above (a fresh salt and nonce
// each time). The suite's tools and tests use it to protect a user; the main program only reads.
std::string MakeGuestRecord(const std::string& guestPassword, const std::string& databasePassword);

// Overwrites the string's characters before it is freed.
void WipeString(std::string& s) noexcept;

}  // namespace journal
