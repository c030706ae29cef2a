#pragma once
// The data-file operations the data set and the table call, in one place: navigation, fetching,
// keys, ranges, bookmarks, record changes and second cursors. Each is a thin call into
// TDataFile; keeping them together lets the data set name exactly what it relies on.
//
// Result codes: 0 found, 0x2201 at the beginning, 0x2202 at the end; other failures raise
// EStrataEngineError.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/datafile/DataFile.h"
#include "engine/files/EngineError.h"

namespace engine::datafilecalls {

// Operations whose data-file side is not in this build yet raise this.
[[noreturn]] inline void Missing(TDataFile& file) { RaiseEngineError(kErrNotInitialized, file.FileName()); }

inline void First(TDataFile& file) { Missing(file); }
inline void Last(TDataFile& file) { Missing(file); }
inline std::uint16_t GetCurrentRecord(TDataFile& file, std::uint8_t* /*dest*/, bool /*lock*/) { Missing(file); }
inline std::uint16_t GetNextRecord(TDataFile& file, std::uint8_t* /*dest*/) { Missing(file); }
inline std::uint16_t GetPriorRecord(TDataFile& file, std::uint8_t* /*dest*/) { Missing(file); }
inline void SetRecordNumber(TDataFile& file, std::uint32_t /*number*/) { Missing(file); }
inline std::uint32_t GetRecordNumber(TDataFile& file) { Missing(file); }
inline std::uint32_t GetRecordCount(TDataFile& file) { Missing(file); }
inline void RefreshCurrent(TDataFile& file) { Missing(file); }

inline std::uint16_t GetBookmarkSize(TDataFile& file) { Missing(file); }
inline void GetBookmark(TDataFile& file, void* /*bookmark*/) { Missing(file); }
inline void GotoBookmark(TDataFile& file, const void* /*bookmark*/) { Missing(file); }
inline int CompareBookmarks(TDataFile& file, const void* /*a*/, const void* /*b*/) { Missing(file); }

inline int CurrentIndex(TDataFile& file) { Missing(file); }
inline void SetCurrentIndexByName(TDataFile& file, const std::string& /*name*/) { Missing(file); }
// key holds at least kMaxIndexKeySize bytes.
inline void BuildKey(TDataFile& file, const std::uint8_t* record, std::uint8_t* key) { file.BuildKey(record, key); }
inline bool FindKey(TDataFile& file, const void* /*source*/, bool /*keyReady*/, int /*fieldCount*/,
                    int /*partialLength*/, bool /*nearest*/, std::uint8_t* /*dest*/) {
    Missing(file);
}
inline void SetRange(TDataFile& file, const void* /*start*/, const void* /*end*/, bool /*keyReady*/,
                     int /*startCount*/, int /*endCount*/) {
    Missing(file);
}
inline void CancelRange(TDataFile& file) { Missing(file); }
inline std::uint16_t GotoCursor(TDataFile& file, TDataFile& /*other*/) { Missing(file); }
inline std::unique_ptr<TDataFile> CloneCursor(TDataFile& file) { Missing(file); }

inline void InsertRecord(TDataFile& file, std::uint8_t* record) { file.InsertRecord(record); }
inline void ModifyRecord(TDataFile& file, std::uint8_t* record, bool unlock) { file.ModifyRecord(record, unlock); }
inline void DeleteRecord(TDataFile& file) { file.DeleteRecord(); }

}  // namespace engine::datafilecalls
