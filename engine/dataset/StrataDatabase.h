#pragma once
// TStrataDatabase: a folder of tables within a session, with transactions over the data files of
// the data sets attached to it.
//
// The system names each table's folder directly in the table's DatabaseName; the session then
// makes a temporary database for that folder (Temporary), which every table of the folder shares
// and which is freed when the last of them closes (RefCount back to 0 while KeepConnection is
// off, as it is for the default session). A database component made by code lives as its owner
// decides.
//
// Connecting touches no file: it binds the database to its session and marks it connected.
// Transactions: StartTransaction starts one on the data file of every attached data set; Commit
// posts a data set's pending edit where its file changed and then keeps the changes; Rollback
// cancels such an edit, discards the changes and refreshes the data set.
//
// Failures raise EDatabaseError with the texts of StrataSession.h, engine failures of the data
// files EStrataEngineError.

#include <string>
#include <vector>

#include "platform/db/base/Component.h"

namespace engine {

class TDataFile;
class TStrataSession;
class TStrataDBBinding;

class TStrataDatabase : public platform::TComponent {
public:
    // Belongs to owner when owner is a session, else to the default session; joins its list.
    explicit TStrataDatabase(platform::TComponent* owner);
    // Closes and leaves the session.
    ~TStrataDatabase() override;

    // ---- connection ----
    bool Connected() const noexcept { return connection_ != 0; }
    // While loading only the wish is kept; otherwise Open or Close.
    void SetConnected(bool value);
    // Nothing when connected. Needs a name unless temporary ("Database name is missing."),
    // binds to the session named SessionName (activating it; "Session name %s is not valid." for
    // an unknown one), adopts the connection of an open shared database of the same name when
    // HandleShared, else connects.
    void Open();
    // Disconnects the attached data sets from the last (each closes itself), then clears the
    // connection and RefCount.
    void Close();
    void Loaded() override;
    int Connection() const noexcept { return connection_; }

    // ---- names ----
    const std::string& DatabaseName() const noexcept { return databaseName_; }
    // "Cannot perform this operation on an open database." while connected; "Database name %s
    // is not valid." for a folder path given to a database that is not temporary; then
    // ValidateName.
    void SetDatabaseName(const std::string& name);
    // "Database name %s already exists." when another database of the session has that name
    // (unless both share their handle); an unused temporary database of that name is freed
    // instead.
    void ValidateName(const std::string& name);
    // The folder of the tables: for a temporary database named by a folder path (or not named),
    // the name itself; otherwise the Directory set.
    std::string Directory() const;
    // Requires a closed database.
    void SetDirectory(const std::string& directory);
    const std::string& SessionName() const noexcept { return sessionName_; }
    // Requires a closed database; binds to the named session when it exists.
    void SetSessionName(const std::string& name);
    TStrataSession* Session() const noexcept { return session_; }

    // ---- settings ----
    bool KeepConnection() const noexcept { return keepConnection_; }
    // Switching it off closes the database when no data set holds it.
    void SetKeepConnection(bool value);
    bool HandleShared() const noexcept { return handleShared_; }
    bool Temporary() const noexcept { return temporary_; }
    void SetTemporary(bool value) noexcept { temporary_ = value; }
    int RefCount() const noexcept { return refCount_; }

    // ---- attached data sets ----
    int DataSetCount() const noexcept { return static_cast<int>(dataSets_.size()); }
    TStrataDBBinding* DataSets(int index) const { return dataSets_.at(static_cast<std::size_t>(index)); }

    // ---- transactions ----
    bool InTransaction() const noexcept { return inTransaction_ != 0; }
    // "Cannot perform this operation on a closed database." when not connected; "Database %s
    // already has an active transaction." when one runs; starts one on every attached data
    // set's data file, in attach order.
    void StartTransaction();
    // "Database %s has no active transaction." when none runs; for every attached data set:
    // where its data file changed, a pending edit is posted first; then the file commits. When
    // a post or a file's commit fails, every file after it is rolled back (as Rollback does)
    // and the failing one ends its transaction too, so that no file stays in the transaction
    // holding its locks; the database's transaction ends and the first failure is raised. What
    // files before the failure committed stays committed.
    void Commit();
    // As Commit, but a pending edit is cancelled, the file's changes are discarded and the data
    // set is refreshed where its data file changed.
    void Rollback();

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    friend class TStrataSession;
    friend class TStrataDBBinding;

    void CheckActive() const;
    void CheckInactive() const;
    void CheckInTransaction() const;
    // Ends file's transaction by forgetting it: a pending edit of dataSet is cancelled and,
    // where the file changed, the data set is refreshed.
    void RollbackFile(TStrataDBBinding& dataSet, TDataFile& file);
    // Joins session (leaving the former one); null leaves.
    void BindSession(TStrataSession* session);
    // The session the database is bound to now: the one named SessionName, activated.
    void RebindToNamedSession();
    void AddDataSet(TStrataDBBinding* dataSet) { dataSets_.push_back(dataSet); }
    void RemoveDataSet(TStrataDBBinding* dataSet) noexcept;

    std::vector<TStrataDBBinding*> dataSets_;  // attached data sets, in attach order
    bool keepConnection_ = true;
    bool temporary_ = false;
    bool streamedConnected_ = false;
    int inTransaction_ = 0;
    bool handleShared_ = false;
    bool closing_ = false;  // Close runs: data sets leaving must not free the database
    int refCount_ = 0;
    int connection_ = 0;
    TStrataSession* session_ = nullptr;
    std::string sessionName_;
    std::string databaseName_;
    std::string directory_;
};

}  // namespace engine
