#include "supervisor/archive/CheckedArchive.h"

#include "supervisor/archive/ArchiveCheck.h"
#include "supervisor/archive/OpenedArchive.h"

namespace supervisor {

TCheckedArchive::TCheckedArchive(const std::string& zipFile, bool userLayout) : userLayout_(userLayout) {
    opened_ = std::make_unique<archive::TOpenedArchive>(zipFile, check_);
    if (opened_->Zip() == nullptr) return;
    check_ = archive::CheckOpen(*opened_, userLayout);
}

TCheckedArchive::~TCheckedArchive() = default;
TCheckedArchive::TCheckedArchive(TCheckedArchive&&) noexcept = default;
TCheckedArchive& TCheckedArchive::operator=(TCheckedArchive&&) noexcept = default;

}  // namespace supervisor
