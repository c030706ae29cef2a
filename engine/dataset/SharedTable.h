#pragma once
// TSharedTable: what the programs' data modules, dialogs and tools name when they make a table
// of a user's folder, and how they store an edit of one. Another program may hold a lock on such
// a table at any time, so every table made here waits for it the same way: the table lock and
// the record locks try once and then kSharedTableLockRetries more times,
// kSharedTableLockWaitTime milliseconds apart, before they fail. An edit that cannot be stored
// is cancelled, never left pending.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class TComponent;
}

namespace engine {

class TStrataTable;

// The lock retries of every table the programs share, and the wait before each retry.
inline constexpr std::uint8_t kSharedTableLockRetries = 15;
inline constexpr std::uint16_t kSharedTableLockWaitTime = 100;  // milliseconds

// A table of a user's folder. Only File is required: an empty Name leaves the component
// unnamed, an empty Folder is set by the caller before the open, an empty Index is the primary
// index.
struct TSharedTable {
    std::string Name{};    // the component name
    std::string Folder{};  // DatabaseName
    std::string File{};    // TableName
    std::string Index{};   // IndexName
};

// Gives table the shared tables' lock retries and wait. Allowed open or closed.
void WaitForOtherPrograms(TStrataTable& table);

// A closed table set up as table says, with the shared lock retries, owned by owner when given
// (a component owner frees it too: release the pointer to it).
std::unique_ptr<TStrataTable> MakeSharedTable(const TSharedTable& table, platform::TComponent* owner = nullptr);

// MakeSharedTable's table, opened. REQUIRES a Folder. The open's failure propagates.
std::unique_ptr<TStrataTable> OpenSharedTable(const TSharedTable& table);

// Posts table's edit. When the post fails the edit is cancelled, so the table is back in browse
// mode, and the failure raised again.
void PostOrCancel(TStrataTable& table);
// setFields fills the fields of an edit of table, which the caller began (Edit or Append) before
// the call or setFields begins first; then the edit is posted. When either fails the edit is
// cancelled and the failure raised again, so the table is back in browse mode with nothing of
// the edit stored.
void PostOrCancel(TStrataTable& table, const std::function<void()>& setFields);
// PostOrCancel for an edit that is kept only when confirmed: confirm fills it as setFields does
// (the user's dialog, for one) and answers whether to keep it. True: the edit is posted, and the
// answer is true. False: the edit is cancelled, and the answer is false. A failure of confirm or
// of the post cancels the edit and is raised again.
bool PostWhenConfirmed(TStrataTable& table, const std::function<bool()>& confirm);

}  // namespace engine
