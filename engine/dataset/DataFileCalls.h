#pragma once
// The data-file operations the data set and the table call, in one place: navigation, fetching,
// keys, ranges, bookmarks, record changes and second cursors. Each is a thin call into
// TDataFile; keeping them together lets the data set name exactly what it relies on.
//
// Result codes: 0 found, 0x2201 at the beginning, 0x2202 at the end; other failures raise
// EStrataEngineError.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"

namespace engine::datafilecalls {

inline void First(TDataFile& file) { file.First(); }
inline void Last(TDataFile& file) { file.Last(); }
inline std::uint16_t GetCurrentRecord(TDataFile& file, std::uint8_t* dest, bool lock) {
    return file.GetCurrentRecord(dest, lock);
}
inline std::uint16_t GetNextRecord(TDataFile& file, std::uint8_t* dest) { return file.GetNextRecord(dest); }
inline std::uint16_t GetPriorRecord(TDataFile& file, std::uint8_t* dest) { return file.GetPriorRecord(dest); }
inline void SetRecordNumber(TDataFile& file, std::uint32_t number) { file.SetRecordNumber(number); }
inline std::uint32_t GetRecordNumber(TDataFile& file) { return file.GetRecordNumber(); }
inline std::uint32_t GetRecordCount(TDataFile& file) { return file.GetRecordCount(); }
inline void RefreshCurrent(TDataFile& file) { file.RefreshCurrent(); }

inline std::uint16_t GetBookmarkSize(TDataFile& file) { return file.GetBookmarkSize(); }
// bookmark holds GetBookmarkSize bytes.
inline void GetBookmark(TDataFile& file, void* bookmark) {
    const std::vector<std::uint8_t> key = file.GetBookmark();
    if (!key.empty()) std::memcpy(bookmark, key.data(), key.size());
}
inline void GotoBookmark(TDataFile& file, const void* bookmark) {
    file.GotoBookmark(static_cast<const std::uint8_t*>(bookmark));
}
inline int CompareBookmarks(TDataFile& file, const void* a, const void* b) {
    return file.CompareBookmarks(static_cast<const std::uint8_t*>(a), static_cast<const std::uint8_t*>(b));
}

inline void SetCurrentIndexByName(TDataFile& file, const std::string& name) { file.SetCurrentIndexByName(name); }
// key holds at least kMaxIndexKeySize bytes.
inline void BuildKey(TDataFile& file, const std::uint8_t* record, std::uint8_t* key) { file.BuildKey(record, key); }
inline bool FindKey(TDataFile& file, const void* source, bool keyReady, int fieldCount, int partialLength,
                    bool nearest, std::uint8_t* dest) {
    return file.FindKey(static_cast<const std::uint8_t*>(source), keyReady, fieldCount, partialLength, nearest, dest);
}
inline void SetRange(TDataFile& file, const void* start, const void* end, bool keyReady, int startCount,
                     int endCount) {
    file.SetRange(static_cast<const std::uint8_t*>(start), static_cast<const std::uint8_t*>(end), keyReady,
                  startCount, endCount);
}
inline void CancelRange(TDataFile& file) { file.CancelRange(); }
inline std::uint16_t GotoCursor(TDataFile& file, TDataFile& other) { return file.GotoCursor(other); }
inline std::unique_ptr<TDataFile> CloneCursor(TDataFile& file) { return file.CloneCursor(); }

inline void InsertRecord(TDataFile& file, std::uint8_t* record) { file.InsertRecord(record); }
inline void ModifyRecord(TDataFile& file, std::uint8_t* record, bool unlock) { file.ModifyRecord(record, unlock); }
inline void DeleteRecord(TDataFile& file) { file.DeleteRecord(); }

}  // namespace engine::datafilecalls
