#pragma once
// Data sets bound to a database by name.
//
// TStrataDBBinding is the part of a data set that attaches it to a database: the DBFlags set, the
// names of its database and session, and the attached TStrataDatabase. The first flag set opens
// the database through the session (for a folder path: the session's temporary database of that
// folder) and joins its data-set list; clearing the last flag leaves the list and lets the
// session close the database (freeing a temporary one nobody holds). Holding flag 0 means "the
// cursor is open"; table maintenance holds flag 3 while it works, reading the field or index
// definitions flags 4 and 5.
//
// TStrataDBDataSet (the engine's data set with this binding) derives from TStrataDataSet and
// TStrataDBBinding; a data set of another base can derive through TStrataDBBinding the same way,
// supplying its data set and its data file.

#include <cstdint>
#include <string>

#include "engine/dataset/StrataDataSet.h"

namespace platform {
class TDataSet;
}

namespace engine {

class TDataFile;
class TStrataDatabase;

// The flags of DBFlags.
inline constexpr int kDBFlagOpened = 0;       // the cursor is open
inline constexpr int kDBFlagMaintenance = 3;  // create, delete, restructure or repair runs
inline constexpr int kDBFlagFieldDefs = 4;    // field definitions are being read
inline constexpr int kDBFlagIndexDefs = 5;    // index definitions are being read

class TStrataDBBinding {
public:
    // dataSet is the data set this binding belongs to (the object deriving from it).
    explicit TStrataDBBinding(platform::TDataSet& dataSet) : dataSet_(dataSet) {}
    // Leaves a database still attached (the data set must be closed by now).
    virtual ~TStrataDBBinding();
    TStrataDBBinding(const TStrataDBBinding&) = delete;
    TStrataDBBinding& operator=(const TStrataDBBinding&) = delete;

    // ---- flags ----
    std::uint16_t DBFlags() const noexcept { return dbFlags_; }
    bool HasDBFlag(int flag) const noexcept { return (dbFlags_ >> flag) & 1u; }
    // Setting the first flag attaches the database (may raise: unknown session, missing name,
    // ...; nothing is attached then); clearing the last detaches it. Setting a flag already set,
    // or clearing one not set, does nothing.
    void SetDBFlag(int flag, bool value);

    // ---- names ----
    // The attached database; null while no flag is set.
    TStrataDatabase* Database() const noexcept { return database_; }
    const std::string& DatabaseName() const noexcept { return databaseName_; }
    // The data set must be closed (its inactive check) and not attached ("Cannot perform this
    // operation on an open database.").
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const noexcept { return sessionName_; }
    // The data set must be closed.
    void SetSessionName(const std::string& name);

    // Closes the data set (the database's Close does this to each attached data set).
    void Disconnect();

    platform::TDataSet& BoundDataSet() const noexcept { return dataSet_; }
    // The data file of the open cursor, null while closed: what transactions work on.
    virtual TDataFile* BoundDataFile() const = 0;

protected:
    // Leaves the database without asking anything of it (the database is going away).
    void ForgetDatabase() noexcept;

private:
    friend class TStrataDatabase;

    void CheckDBSessionName();

    platform::TDataSet& dataSet_;
    std::uint16_t dbFlags_ = 0;
    TStrataDatabase* database_ = nullptr;
    std::string databaseName_;
    std::string sessionName_;
};

// The engine's data set bound to a database by name: opening the cursor attaches the database
// (flag 0) before the data file is made, closing detaches it after the data file closed. The
// table component derives from it and looks its files up under Database()->Directory().
class TStrataDBDataSet : public TStrataDataSet, public TStrataDBBinding {
public:
    explicit TStrataDBDataSet(platform::TComponent* owner = nullptr);
    // Closes while the binding is still there to detach the database.
    ~TStrataDBDataSet() override;

    TDataFile* BoundDataFile() const override { return Handle(); }

protected:
    // Sets flag 0, then opens; a failed open clears the flag again.
    void OpenCursor(bool infoQuery) override;
    // Closes, then clears flag 0 (also when closing failed).
    void CloseCursor() override;

private:
    // Clears flag 0 while another failure is on its way.
    void LeaveQuietly() noexcept;
};

}  // namespace engine
