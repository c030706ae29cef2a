#pragma once
// Protecting a generated user, as a user who set passwords would have: the journal's tables
// scrambled with a table password, and a guest password record in the user's ini file.
// Only the tables of the Journal folder are scrambled: the program opens the other folders'
// tables before it can ask for a password.

#include <string>

namespace datagen {

// Scrambles every table ("*.DAT") of userFolder's Journal folder with password, keeping each
// table's locale, user version, description and blob block size.
void ProtectJournal(const std::string& userFolder, const std::string& password);

// Writes [Personal] Secundary of iniFile: databasePassword sealed under guestPassword
// (journal/shared/GuestRecord.h).
void WriteGuestPassword(const std::string& iniFile, const std::string& guestPassword,
                        const std::string& databasePassword);

}  // namespace datagen
