#pragma once
// A zip archive opened once and checked: the check's result together with the open archive it
// was made on. What is unpacked from it afterwards is read from that very file and never checked
// again, so a restore unpacks the archive its questions were asked about, even when the file's
// name was given to another file while the user answered them.

#include <memory>
#include <string>

#include "supervisor/archive/UserArchive.h"

namespace supervisor {

namespace archive {
class TOpenedArchive;
}

class TCheckedArchive {
public:
    // Opens zipFile (Windows-1252, "/" or "\") and checks it as CheckArchive does: with
    // userLayout as a backup of one user's folder, else as the new user's template.
    TCheckedArchive(const std::string& zipFile, bool userLayout);
    ~TCheckedArchive();
    TCheckedArchive(TCheckedArchive&&) noexcept;
    TCheckedArchive& operator=(TCheckedArchive&&) noexcept;

    const TArchiveCheck& Check() const { return check_; }
    bool UserLayout() const { return userLayout_; }
    // The open archive the check was made on (its Zip() is null when it could not be opened or its
    // directory was refused).
    const archive::TOpenedArchive& Opened() const { return *opened_; }

private:
    std::unique_ptr<archive::TOpenedArchive> opened_;
    TArchiveCheck check_;
    bool userLayout_;
};

}  // namespace supervisor
