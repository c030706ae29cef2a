#pragma once
// The rebuild of the kind flags, without widgets: THallRebuild recomputes the four kind flags of
// every name in Name.DAT from its coding rows in Name2Type.DAT. Both tables lie in the user's
// Hall folder, opened shared with 15 lock retries 100 ms apart.

#include <functional>
#include <memory>
#include <string>

#include "journal/StopWatch.h"

namespace engine {
class TStrataTable;
}

namespace journal {

class THallRebuild {
public:
    static constexpr const char* kCaption = "Rebuild Main Hall Table";
    // Called with the number of names done (0 first) and the number of names.
    using TProgress = std::function<void(int position, int count)>;

    explicit THallRebuild(TStopWatch::TClock clock = nullptr);
    ~THallRebuild();
    THallRebuild(const THallRebuild&) = delete;
    THallRebuild& operator=(const THallRebuild&) = delete;

    void OpenTables(const std::string& hallFolder);
    // Rewrites every name's four flags after its coding rows, one name row at a time, pumping
    // the events (without user input) after each; answers the caption "<designed> - N/<elapsed>".
    // Walks both tables once, in NameID order. A failure keeps the names done, leaves no
    // pending edit and goes on to the caller.
    std::string Run(const TProgress& progress);

    engine::TStrataTable& NameTable() noexcept { return *nameTable_; }

private:
    TStopWatch::TClock clock_;
    std::unique_ptr<engine::TStrataTable> nameTable_;
    std::unique_ptr<engine::TStrataTable> name2TypeTable_;
};

}  // namespace journal
