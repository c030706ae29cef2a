#include "tools/datagen/Archive.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/core/CodePage.h"
#include "supervisor/archive/UserArchive.h"
#include "tools/datagen/sources/DataGenError.h"

namespace datagen {

namespace {

// 1 January 2026, 00:00 UTC: the date of every entry.
constexpr time_t kEntryTime = 1767225600;

struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

std::string ZipMessage(zip_t* z) { return z ? zip_strerror(z) : "unknown error"; }

bool SafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    if (name.size() > 1 && name[1] == ':') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
        start = slash + 1;
    }
    return true;
}

TZip OpenForReading(const std::string& archive) {
    int error = 0;
    zip_t* z = zip_open(platform::Win1252ToUtf8(archive).c_str(), ZIP_RDONLY, &error);
    if (!z) throw EDataGenError("the archive " + platform::Win1252ToUtf8(archive) + " cannot be opened");
    return TZip(z);
}

}  // namespace

void WriteArchive(const std::string& archive, const std::string& folder, const std::vector<std::string>& entries) {
    int error = 0;
    const std::string target = platform::Win1252ToUtf8(archive);
    TZip z(zip_open(target.c_str(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!z) throw EDataGenError("the archive " + target + " cannot be made");
    for (const std::string& entry : entries) {
        if (!SafeEntryName(entry)) throw EDataGenError("the archive entry \"" + entry + "\" is no relative path");
        const std::string file = platform::Win1252ToUtf8(folder + "/" + entry);
        zip_source_t* source = zip_source_file(z.get(), file.c_str(), 0, -1);
        if (!source) throw EDataGenError(file + " cannot be read: " + ZipMessage(z.get()));
        const zip_int64_t index = zip_file_add(z.get(), platform::Win1252ToUtf8(entry).c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw EDataGenError(file + " cannot be added to the archive: " + ZipMessage(z.get()));
        }
        zip_file_set_mtime(z.get(), static_cast<zip_uint64_t>(index), kEntryTime, 0);
        zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(z.get()) != 0) {
        const std::string message = ZipMessage(z.get());
        std::filesystem::remove(target);
        throw EDataGenError("the archive " + target + " cannot be written: " + message);
    }
    (void)z.release();
}

std::vector<std::string> ListArchive(const std::string& archive) {
    TZip z = OpenForReading(archive);
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        names.push_back(name ? platform::Utf8ToWin1252(name) : std::string());
    }
    return names;
}

void ExtractArchive(const std::string& archive, const std::string& folder) {
    // The administration program's own unpacking: checked entries, staged and swapped in, no links
    // followed; the folders and files made private.
    const supervisor::TUnzipResult result = supervisor::InstallArchive(archive, folder, true);
    switch (result.Outcome) {
    case supervisor::TUnzipOutcome::Done:
        return;
    case supervisor::TUnzipOutcome::Refused:
        throw EDataGenError("the archive " + platform::Win1252ToUtf8(archive) +
                            (result.Check.Verdict == supervisor::TArchiveVerdict::Unsafe
                                 ? " holds entries that would leave the user's folder"
                                 : " holds no files"));
    default:
        throw EDataGenError("the archive " + platform::Win1252ToUtf8(archive) + " cannot be unpacked into " +
                            platform::Win1252ToUtf8(folder) + ": " + platform::Win1252ToUtf8(result.Detail));
    }
}

}  // namespace datagen
