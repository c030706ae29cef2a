#pragma once
// The modes the suite gives what it creates. A dream journal and its settings are the user's
// alone: every new file is readable and writable by its owner only, every new folder usable by its
// owner only. The umask can only take bits away from these, never add any. A file that exists
// keeps the mode it has when it is rewritten.

#include <sys/types.h>

namespace platform {

inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

}  // namespace platform
