#include "supervisor/import/FileEditStream.h"

#include "platform/core/CodePage.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/files/Streams.h"

#include <cerrno>
#include <limits>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace supervisor {

namespace {

std::string Reason(int error) {
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return platform::Utf8ToWin1252(text != nullptr ? text : "Unknown error");
}

// The system path a name denotes, with a symbolic link followed, so that saving replaces the file
// the link points to and the link stays a link.
std::string TargetPath(const std::string& Name) {
    std::string path;
    if (!platform::ResolveFileName(Name, path).Ok()) path = platform::ToSystemPath(Name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    return path;
}

// Writes to the new version with the file layer's counters and injected faults; a refused
// write raises EWriteError naming the document.
class TDescriptorWriter : public platform::TStream {
public:
    TDescriptorWriter(platform::TFileReplacement& File, const std::string& FileName) : file_(File), fileName_(FileName) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
        if (Count <= 0) return 0;
        if (const int error = file_.Write(Buffer, static_cast<std::size_t>(Count)))
            throw platform::EWriteError("Cannot write file \"" + fileName_ + "\". " + Reason(error));
        position_ += Count;
        return Count;
    }
    std::int64_t Seek(std::int64_t Offset, int Origin) override {
        if (Origin == platform::soFromBeginning) position_ = Offset;
        else position_ += Offset;  // only ever asked for the position
        return position_;
    }

private:
    platform::TFileReplacement& file_;
    std::string fileName_;
    std::int64_t position_ = 0;
};

}  // namespace

void TFileEditStream::LoadFromFile(const std::string& FileName) {
    fileName_ = FileName;
    LoadFromStream(nullptr);
    if (!platform::FileExists(FileName) && !platform::NameTaken(FileName)) return;
    auto stream = std::make_unique<platform::TFileStream>(FileName, platform::fmOpenRead | platform::fmShareDenyNone);
    // Text positions are 32-bit: a larger file would be read as a wrong size.
    if (stream->Size() > std::numeric_limits<int>::max())
        throw platform::EFOpenError("Cannot open file \"" + FileName + "\". " + TooLargeText);
    LoadFromStream(std::move(stream));
}

void TFileEditStream::SaveToFile(const std::string& FileName) {
    const std::string target = TargetPath(FileName);
    const std::string backupName = platform::ChangeFileExt(FileName, ".bak");
    const std::string backup = TargetPath(backupName);
    struct stat current {};
    const bool exists = ::stat(target.c_str(), &current) == 0;

    // Renaming over a document that may not be written would get round its read-only state.
    if (exists && (platform::HasReadOnlyAttribute(FileName) || ::access(target.c_str(), W_OK) != 0))
        throw platform::EFCreateError("Cannot create file \"" + FileName + "\". " + Reason(EACCES));

    platform::TFileReplacement replacement;
    if (const int error = replacement.Begin(target))
        throw platform::EFCreateError("Cannot create file \"" + FileName + "\". " + Reason(error));
    if (exists) ::fchmod(replacement.Descriptor(), current.st_mode & 07777);
    {
        TDescriptorWriter writer(replacement, FileName);
        CopyToStream(writer, 0, Size());
    }
    if (const int error = replacement.Flush())
        throw platform::EWriteError("Cannot write file \"" + FileName + "\". " + Reason(error));
    LoadFromStream(nullptr);  // the old file is let go before it is replaced

    if (exists && backupFiles_ && backup != target) {
        if (platform::ReplaceWithBackup(target, backup) != 0)
            throw ESaveError(FileName + ": " + BackupFailedText + " (" + backupName + ")");
    }
    if (replacement.Commit() != 0) throw ESaveError(FileName + ": " + ReplaceFailedText);
}

}  // namespace supervisor
