// TDataFile: inserting, updating and deleting records with every index and the blob file in
// step.
//
// Every change has the same frame (TChangeScope): the read-only refusal, the change bracket
// with its locks and header checks, the index selected before the change, and the clean-up
// that selects it again, re-applies range and filters, puts the cursor back on the current
// record and fetches that record again before the locks are released. Inside the frame a
// change first checks everything that can refuse it (validity, duplicate keys) and only then
// changes the caches. From the first change on, a failure forgets every unwritten change
// (DiscardAll) before the locks go, so the next flush cannot write half a change.

#include <algorithm>
#include <limits>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/LargeTableAllocator.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/Quietly.h"
#include "engine/datafile/DataFile.h"
#include "engine/datafile/LockBrackets.h"
#include "engine/files/IndexFormat.h"

namespace engine {

class TDataFile::TChangeScope {
public:
    // The preamble: a closed file raises 0x2B06, a read-only one 0x2B05; then the bracket.
    TChangeScope(TDataFile& file, TChangeKind kind, bool unlock) : file_(file) {
        if (!file_.IsOpen()) file_.Fail(kErrInvalidHandle);
        if (file_.ReadOnly()) file_.Fail(kErrAccessDenied);
        file_.CheckTransactionIntact();
        bracket_.emplace(file_, kind, unlock);
        if (file_.indexFile_) savedIndex_ = file_.indexFile_->SelectedIndex();
        if (file_.current_.Get() != nullptr) currentNo_ = file_.current_.Get()->RecordNo();
        previousNo_ = currentNo_;
        try {
            if (!file_.TakesLocks() && !file_.TransactionLocksHeld()) {
                // An exclusive file keeps earlier changes in its caches; they are written now,
                // so that forgetting this change after a failure forgets nothing else.
                file_.UnpinAll();
                file_.FlushAllAsUnit(false);
                RefetchCurrent();
            }
            BeginUndo();
        } catch (...) {
            EndUndo();
            throw;  // the bracket releases its locks as it goes
        }
    }
    ~TChangeScope() { EndUndo(); }
    TChangeScope(const TChangeScope&) = delete;
    TChangeScope& operator=(const TChangeScope&) = delete;

    TChangeBracket& Bracket() { return *bracket_; }
    // The index selected when the change began, selected again at its end.
    int SavedIndex() const noexcept { return savedIndex_; }
    // Called right before the first change to the caches (of each change, in a run of them).
    void Changing() noexcept {
        changed_ = true;
        ++changes_;
    }
    // How many changes reached the caches so far.
    std::uint32_t Changes() const noexcept { return changes_; }
    // The record that is current after the change.
    void SetCurrent(std::uint32_t recordNo) noexcept { currentNo_ = recordNo; }
    // The record the change inserted, updated or deleted: the record sets follow it alone.
    void Changed(std::uint32_t recordNo) noexcept { changedNo_ = recordNo; }

    // Runs change and finishes; a failure abandons the change and is raised again.
    template <typename F>
    void Run(F&& change) {
        try {
            change();
            Finish();
        } catch (...) {
            Abandon();
            throw;
        }
    }

    // The change is complete in memory: it is written (unless the file is exclusive, has the
    // read-only attribute or holds the transaction's locks), the cursor restored and the locks
    // released.
    void Finish() {
        if (file_.TakesLocks() && !file_.TransactionLocksHeld()) {
            // Only unpinned records are written; the current record is fetched again below.
            file_.UnpinAll();
            file_.FlushAll(false);
        }
        // What was written (also what a full cache of an exclusive file let go) is kept back
        // until now: journalled, then made.
        if (!file_.TransactionLocksHeld()) file_.CompleteJournalUnit(false);
        EndUndo();
        CleanUp(changedNo_);
        bracket_->Release();
    }

    // After a failure: forgets the unwritten change when one was begun, restores the cursor
    // and releases the locks, reporting nothing (the caller raises the failure again).
    void Abandon() noexcept {
        if (changed_) {
            // What reached the files goes back first; then the caches forget the rest.
            file_.RestoreUndo();
            if (file_.indexFile_) file_.indexFile_->UndoWrites();
            if (BlobFileOpen()) {
                file_.blobFile_->UndoWrites();
                file_.blobFile_->RestoreBufferStates();
            }
            file_.UnpinAll();
            // Nothing of the change may be written later, even when reading the headers again
            // fails below.
            file_.cache_.MarkAllClean();
            try {
                file_.DiscardAll(false);
            } catch (...) {
                Quietly([&] { if (file_.indexFile_) file_.indexFile_->DiscardAll(false); });
                Quietly([&] { if (BlobFileOpen()) file_.blobFile_->DiscardAll(false); });
            }
            file_.NoteFailedChange();
        }
        currentNo_ = previousNo_;
        try {
            CleanUp(0);
        } catch (...) {
        }
        bracket_.reset();
    }

private:
    bool BlobFileOpen() const { return file_.blobFile_ && file_.header_.BlobFieldCount() > 0; }

    // Every write of the three files from here on keeps what it overwrites. A transaction
    // holding its locks writes nothing before Commit (its caches grow instead), so there is
    // nothing to keep.
    void BeginUndo() {
        if (file_.TransactionLocksHeld()) return;
        file_.BeginJournalUnit();
        if (BlobFileOpen()) file_.blobFile_->KeepBufferStates();
    }
    void EndUndo() noexcept {
        file_.TFileHandler::EndUndo();
        if (file_.indexFile_) file_.indexFile_->EndWriteUndo();
        if (file_.blobFile_) file_.blobFile_->EndWriteUndo();
    }

    void RefetchCurrent() {
        if (currentNo_ != 0 && currentNo_ < file_.header_.NextRecordNo()) {
            if (file_.current_.Get() == nullptr || file_.current_.Get()->RecordNo() != currentNo_)
                file_.SetCurrentRecord(file_.GetRecord(currentNo_));
        } else {
            file_.SetCurrentRecord(nullptr);
        }
    }

    // changedNo: the record a complete change touched (0 after a failure: every set is built
    // again).
    void CleanUp(std::uint32_t changedNo) {
        // Fetch the current record again (it may have been let go to be written): the index
        // cursor is put back on it below.
        RefetchCurrent();
        if (TIndexFileLink* index = file_.indexFile_.get()) {
            index->SelectIndex(savedIndex_);
            file_.ReapplyFiltersAfterChange(changedNo);
            file_.PositionOnCurrent();
        }
    }

    TDataFile& file_;
    std::optional<TChangeBracket> bracket_;
    int savedIndex_ = 0;
    std::uint32_t previousNo_ = 0;  // the current record before the change
    std::uint32_t currentNo_ = 0;   // the current record after it
    std::uint32_t changedNo_ = 0;   // the record the change touched
    bool changed_ = false;
    std::uint32_t changes_ = 0;
};

namespace {

using TKey = std::array<std::uint8_t, kMaxKeyBytes>;

}  // namespace

void TDataFile::StoreBlobFields(TRecord& slot, const std::uint8_t* fallback) {
    // The open values' first blocks are asked for only when a field waits for one (most
    // changes leave every memo field alone). A few values are open at most: a list the file
    // keeps, searched in order, costs no allocation per change.
    std::vector<std::pair<std::uint16_t, std::uint32_t>>& offsets = blobOffsets_;
    offsets.clear();
    bool asked = false;
    std::uint8_t* buffer = slot.GetBuffer();
    for (std::size_t i = 0; i < fields_.Stored().size(); ++i) {
        const TFieldDef& def = fields_.Stored()[i];
        if (def.FieldType() != FieldType::Blob || def.NotStored()) continue;
        std::uint8_t* flag = buffer + def.Offset();
        if (ReadI32(flag + 1) >= 0) continue;
        if (!asked) {
            blobFile_->StoreBlobOffsets(
                [&](std::uint16_t fieldNumber, std::uint32_t firstBlock) {
                    // A field's later value stands, as it did in a map.
                    for (auto& entry : offsets)
                        if (entry.first == fieldNumber) {
                            entry.second = firstBlock;
                            return;
                        }
                    offsets.emplace_back(fieldNumber, firstBlock);
                });
            asked = true;
        }
        const auto fieldNumber =
            static_cast<std::uint16_t>(Restructuring() ? def.FieldNo() : i + 1);
        const auto found = std::find_if(offsets.begin(), offsets.end(),
                                        [fieldNumber](const auto& entry) { return entry.first == fieldNumber; });
        if (found != offsets.end()) {
            WriteU32(flag + 1, found->second);
            *flag = found->second != 0 ? 1 : 0;
        } else if (fallback != nullptr && ReadI32(fallback + def.Offset() + 1) >= 0) {
            // A handle no open value answers for: the value stays what it was.
            std::memcpy(flag, fallback + def.Offset(), 5);
        } else {
            WriteU32(flag + 1, 0);
            *flag = 0;
        }
        slot.SetModified(true);
    }
}

void TDataFile::InsertRecord(std::uint8_t* record) {
    TChangeScope scope(*this, TChangeKind::Insert, false);
    scope.Run([&] { InsertInScope(record, scope); });
}

// The key each index took from a run's last insert (empty where it took none), and the keys a
// run in key order holds back for the indexes whose keys come in no order.
struct TDataFile::TRunKeys {
    std::array<std::vector<std::uint8_t>, kIndexDescriptorCount> Keys;
    // A secondary index that is not unique and not the cursor's searches for no duplicate, so
    // a run whose records come in the order of the other keys may put its keys in last, sorted:
    // they then go in leaf by leaf, filling each page as they come, where one by one each
    // descended to a leaf of its own.
    struct THeldBack {
        std::size_t KeySize = 0;
        std::vector<std::uint8_t> Keys;  // KeySize bytes each, in the order of the inserts
        std::vector<std::uint32_t> RecordNos;
    };
    bool HoldBack = false;  // the run is in key order: keys of such indexes are held back
    std::size_t Expected = 0;  // the inserts the run expects (TInsertRun::Expect): room for their keys
    std::array<THeldBack, kIndexDescriptorCount> HeldBack;  // by index number
    // Indexes empty when the run began whose keys have come in their order so far, one bit per
    // index number: their keys are held back too (one above the last held is no duplicate of
    // any), and the index is made from them at once, leaf by leaf, when the change ends.
    std::uint32_t Loading = 0;

    bool Loads(int index) const noexcept { return (Loading >> index & 1u) != 0; }
    // Whether key (of the selected index) goes after every key held back for index.
    bool FollowsHeld(int index, const std::uint8_t* key, std::size_t size, const TIndexFileLink& file) const {
        const THeldBack& held = HeldBack[static_cast<std::size_t>(index)];
        if (held.RecordNos.empty()) return true;
        return held.KeySize == size &&
               file.CompareKeys(held.Keys.data() + held.Keys.size() - size, key, static_cast<std::uint16_t>(size)) < 0;
    }

    void Hold(int index, const std::uint8_t* key, std::size_t size, std::uint32_t recordNo) {
        THeldBack& held = HeldBack[static_cast<std::size_t>(index)];
        held.KeySize = size;
        if (held.RecordNos.empty() && Expected > 0) {
            held.Keys.reserve(Expected * size);
            held.RecordNos.reserve(Expected);
            PrefaultForWriting(held.Keys.data(), held.Keys.capacity());
            PrefaultForWriting(held.RecordNos.data(), held.RecordNos.capacity() * sizeof(std::uint32_t));
        }
        held.Keys.insert(held.Keys.end(), key, key + size);
        held.RecordNos.push_back(recordNo);
    }
};

void TDataFile::PutHeldBackKeys(TRunKeys& keys) {
    for (std::size_t index = 0; index < keys.HeldBack.size(); ++index) PutHeldBackKeys(keys, static_cast<int>(index));
}

void TDataFile::PutHeldBackKeys(TRunKeys& keys, int index) {
    TRunKeys::THeldBack& held = keys.HeldBack[static_cast<std::size_t>(index)];
    const std::size_t count = held.RecordNos.size();
    if (count == 0) return;
    indexFile_->SelectIndex(index);
    const std::size_t size = held.KeySize;
    // Put in the order the index gives them (equal keys in the order of their inserts, each
    // of which went in after the keys equal to it): the index holds the same entries in the
    // same order as after inserts one by one. An index that is still empty is made from them;
    // the keys of one the run makes from its keys came in order already.
    if (!keys.Loads(index)) indexFile_->OrderKeys(held.Keys.data(), size, held.RecordNos.data(), count);
    indexFile_->InsertKeys(held.Keys.data(), size, held.RecordNos.data(), count);
    held.Keys.clear();
    held.RecordNos.clear();
}

void TDataFile::NoteIndexesToLoad(TRunKeys& keys, int cursorIndex) {
    if (!keys.HoldBack) return;
    auto note = [&](int index) {
        indexFile_->SelectIndex(index);
        if (indexFile_->IndexEmpty()) keys.Loading |= 1u << index;
    };
    const std::vector<int> indexes = keys_.MaintainedIndexes();
    for (const int index : indexes) {
        // The keys of the other indexes are held back in any order, and sorted.
        const TIndexDef* definition = keys_.IndexDefinition(index);
        if (index == 0 || index == cursorIndex || (definition != nullptr && definition->Unique)) note(index);
    }
    if (indexFile_->HasPrimaryIndex()) note(kRecordIdIndex);
}

void TDataFile::StopLoading(TRunKeys& keys, int index, TChangeScope& scope) {
    keys.Loading &= ~(1u << index);
    try {
        PutHeldBackKeys(keys, index);
    } catch (...) {
        // Keys half put in: the run's change is forgotten, as after a failed insert (a
        // refused key leaves the earlier inserts standing only where nothing changed).
        scope.Changing();
        throw;
    }
    indexFile_->SelectIndex(index);
}

TDataFile::TInsertRun::TInsertRun(TDataFile& file, bool inKeyOrder) noexcept : file_(file), inKeyOrder_(inKeyOrder) {
    if (inKeyOrder_ && file_.indexFile_) file_.indexFile_->FillPagesInOrder(true);
}

TDataFile::TInsertRun::~TInsertRun() {
    try {
        Finish();
    } catch (...) {
    }
    if (inKeyOrder_ && file_.indexFile_) file_.indexFile_->FillPagesInOrder(false);
}

void TDataFile::TInsertRun::Insert(std::uint8_t* record) {
    if (!scope_ && !file_.transaction_.Active()) {
        file_.InsertRecord(record);
        return;
    }
    if (!scope_) {
        scope_ = std::make_unique<TChangeScope>(file_, TChangeKind::Insert, false);
        keys_ = std::make_unique<TRunKeys>();
        keys_->HoldBack = inKeyOrder_ && file_.indexFile_;
        keys_->Expected = std::exchange(expected_, 0);
        inserted_ = 0;
        file_.NoteIndexesToLoad(*keys_, scope_->SavedIndex());
    }
    const std::uint32_t changes = scope_->Changes();
    try {
        file_.InsertInScope(record, *scope_, keys_.get());
        ++inserted_;
        // The record sets follow one changed record; after more they are built again.
        if (inserted_ > 1) scope_->Changed(0);
    } catch (...) {
        // An insert refused before it changed anything (a duplicate key, an invalid value)
        // leaves the run's earlier inserts standing, as it would leave earlier InsertRecords.
        std::unique_ptr<TChangeScope> scope = std::move(scope_);
        std::unique_ptr<TRunKeys> keys = std::move(keys_);
        if (inserted_ > 0 && scope->Changes() == changes) {
            try {
                file_.PutHeldBackKeys(*keys);
                scope->Finish();
            } catch (...) {
                scope->Abandon();
            }
        } else {
            scope->Abandon();
        }
        throw;
    }
}

void TDataFile::TInsertRun::Finish() {
    if (!scope_) return;
    std::unique_ptr<TChangeScope> scope = std::move(scope_);
    std::unique_ptr<TRunKeys> keys = std::move(keys_);
    try {
        file_.PutHeldBackKeys(*keys);
        scope->Finish();
    } catch (...) {
        scope->Abandon();
        throw;
    }
}

void TDataFile::InsertInScope(std::uint8_t* record, TChangeScope& scope, TRunKeys* runKeys) {
    const std::uint32_t recordNo = FreeRecordNo();
    const bool primary = indexFile_ && indexFile_->HasPrimaryIndex();
    ValidateRecord(record);
    // The ID the record will receive, so that keys ending with the ID are right; none is
    // left past the highest (NextRecordID).
    if (!Restructuring()) {
        if (header_.LastRecordID() == std::numeric_limits<std::int32_t>::max()) Fail(kErrFileHeader);
        SetRecordIDInBuffer(record, header_.LastRecordID() + 1);
    }

    const std::vector<int>& indexes = keys_.MaintainedIndexes();
    std::uint8_t* const idKey = insertIdKey_.data();
    // Each index's key is built once; only the primary and the unique indexes are searched
    // for a duplicate before anything changes.
    insertKeys_.resize(indexes.size() * kMaxKeyBytes);
    insertKeySizes_.assign(indexes.size(), 0);
    auto keyOf = [&](std::size_t i) { return insertKeys_.data() + i * kMaxKeyBytes; };
    std::uint32_t held = 0;  // the indexes whose keys a run in key order holds back, by bit
    // The key of an index the run makes from its keys is held back while they come in the
    // index's order; one out of it has the index take those held so far, and it and the run's
    // later keys go in one by one.
    auto heldInOrder = [&](int n, const std::uint8_t* key, std::size_t size) {
        if (runKeys == nullptr || !runKeys->Loads(n)) return false;
        indexFile_->SelectIndex(n);
        if (runKeys->FollowsHeld(n, key, size, *indexFile_)) return true;
        StopLoading(*runKeys, n, scope);
        return false;
    };
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const int n = indexes[i];
        insertKeySizes_[i] = BuildKey(record, keyOf(i), n);
        if (insertKeySizes_[i] == 0) continue;
        const TIndexDef* definition = keys_.IndexDefinition(n);
        if (n != 0 && definition != nullptr && !definition->Unique) {
            if (runKeys != nullptr && runKeys->HoldBack && (n != scope.SavedIndex() || heldInOrder(n, keyOf(i), insertKeySizes_[i])))
                held |= 1u << n;
            continue;
        }
        if (heldInOrder(n, keyOf(i), insertKeySizes_[i])) {
            held |= 1u << n;
            continue;
        }
        indexFile_->SelectIndex(n);
        // Keys arriving in the index's order (a words table written word by word) lie above
        // the one the run put at the end of the index last.
        if (runKeys != nullptr) {
            const std::vector<std::uint8_t>& last = runKeys->Keys[static_cast<std::size_t>(n)];
            if (last.size() == insertKeySizes_[i] && indexFile_->AboveLastAppended(keyOf(i), last.data())) continue;
        }
        indexFile_->CheckDuplicateKey(keyOf(i));
    }

    scope.Changing();
    // The cursor's index takes its key last, after the record-ID index: the insert leaves
    // the cursor on the new entry, where the clean-up needs it.
    const int cursorIndex = indexFile_ ? scope.SavedIndex() : -1;
    std::size_t cursorKey = indexes.size();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (insertKeySizes_[i] == 0) continue;
        if ((held >> indexes[i] & 1u) != 0) {
            runKeys->Hold(indexes[i], keyOf(i), insertKeySizes_[i], recordNo);
            continue;
        }
        if (indexes[i] == cursorIndex) {
            cursorKey = i;
            continue;
        }
        indexFile_->SelectIndex(indexes[i]);
        indexFile_->InsertKey(keyOf(i), recordNo);
    }
    const bool reuse = recordNo != header_.NextRecordNo();
    TRecord* slot = AllocRecord();
    if (slot->RecordNo() != recordNo) Fail(kErrRecordBuffersCorrupt);
    if (primary) indexFile_->SelectIndex(kRecordIdIndex);
    const bool loadingIds = primary && runKeys != nullptr && runKeys->Loads(kRecordIdIndex);
    if (loadingIds && reuse) StopLoading(*runKeys, kRecordIdIndex, scope);
    if (primary && reuse) {
        // The deleted slot's entry (status 1, its old ID) goes; the new record's comes.
        BuildRecordIDKey(slot->GetBuffer(), idKey);
        indexFile_->DeleteKey(idKey);
    }
    slot->Clear();
    slot->CopyFieldsFrom(record);
    if (Restructuring()) {
        // The copied record keeps its ID; no later insert may hand it out again.
        const std::int32_t id = GetRecordIDFromBuffer(record);
        slot->SetRecordID(id);
        if (id > header_.LastRecordID()) header_.SetLastRecordID(id);
    } else {
        slot->SetRecordID(NextRecordID());
    }
    if (primary) {
        BuildRecordIDKey(slot->GetBuffer(), idKey);
        // The record IDs rise: the record-ID index the run makes from its keys takes this one
        // when the change ends.
        if (heldInOrder(kRecordIdIndex, idKey, kRecordIdKeySize))
            runKeys->Hold(kRecordIdIndex, idKey, kRecordIdKeySize, recordNo);
        else
            indexFile_->InsertKey(idKey, recordNo);
    }
    if (cursorKey < indexes.size()) {
        indexFile_->SelectIndex(cursorIndex);
        // A run's clean-up comes once, after its last insert: leaving the cursor (and counting
        // its position, a sum over every page on the way down) at each insert would serve the
        // last alone, so the clean-up seeks the run's last record instead.
        if (runKeys != nullptr)
            indexFile_->InsertKey(keyOf(cursorKey), recordNo);
        else
            indexFile_->InsertKeyLeavingCursor(keyOf(cursorKey), recordNo);
    }
    if (indexFile_) indexFile_->IncRecordCount();
    if (blobFile_ && header_.BlobFieldCount() > 0) {
        blobFile_->SetBuffersRecordNo(recordNo);
        blobFile_->SaveBlobs();
        StoreBlobFields(*slot, nullptr);
    }
    SetCurrentRecord(slot);
    transaction_.NoteChange();
    scope.SetCurrent(recordNo);
    scope.Changed(recordNo);
    // The key each index took last, for the next insert's duplicate check; a held-back key
    // is compared with those held instead.
    if (runKeys != nullptr)
        for (std::size_t i = 0; i < indexes.size(); ++i)
            if ((held >> indexes[i] & 1u) == 0)
                runKeys->Keys[static_cast<std::size_t>(indexes[i])].assign(keyOf(i), keyOf(i) + insertKeySizes_[i]);
}

void TDataFile::ModifyRecord(std::uint8_t* record, bool unlock) {
    TChangeScope scope(*this, TChangeKind::Update, unlock);
    scope.Run([&] { UpdateCurrent(record, scope); });
}

void TDataFile::ModifyRecords(std::span<const std::uint32_t> recordNos, int fieldNo, const std::uint8_t* value,
                              const std::function<void()>& afterEach) {
    if (recordNos.empty()) return;
    if (TakesLocks() && !locks_.TableLocked()) Fail(kErrRecordLocked);
    TChangeScope scope(*this, TChangeKind::Update, false);
    scope.Run([&] {
        const TFieldDef& field = FieldDef(kWorkingFieldDefs, fieldNo);
        if (field.FieldType() == FieldType::Blob) Fail(kErrInvalidField);
        // The bytes of the record the value fills: its flag byte and the value.
        const std::size_t from = field.IsAutoIncrement() ? kAutoIncrementOffset : field.Offset();
        const std::size_t to = std::min(GetRecordSize(), from + (field.IsAutoIncrement() ? 4 : 1 + field.PhysicalSize()));
        std::vector<TKeyPatch> patches;
        const bool patched = from < to && keys_.PlanKeyPatches(from, to, patches);
        // Where no index the field is in needs a duplicate check or leaves the cursor on its new
        // entry, and no memo field waits, the slots change first and then each index in one
        // go: its keys then mostly follow each other within a leaf.
        const bool batched = patched && !(blobFile_ && header_.BlobFieldCount() > 0) &&
                             std::none_of(patches.begin(), patches.end(), [&](const TKeyPatch& patch) {
                                 return patch.Checked || patch.Index == scope.SavedIndex();
                             });
        for (TKeyPatch& patch : patches) patch.OldKeys.reserve(batched ? recordNos.size() * patch.KeySize : 0);
        std::vector<std::uint8_t> record(GetRecordSize());
        std::size_t changed = 0;
        std::uint32_t lastChanged = 0;
        for (const std::uint32_t recordNo : recordNos) {
            // A record missing from the cache is read with those after it: the numbers mostly
            // rise, and at a hundred thousand entries most were read one by one.
            SetCurrentRecord(GetRecord(recordNo, true));
            TRecord* current = current_.Get();
            if (current == nullptr || current->RecordNo() == 0 || current->GetStatus() != kRecordLive)
                Fail(kErrRecordNotFound);
            std::memcpy(record.data(), current->GetBuffer(), record.size());
            PutField(kWorkingFieldDefs, fieldNo, record.data(), value);
            // A record that holds the value already has nothing to write.
            if (from >= to || std::memcmp(record.data() + from, current->GetBuffer() + from, to - from) != 0) {
                if (batched)
                    ChangeSlotKeepingKeys(record.data(), patches, scope);
                else
                    UpdateCurrent(record.data(), scope, patched ? &patches : nullptr);
                ++changed;
                lastChanged = recordNo;
            }
            scope.SetCurrent(recordNo);
            if (afterEach) afterEach();
        }
        if (batched)
            for (TKeyPatch& patch : patches) {
                if (patch.Records.empty()) continue;
                indexFile_->SelectIndex(patch.Index);
                // In the index's order: taken in record order, the keys of an index by date and
                // time come out of order within each day, and each such key moved the rest of
                // its leaf.
                indexFile_->OrderKeys(patch.OldKeys.data(), patch.KeySize, patch.Records.data(), patch.Records.size());
                indexFile_->DeleteKeys(patch.OldKeys.data(), patch.KeySize, patch.Records.size());
                // The old keys become the new ones in place.
                for (std::size_t i = 0; i < patch.Records.size(); ++i) patch.Patch(patch.OldKeys.data() + i * patch.KeySize);
                // Old keys of different values in the patched parts may come out of order.
                indexFile_->OrderKeys(patch.OldKeys.data(), patch.KeySize, patch.Records.data(), patch.Records.size());
                indexFile_->InsertKeys(patch.OldKeys.data(), patch.KeySize, patch.Records.data(), patch.Records.size());
            }
        // With more than one record changed, record sets cannot follow a single change: they
        // are built again.
        if (changed > 0) scope.Changed(changed > 1 ? 0 : lastChanged);
    });
}

std::uint16_t TDataFile::PatchedKeys(const std::uint8_t* record, TKeyPatch& patch, std::uint8_t* oldKey,
                                     std::uint8_t* newKey) {
    const std::uint16_t size = BuildKey(current_.Get()->GetBuffer(), oldKey, patch.Index);
    if (size == 0) return 0;
    if (patch.NewKey.size() != size) {
        BuildKey(record, newKey, patch.Index);
        patch.NewKey.assign(newKey, newKey + size);
    } else {
        std::memcpy(newKey, oldKey, size);
        patch.Patch(newKey);
    }
    return size;
}

void TDataFile::ChangeSlotKeepingKeys(std::uint8_t* record, std::vector<TKeyPatch>& patches, TChangeScope& scope) {
    TRecord* current = current_.Get();
    ValidateRecord(record);
    SetRecordIDInBuffer(record, current->GetRecordID());
    std::array<std::uint8_t, kMaxIndexKeySize> oldKey;
    std::array<std::uint8_t, kMaxIndexKeySize> newKey;
    for (TKeyPatch& patch : patches) {
        const std::uint16_t size = PatchedKeys(record, patch, oldKey.data(), newKey.data());
        if (size == 0) continue;
        if (size != patch.KeySize) Fail(kErrIndexBuffersCorrupt);
        if (std::memcmp(oldKey.data(), newKey.data(), size) == 0) continue;
        patch.OldKeys.insert(patch.OldKeys.end(), oldKey.data(), oldKey.data() + size);
        patch.Records.push_back(current->RecordNo());
    }
    scope.Changing();
    current->CopyFieldsFrom(record);
    transaction_.NoteChange();
}

void TDataFile::UpdateCurrent(std::uint8_t* record, TChangeScope& scope, std::vector<TKeyPatch>* patches) {
    TRecord* current = current_.Get();
    if (current == nullptr || current->RecordNo() == 0 || current->GetStatus() != kRecordLive)
        Fail(kErrRecordNotFound);
    const std::uint32_t recordNo = current->RecordNo();
    ValidateRecord(record);
    SetRecordIDInBuffer(record, current->GetRecordID());

    // Only the keys that differ change; each new one is tested before any changes. Their
    // old and new keys lie in buffers the file keeps: a mark set on thousands of records
    // allocated them once per record.
    const std::vector<int>& indexes = keys_.MaintainedIndexes();
    modifyKeys_.resize(indexes.size() * 2 * kMaxKeyBytes);
    modifyIndexes_.clear();
    auto oldKey = [&](std::size_t c) { return modifyKeys_.data() + c * 2 * kMaxKeyBytes; };
    auto newKey = [&](std::size_t c) { return oldKey(c) + kMaxKeyBytes; };
    if (patches != nullptr) {
        // Only the patched indexes can change, and only in the patched parts of their keys.
        for (TKeyPatch& patch : *patches) {
            const std::size_t c = modifyIndexes_.size();
            const std::uint16_t size = PatchedKeys(record, patch, oldKey(c), newKey(c));
            if (size == 0 || std::memcmp(oldKey(c), newKey(c), size) == 0) continue;
            if (patch.Checked) {
                indexFile_->SelectIndex(patch.Index);
                indexFile_->CheckDuplicateKey(newKey(c));
            }
            modifyIndexes_.push_back(patch.Index);
        }
    } else {
        for (int n : indexes) {
            // An index whose key fields the change left alone keeps its key: none is built (a
            // mark or a counter changed on many records at once leaves most indexes so).
            if (KeyFieldsAlike(record, current->GetBuffer(), n)) continue;
            // BuildKey writes the whole key: the buffers need no clearing (2 KB per index and
            // record, where a mark's keys are some twenty bytes).
            const std::size_t c = modifyIndexes_.size();
            const std::uint16_t size = BuildKey(record, newKey(c), n);
            BuildKey(current->GetBuffer(), oldKey(c), n);
            if (size == 0 || std::memcmp(oldKey(c), newKey(c), size) == 0) continue;
            indexFile_->SelectIndex(n);
            indexFile_->CheckDuplicateKey(newKey(c));
            modifyIndexes_.push_back(n);
        }
    }

    scope.Changing();
    // The cursor's index changes last: its insert leaves the cursor where the clean-up
    // needs it.
    std::size_t cursorChange = modifyIndexes_.size();
    for (std::size_t c = 0; c < modifyIndexes_.size(); ++c) {
        if (modifyIndexes_[c] == scope.SavedIndex()) {
            cursorChange = c;
            continue;
        }
        indexFile_->SelectIndex(modifyIndexes_[c]);
        indexFile_->DeleteKey(oldKey(c));
        indexFile_->InsertKey(newKey(c), recordNo);
    }
    if (cursorChange < modifyIndexes_.size()) {
        indexFile_->SelectIndex(modifyIndexes_[cursorChange]);
        indexFile_->DeleteKey(oldKey(cursorChange));
        indexFile_->InsertKeyLeavingCursor(newKey(cursorChange), recordNo);
    }
    if (blobFile_ && header_.BlobFieldCount() > 0) {
        modifyBefore_.assign(current->GetBuffer(), current->GetBuffer() + current->Size());
        current->CopyFieldsFrom(record);
        blobFile_->SetBuffersRecordNo(recordNo);
        blobFile_->SaveBlobs();
        StoreBlobFields(*current, modifyBefore_.data());
    } else {
        current->CopyFieldsFrom(record);
    }
    transaction_.NoteChange();
    scope.SetCurrent(recordNo);
    scope.Changed(recordNo);
}

void TDataFile::DeleteRecord() {
    TChangeScope scope(*this, TChangeKind::Delete, false);
    scope.Run([&] {
        TRecord* current = current_.Get();
        if (current == nullptr || current->RecordNo() == 0 || current->GetStatus() != kRecordLive)
            Fail(kErrRecordNotFound);
        const std::uint32_t recordNo = current->RecordNo();
        std::vector<std::uint8_t> copy(current->GetBuffer(), current->GetBuffer() + current->Size());
        const bool primary = indexFile_ && indexFile_->HasPrimaryIndex();

        scope.Changing();
        TKey key{};
        for (int n : keys_.MaintainedIndexes()) {
            indexFile_->SelectIndex(n);
            if (BuildKey(copy.data(), key.data(), n) != 0) indexFile_->DeleteKey(key.data());
        }
        if (primary) {
            // The slot's entry moves behind the live records: status 1, the same ID.
            indexFile_->SelectIndex(kRecordIdIndex);
            BuildRecordIDKey(copy.data(), key.data());
            indexFile_->DeleteKey(key.data());
            copy[RecordLayout::Status] = kRecordDeleted;
            BuildRecordIDKey(copy.data(), key.data());
            indexFile_->InsertKey(key.data(), recordNo);
        }
        if (indexFile_) indexFile_->DecRecordCount();
        if (blobFile_ && header_.BlobFieldCount() > 0) {
            // Each value's blocks go to the blob file's free chain; the whole chain is checked
            // before anything is freed.
            for (const TFieldDef& def : fields_.Stored()) {
                if (def.FieldType() != FieldType::Blob || def.NotStored()) continue;
                const std::int32_t stored = ReadI32(copy.data() + def.Offset() + 1);
                if (stored <= 0) continue;
                auto first = static_cast<std::uint32_t>(stored);
                blobFile_->FreeBlob(first, recordNo);
            }
        }
        FreeRecord(current);
        transaction_.NoteChange();
        scope.SetCurrent(recordNo);
        scope.Changed(recordNo);
    });
}

}  // namespace engine
