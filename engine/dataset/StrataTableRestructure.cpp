// TStrataTable: creating, deleting and restructuring the table's files, its user minor version,
// the settings a restructure keeps, and the restructure field list read from the table.
//
// Each operation holds database flag 3 (maintenance) for its length, works through a data file
// of its own, and frees that data file whatever happens; the table stays closed.

#include <algorithm>

#include "engine/base/EngineError.h"
#include "engine/datafile/DataFile.h"
#include "engine/dataset/RestructureFieldDefs.h"
#include "engine/dataset/StrataDatabase.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/base/DatabaseError.h"
#include "platform/db/Field.h"

namespace engine {
namespace {

using namespace platform;

// The most index definitions a table takes: the primary index and 32 secondary ones.
constexpr int kMaxIndexDefinitions = 33;

// Holds a database flag for the length of a scope.
class TFlagScope {
public:
    // If SetDBFlag raises here, the object was never built and its destructor does not run, so the
    // flag is not cleared a second time.
    TFlagScope(TStrataDBBinding& binding, int flag) : binding_(binding), flag_(flag) {
        binding_.SetDBFlag(flag_, true);
    }
    // A destructor that lets an exception out ends the program, and this one may also run while an
    // operation's own exception is on its way up. That is why a failure to clear the flag stops
    // here.
    ~TFlagScope() {
        try {
            binding_.SetDBFlag(flag_, false);
        } catch (...) {
            // Leaving a temporary database only frees it; the operation's own outcome counts.
        }
    }
    // A copy would clear the flag a second time, and the first of the two to go would end the hold
    // too early.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    TStrataDBBinding& binding_;
    int flag_;
};

// The names of "A;B;C", blanks around each name removed.
std::vector<std::string> KeyFieldNames(const std::string& fields) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The test is <= so that a pass with start at the end of the text is allowed; substr accepts
    // that position and gives an empty name, which is dropped. "A; B;" gives "A", then "B", then
    // an empty rest at position 5, and start = 6 ends the loop. An empty text gives no names.
    while (start <= fields.size()) {
        std::size_t end = fields.find(';', start);
        if (end == std::string::npos) end = fields.size();
        const std::string name = Trim(fields.substr(start, end - start));
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

// One index definition of the engine from the framework's; fieldNumber resolves a key field
// name (raising for an unknown one).
template <typename Resolve>
TIndexDef MakeIndexDef(const platform::TIndexDef& source, Resolve fieldNumber) {
    TIndexDef index;
    index.Name = source.Name();
    index.Descending = (source.Options() & ixDescending) != 0;
    index.CaseInsensitive = (source.Options() & ixCaseInsensitive) != 0;
    index.Unique = (source.Options() & ixUnique) != 0;
    const std::vector<std::string> names = KeyFieldNames(source.Fields());
    for (std::size_t k = 0; k < names.size() && k < kMaxKeyFields; ++k) {
        // The order of the names is the order of the key: with A as field 1 and B as field 2,
        // "B;A" stores 2, then 1.
        index.FieldNumbers[k] = static_cast<std::uint16_t>(fieldNumber(names[k]));
        // The source has one direction for the whole index, so each key field gets the same one.
        index.FieldDescending[k] = index.Descending;
    }
    return index;
}

}  // namespace

TRestructureFieldDefs& TStrataTable::RestructureFieldDefs() {
    // Made on first use and then kept, so edits to the list last between calls until
    // RestructureTable reads them.
    if (!restructureFieldDefs_) restructureFieldDefs_ = std::make_unique<TRestructureFieldDefs>(this);
    return *restructureFieldDefs_;
}

void TStrataTable::CreateTable() { CreateTable(static_cast<std::uint16_t>(kDefaultBlobBlockSize)); }

void TStrataTable::CreateTable(std::uint16_t blobBlockSize) {
    CheckInactive();
    // Definitions already present win. Those built here from the fields stay in FieldDefs after
    // the call, so a second CreateTable uses them as they are.
    if (FieldDefs().Count() == 0) {
        for (int i = 0; i < Fields().Count(); ++i) {
            const TField* field = Fields()[i];
            // Only data fields are stored in the table; calculated and lookup fields have no
            // column to create.
            if (field->FieldKind() != fkData) continue;
            FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
        }
    }
    // Declared before the data file, so it is destroyed after it: the file is freed first and the
    // flag dropped last, on a normal return and on an exception alike.
    TFlagScope flag(*this, kDBFlagMaintenance);
    std::unique_ptr<TDataFile> file = MakeDataFile(true);
    file->SetReadOnly(false);
    // Too many definitions are refused before anything is built.
    if (FieldDefs().Count() > static_cast<int>(kMaxFieldCount))
        RaiseEngineError(kErrFieldLimits, file->FileName());
    // At least one definition is needed because Indexes[0] is written below as the primary index.
    // 33 definitions pass; 0 and 34 are refused.
    if (IndexDefs().Count() < 1 || IndexDefs().Count() > kMaxIndexDefinitions)
        RaiseEngineError(kErrIndexLimits, file->FileName());

    TTableDefinition definition;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const platform::TFieldDef* def = FieldDefs()[i];
        // The size is raised to 0 before the cast, since -1 would otherwise wrap to 65535. Field
        // numbers count from 1 in the order of FieldDefs.
        definition.Fields.push_back(MakeStoredFieldDef(
            def->Name(), def->DataType(), static_cast<std::uint16_t>(std::max(def->Size(), 0)),
            def->Required(), i + 1));
    }
    for (int n = 0; n < IndexDefs().Count(); ++n) {
        definition.Indexes.push_back(MakeIndexDef(*IndexDefs()[n], [&](const std::string& name) {
            // IndexOf counts from 0 and is negative for an unknown name; adding 1 gives the field
            // number assigned above, so the third definition is field 3.
            const int position = FieldDefs().IndexOf(name);
            if (position < 0) DatabaseErrorFmt(SFieldNotFound, {name});
            return position + 1;
        }));
    }
    // The first definition becomes the primary index whatever it was called, and the primary index
    // is the one with an empty name.
    definition.Indexes[0].Name.clear();
    definition.LocaleLanguage = 0;
    definition.LocaleSort = 0;
    definition.UserMajorVersion = 1;
    definition.UserMinorVersion = 0;
    definition.Encrypted = false;
    definition.BlobBlockSize = blobBlockSize;
    // Index numbers start at 0 with the primary index, so three definitions give 2.
    definition.LastIndexNumber = IndexDefs().Count() - 1;
    definition.AllowEmptyPrimaryIndex = false;
    file->CreateTable(definition);
}

void TStrataTable::DeleteTable() {
    CheckInactive();
    TFlagScope flag(*this, kDBFlagMaintenance);
    std::unique_ptr<TDataFile> file = MakeDataFile(true);
    file->SetReadOnly(false);
    // Without a database or a session there is no one to ask for a password, and the file keeps no
    // handler.
    if (Database() != nullptr && Database()->Session() != nullptr)
        file->SetPasswordHandler(Database()->Session(), &TStrataSession::PasswordRequestRoutine);
    try {
        file->DeleteFiles();
    } catch (...) {
        file->SetPasswordHandler(nullptr, nullptr);
        throw;
    }
    file->SetPasswordHandler(nullptr, nullptr);
}

void TStrataTable::RestructureTable(std::uint16_t localeLanguage, std::uint16_t localeSort,
                                    std::uint16_t userMajorVersion,
                                    std::uint16_t userMinorVersion, bool encrypted,
                                    const std::string& password, const std::string& description,
                                    std::uint16_t blobBlockSize) {
    CheckInactive();
    TFlagScope flag(*this, kDBFlagMaintenance);
    std::unique_ptr<TDataFile> file = MakeDataFile(true);
    // The list is taken as the caller left it. Nothing here refills it from the table, so
    // UpdateRestructureFieldDefs or the caller's own entries must come first.
    TRestructureFieldDefs& fields = RestructureFieldDefs();
    if (fields.Count() > static_cast<int>(kMaxFieldCount))
        RaiseEngineError(kErrFieldLimits, file->FileName());
    if (IndexDefs().Count() < 1 || IndexDefs().Count() > kMaxIndexDefinitions)
        RaiseEngineError(kErrIndexLimits, file->FileName());

    TTableDefinition definition;
    for (int i = 0; i < fields.Count(); ++i) {
        const TRestructureFieldDef* def = fields[i];
        // The number passed is the definition's own FieldNo, not its place in the list as in
        // CreateTable. Old and new fields are matched by it, so a renamed or moved field must keep
        // its number.
        definition.Fields.push_back(MakeStoredFieldDef(def->Name(), def->DataType(), def->Size(),
                                                       def->Required(), def->FieldNo(),
                                                       def->Description(), def->Minimum(),
                                                       def->Maximum(), def->Default()));
    }
    // The index definitions a table without primary index reports start with a secondary
    // index; such a table keeps having none rather than turning that index into its primary.
    const bool primaryGiven = (IndexDefs()[0]->Options() & ixPrimary) != 0 || IndexDefs()[0]->Name().empty();
    // An empty definition takes place 0, which is the primary index's, so IndexDefs()[n] lands at
    // Indexes[n + 1].
    if (!primaryGiven) definition.Indexes.emplace_back();
    for (int n = 0; n < IndexDefs().Count(); ++n) {
        definition.Indexes.push_back(MakeIndexDef(*IndexDefs()[n], [&](const std::string& name) {
            return fields.Find(name)->FieldNo();
        }));
    }
    if (primaryGiven) definition.Indexes[0].Name.clear();
    // The check above counted only IndexDefs. 33 secondary definitions pass it, but the empty
    // entry in front makes 34, which is refused here.
    if (definition.Indexes.size() > static_cast<std::size_t>(kMaxIndexDefinitions))
        RaiseEngineError(kErrIndexLimits, file->FileName());
    definition.LocaleLanguage = localeLanguage;
    definition.LocaleSort = localeSort;
    definition.UserMajorVersion = userMajorVersion;
    definition.UserMinorVersion = userMinorVersion;
    definition.Encrypted = encrypted;
    definition.Password = password.substr(0, 255);
    definition.Description = description.substr(0, 255);
    definition.BlobBlockSize = blobBlockSize;
    // Taken from definition.Indexes rather than IndexDefs so that the empty entry counts: with two
    // secondary indexes behind it, the last number is 2.
    definition.LastIndexNumber = static_cast<int>(definition.Indexes.size()) - 1;
    definition.AllowEmptyPrimaryIndex = !primaryGiven;

    file->OnRestructureProgress = OnRestructureProgress;
    file->OnDataLost = OnDataLost;
    if (Database() != nullptr && Database()->Session() != nullptr)
        file->SetPasswordHandler(Database()->Session(), &TStrataSession::PasswordRequestRoutine);
    // Called on both ways out, while the data file still exists, so the file holds no handler of
    // the table or session when it is freed.
    auto release = [&] {
        file->SetPasswordHandler(nullptr, nullptr);
        file->OnRestructureProgress = nullptr;
        file->OnDataLost = nullptr;
    };
    try {
        file->RestructureTable(std::move(definition));
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TStrataTable::RunMaintenance(const std::function<void(TDataFile&)>& pass) {
    // Checked before the flag is set and the file made, so an open table is refused with nothing
    // to undo.
    CheckInactive();
    TFlagScope flag(*this, kDBFlagMaintenance);
    std::unique_ptr<TDataFile> file = MakeDataFile(true);
    file->OnRepairProgress = OnRepairProgress;
    file->OnRepairLog = OnRepairLog;
    if (Database() != nullptr && Database()->Session() != nullptr)
        file->SetPasswordHandler(Database()->Session(), &TStrataSession::PasswordRequestRoutine);
    auto release = [&] {
        file->SetPasswordHandler(nullptr, nullptr);
        file->OnRepairProgress = nullptr;
        file->OnRepairLog = nullptr;
        // Not set above, but pass has the whole data file at hand and may have set it.
        file->OnRepairOpen = nullptr;
    };
    try {
        // The reference is good only during this call; pass must not keep it, as the file is freed
        // on return.
        pass(*file);
    } catch (...) {
        release();
        throw;
    }
    release();
}

std::string TStrataTable::GetUserMinorVersion() {
    if (Handle() != nullptr) return Handle()->GetVersionInfo(2);
    TFlagScope flag(*this, kDBFlagMaintenance);
    // Not exclusive, unlike the operations that change files, since only the header is read.
    std::unique_ptr<TDataFile> file = MakeDataFile(false);
    return file->GetVersionInfo(2);
}

TStrataTable::TTableSettings TStrataTable::GetTableSettings() {
    // One reader for both cases, so an open and a closed table report the same settings. It copies
    // the values out, which lets the result outlive the temporary file.
    auto read = [](TDataFile& file) {
        TTableSettings settings;
        settings.LocaleLanguage = file.GetLocaleLanguage();
        settings.LocaleSort = file.GetLocaleSort();
        settings.UserMajorVersion = file.Header().UserMajorVersion();
        settings.UserMinorVersion = file.Header().UserMinorVersion();
        settings.Encrypted = file.IsEncrypted();
        settings.Password = file.GetPassword();
        settings.Description = file.GetDescription();
        settings.BlobBlockSize = static_cast<std::uint16_t>(file.GetBlobBlockSize());
        return settings;
    };
    if (Handle() != nullptr) return read(*Handle());
    TFlagScope flag(*this, kDBFlagMaintenance);
    // Opened, not just made as in GetUserMinorVersion: the session's password routine is in place
    // only during an open.
    std::unique_ptr<TDataFile> file = OpenTemporaryFile();
    TTableSettings settings = read(*file);
    file->Close();
    return settings;
}

void TStrataTable::UpdateRestructureFieldDefs() {
    // This takes the field definitions flag instead of the maintenance one and has no
    // CheckInactive, because the list can also be read from an open table.
    TFlagScope flag(*this, kDBFlagFieldDefs);
    TRestructureFieldDefs& list = RestructureFieldDefs();
    // Cleared before the file is opened, so a failed open leaves the list empty and not with old
    // entries.
    list.Clear();
    // Owns the file only when the table is closed. For an open table it stays null, and the Close
    // at the end does not touch the table's own handle.
    std::unique_ptr<TDataFile> temporary;
    TDataFile* file = Handle();
    if (file == nullptr) {
        temporary = OpenTemporaryFile();
        file = temporary.get();
    }
    const int count = static_cast<int>(file->GetWorkingFieldCount());
    for (int i = 1; i <= count; ++i) {
        const TFieldDef& def = file->FieldDef(kWorkingFieldDefs, i);
        const TFieldType type = MapFieldType(def);
        // A skipped field leaves a gap between list place and field number: if field 2 is unknown,
        // field 3 stands at index 1. Hence the FieldNo is stored with each entry.
        if (type == ftUnknown) continue;
        // Size stays 0 for types with a fixed length. For BCD it carries the scale, not a length.
        std::uint16_t size = 0;
        if (type == ftString || type == ftBytes || type == ftVarBytes) size = def.Size();
        else if (type == ftBCD) size = def.Scale();
        list.Add(def.Name(), type, size, def.Required(), def.DefaultValue(), def.MinValue(),
                 def.MaxValue(), def.Description(), def.FieldNo());
    }
    if (temporary) temporary->Close();
}

void TRestructureFieldDefs::Update() {
    // A list without a table has nothing to read from and keeps its entries.
    if (table_ == nullptr) return;
    table_->UpdateRestructureFieldDefs();
}

}  // namespace engine
