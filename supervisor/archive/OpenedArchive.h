#pragma once
// A zip archive opened for reading through one descriptor, which everything read from the archive
// goes through: its directory's counts and names, the size its check weighs the entries against,
// and libzip's reading of its entries. A name given meanwhile to another file changes nothing of
// what is read.
//
// The archive's directory is read here before libzip reads it, so that an archive whose names are
// nested too deep or take too much room is refused before anything holds them in memory. A pipe
// or a device chosen in an archive's place is refused, never waited on.

#include <zip.h>

#include <cstdint>
#include <string>

#include "supervisor/archive/UserArchive.h"
#include "supervisor/archive/ZipHandle.h"

namespace supervisor::archive {

class TOpenedArchive {
public:
    // Opens zipFile (Windows-1252, "/" or "\") once its directory is within the limits
    // (kMaxEntries, kMaxDirectoryBytes, kMaxNameDepth). When it is refused or cannot be opened,
    // Zip() is null and refusal's Verdict (and Count) say why.
    TOpenedArchive(const std::string& zipFile, TArchiveCheck& refusal);
    TOpenedArchive(const TOpenedArchive&) = delete;
    TOpenedArchive& operator=(const TOpenedArchive&) = delete;

    // The archive as libzip reads it; null when it was refused or could not be opened.
    zip_t* Zip() const { return zip_.get(); }
    // The file's size in bytes as it was opened.
    std::uint64_t Size() const { return size_; }
    // The names holding a NUL, which libzip shows as a blank.
    int NamesWithNul() const { return namesWithNul_; }

private:
    TZipHandle zip_;
    std::uint64_t size_ = 0;
    int namesWithNul_ = 0;
};

}  // namespace supervisor::archive
