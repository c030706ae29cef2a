#pragma once
// Users for the archive tests: made from the shipped template, as the new-user wizard makes them,
// with dreams written into their journals through the import's writer.

#include <string>

#include "platform/core/time/DateTime.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/import/Word2Drav3Mod.h"
#include "tools/datagen/DataGen.h"

namespace supervisortest {

// Makes the user name in usersFolder (ending with "/"), answering the installer's messages.
inline void MakeUser(const std::string& usersFolder, const std::string& name) {
    auto quiet = platform::ui::SetMessagePresenter([](const platform::ui::TMessageRequest&) { return 1; });
    datagen::CreateUser(usersFolder, name);
    platform::ui::SetMessagePresenter(quiet);
}

// Writes count dreams with a description each into the user's journal.
inline void WriteDreams(const std::string& journalFolder, int first, int count) {
    supervisor::TWord2Drav3Mod writer;
    writer.OpenTables(journalFolder);
    for (int i = first; i < first + count; ++i)
        writer.WriteDream(1, "", platform::EncodeDate(2020 + i % 5, 1 + i % 12, 1 + i % 28), "Dream " + std::to_string(i),
                          "A long walk through the forest, dream " + std::to_string(i) + ", and a door at the end.", "", 0);
}

}  // namespace supervisortest
