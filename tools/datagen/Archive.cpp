#include "tools/datagen/Archive.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/core/CodePage.h"
#include "tools/datagen/DataGenError.h"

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

// A user's tables are the user's alone, as every file the suite makes: folders 0700, files 0600.
constexpr std::filesystem::perms kPrivateFolder = std::filesystem::perms::owner_all;
constexpr std::filesystem::perms kPrivateFile = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Makes folder and its missing parents below root, each private.
void MakePrivateFolders(const std::filesystem::path& folder, const std::filesystem::path& root) {
    if (folder == root || std::filesystem::exists(folder)) return;
    MakePrivateFolders(folder.parent_path(), root);
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, kPrivateFolder, std::filesystem::perm_options::replace);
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
    TZip z = OpenForReading(archive);
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const std::string text = name ? name : "";
        if (!SafeEntryName(text))
            throw EDataGenError("the archive " + platform::Win1252ToUtf8(archive) + " holds the entry \"" + text +
                                "\", which would leave the user's folder");
        names.push_back(text);
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        const std::filesystem::path root(platform::Win1252ToUtf8(folder));
        const std::filesystem::path target = root / name;
        if (name.back() == '/') {
            MakePrivateFolders(target, root);
            continue;
        }
        MakePrivateFolders(target.parent_path(), root);
        zip_file_t* file = zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0);
        if (!file) throw EDataGenError("the archive entry " + name + " cannot be read: " + ZipMessage(z.get()));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) out.write(buffer, n);
        zip_fclose(file);
        out.close();
        if (n < 0 || !out) throw EDataGenError("the archive entry " + name + " cannot be unpacked");
        std::filesystem::permissions(target, kPrivateFile, std::filesystem::perm_options::replace);
    }
}

}  // namespace datagen
