#include "supervisor/repair/UserRepair.h"

#include <exception>
#include <memory>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/SysUtils.h"
#include "supervisor/repair/TableRepair.h"

namespace supervisor::repair {

namespace {

// The repair log, opened for appending for the length of a run.
class TRepairLogFile {
public:
    explicit TRepairLogFile(const std::string& name)
        : stream_(platform::FileExists(name) ? platform::TFileStream(name, platform::fmOpenReadWrite)
                                             : platform::TFileStream(name, platform::fmCreate)) {
        stream_.Seek(0, 2);
    }
    void WriteLine(const std::string& line) {
        const std::string text = line + "\r\n";
        stream_.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    }

private:
    platform::TFileStream stream_;
};

// The text of an error as the log keeps it (Windows-1252).
std::string ErrorText(const std::exception& e) {
    if (const auto* known = dynamic_cast<const platform::Exception*>(&e)) return known->Message();
    return platform::Utf8ToWin1252(e.what());
}

}  // namespace

void TUserRepair::SetUserFolder(const std::string& folder) {
    if (platform::UpperCase(folder) == platform::UpperCase(userFolder_)) return;
    userFolder_ = folder;
    ClearLists();
    for (std::size_t i = 0; i < kTableFolders.size(); ++i) ListTables(lists_[i], folder + kTableFolders[i]);
}

void TUserRepair::ClearLists() {
    for (auto& list : lists_) list.clear();
}

void TUserRepair::ListTables(std::vector<std::string>& list, const std::string& folder) {
    std::vector<platform::TFolderEntry> entries;
    if (!platform::ListFolder(folder, entries).Ok()) return;
    for (const platform::TFolderEntry& entry : entries)
        if (!entry.IsFolder && platform::SameText(platform::ExtractFileExt(entry.Name), ".dat")) list.push_back(entry.Name);
}

std::string TUserRepair::StatusText(const std::string& folder, const std::string& fileName) {
    return folder + "/" + platform::ChangeFileExt(fileName, "");
}

int TUserRepair::Run() {
    if (userFolder_.empty()) return 0;
    TRepairLogFile log(LogFileName());
    log.WriteLine(platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", platform::Now()) + " Repair of " + userFolder_);
    int corrections = 0;
    for (std::size_t i = 0; i < kTableFolders.size(); ++i) {
        for (const std::string& fileName : lists_[i]) {
            const std::string status = StatusText(kTableFolders[i], fileName);
            if (OnStatus) OnStatus(status);
            if (ProcessMessages) ProcessMessages();
            if (OnProgress) OnProgress(0);
            engine::TStrataTable table;
            engine::WaitForOtherPrograms(table);
            table.SetDatabaseName(userFolder_ + kTableFolders[i]);
            table.SetTableName(fileName);
            int shown = 0;
            table.OnRepairProgress = [&](platform::TComponent*, std::int32_t, std::uint16_t percent) {
                if (percent == shown) return;
                shown = percent;
                if (OnProgress) OnProgress(percent);
                if (ProcessMessages) ProcessMessages();
            };
            table.OnRepairLog = [&](platform::TComponent*, const std::string& line) {
                log.WriteLine(status + ": " + line);
                ++corrections;
            };
            try {
                RepairTable(table);
            } catch (const std::exception& e) {
                log.WriteLine(status + ": " + ErrorText(e));
                throw;
            }
        }
    }
    return corrections;
}

}  // namespace supervisor::repair
