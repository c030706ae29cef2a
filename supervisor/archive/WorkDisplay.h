#pragma once
// What a long archive job shows while it works: the progress window in the program, nothing or
// a recording fake in tests.

#include <string>

#include "supervisor/archive/UserArchive.h"

namespace supervisor {

inline constexpr const char* kBackupWorkText = "Files are being copied to the archive.";
inline constexpr const char* kRestoreWorkText = "Data files for user %s are being restored.";
inline constexpr const char* kTemplateWorkText = "Data files for the new user are being installed.";

class TWorkDisplay {
public:
    virtual ~TWorkDisplay() = default;
    // The job starts; label says what it does (Windows-1252).
    virtual void BeginWork(const std::string& label) = 0;
    // The percentage done, 0 to 100, never going back.
    virtual void SetPercent(int percent) = 0;
    // The job ended, successfully or not, before its outcome is told.
    virtual void EndWork() = 0;
};

// The display's progress for one job: BeginWork(label) now, EndWork when it goes out of scope.
class TWorkScope {
public:
    TWorkScope(TWorkDisplay* display, const std::string& label);
    ~TWorkScope();
    TWorkScope(const TWorkScope&) = delete;
    TWorkScope& operator=(const TWorkScope&) = delete;
    // The job's progress callback.
    TProgress Progress() const;
    // Ends the work early (before the outcome is told); later calls do nothing.
    void End();

private:
    TWorkDisplay* display_;
};

}  // namespace supervisor
