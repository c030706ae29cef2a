#pragma once
// The action log: short diagnostic lines (the user's menu actions, layout traces) for an optional
// outside listener. The user never sees them.
//
// The listener is a local socket named in "Dravona.cfg" [Diagnostics] LogServer: a name in the
// runtime folder ($XDG_RUNTIME_DIR), or an absolute path. Without the key, or without a listener
// of the same user when the log is created (checked on the connected socket), the log stays silent
// for the whole run. Lines go as UTF-8 plus a line
// feed, without blocking; the first failure switches the log off. No call ever throws or blocks.

#include <string>

namespace journal {

class TPondLog {
public:
    // Reads the setting from ConfigFile ("Dravona.cfg" in the program folder by default) and
    // connects when a listener is there.
    explicit TPondLog(const std::string& configFile = {});
    ~TPondLog();
    TPondLog(const TPondLog&) = delete;
    TPondLog& operator=(const TPondLog&) = delete;

    // Keeps Text as the last action and sends "Action: " + Text.
    void LogAction(const std::string& text) noexcept;
    // Sends one line (Windows-1252).
    void Send(const std::string& text) noexcept;

    bool Enabled() const { return socket_ >= 0; }
    // Test hook: the last action sent.
    const std::string& LastAction() const { return lastAction_; }

private:
    int socket_ = -1;
    std::string lastAction_;
};

}  // namespace journal
