// TTableReplacement: holding the old files, the swap, and putting everything back on failure.

#include "engine/datafile/TableReplacement.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/Quietly.h"
#include "engine/datafile/TableRebuild.h"
#include "engine/files/FileHandler.h"
#include "platform/core/files/FileSystem.h"

namespace engine {

using tablefiles::FolderOf;
using tablefiles::WithExtension;

namespace {

// A name beside tableName (same folder, ".DAT") none of whose three files exists.
std::string FreeSiblingName(const std::string& tableName, const char* tag) {
    // An empty extension strips ".DAT", so "/db/sales.DAT" with tag "new" gives
    // "/db/sales~new1.DAT" first, then "~new2" and so on.
    const std::string base = WithExtension(tableName, "");
    for (int n = 1;; ++n) {
        const std::string candidate = base + "~" + tag + std::to_string(n) + ".DAT";
        bool free = true;
        // One leftover index or blob file is enough to reject a number, because the caller will
        // use all three names.
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            if (platform::FileExists(WithExtension(candidate, extension))) free = false;
        if (free) return candidate;
    }
}

}  // namespace

// A single file is enough: an index left without its data file still counts.
bool TTableReplacement::FilesExist(const std::string& name) {
    for (const char* extension : {".DAT", ".IDX", ".BLB"})
        if (platform::FileExists(WithExtension(name, extension))) return true;
    return false;
}

void TTableReplacement::Run(const std::function<void(const std::string& newName)>& create) {
    struct THeld {
        const char* Extension;
        std::unique_ptr<TFileHandler> Handler;
    };
    // Filled data file first; the swap below walks it in the same order, which is what moves the
    // data file away before the others.
    std::vector<THeld> held;
    auto closeHeld = [&]() noexcept {
        for (THeld& h : held) Quietly([&] { h.Handler->Close(); });
    };
    try {
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            const std::string name = WithExtension(tableName_, extension);
            if (!platform::FileExists(name)) continue;
            auto handler = std::make_unique<TFileHandler>();
            handler->SetFileName(name);
            handler->SetExclusive(true);
            handler->Open();
            held.push_back({extension, std::move(handler)});
        }
    } catch (...) {
        // Nothing has been renamed yet, so letting go of the files already opened is the whole
        // undo.
        closeHeld();
        throw;
    }

    const std::string newName = FreeSiblingName(tableName_, "new");
    try {
        create(newName);
    } catch (...) {
        closeHeld();
        throw;
    }

    const std::string oldName = FreeSiblingName(tableName_, "old");
    std::vector<std::pair<std::string, std::string>> moved;  // from, to
    try {
        for (THeld& h : held) {
            const std::string to = WithExtension(oldName, h.Extension);
            h.Handler->RenameOpenFile(to);
            // Noted only once the rename has succeeded, so the undo below touches completed moves
            // alone.
            moved.emplace_back(WithExtension(tableName_, h.Extension), to);
        }
        closeHeld();
        for (const char* extension : {".BLB", ".IDX", ".DAT"}) {
            const std::string from = WithExtension(newName, extension);
            // A new table need not have all three files, for example no ".BLB".
            if (!platform::FileExists(from)) continue;
            const std::string to = WithExtension(tableName_, extension);
            if (platform::RenameFile(from, to).Failed()) RaiseEngineError(kErrUnknownOSError, from);
            moved.emplace_back(from, to);
        }
        if (platform::SyncFolder(FolderOf(tableName_)).Failed()) RaiseEngineError(kErrWrite, tableName_);
    } catch (...) {
        closeHeld();
        // Last move first: the new files must leave the table's name before the old ones can
        // return to it. Each rename is wrapped by itself, so one that throws does not keep the
        // rest from being tried.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            Quietly([&] { platform::RenameFile(it->second, it->first); });
        // Must follow the undo, which brings new files already moved back under newName, where
        // this loop finds them.
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            const std::string name = WithExtension(newName, extension);
            Quietly([&] {
                if (platform::FileExists(name)) platform::DeleteFile(name);
            });
        }
        throw;
    }
    // The new table is in place by now, so a failed delete is not reported. A file left as "~old1"
    // merely makes a later run pick "~old2".
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        const std::string name = WithExtension(oldName, extension);
        Quietly([&] {
            if (platform::FileExists(name)) platform::DeleteFile(name);
        });
    }
}

}  // namespace engine
