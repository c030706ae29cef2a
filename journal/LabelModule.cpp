/*
 * Records which labels belong to a dream and turns them into chapters of the analysis list. The
 * display methods walk one dream's attachment rows in key order, look up each name in the label
 * table and hand the sorted names to the list. Lookups and walks move the two tables' current
 * rows, and names_ and pending_ are scratch space refilled during display, so none of these
 * carries meaning from one call to the next. OpenTables has to come before the other table work.
 */
#include "journal/LabelModule.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/JournalServices.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/Field.h"

namespace journal {

using platform::Variant;

namespace {

std::int32_t IntField(const engine::TStrataTable& table, const char* name) {
    return table.FieldByName(name)->AsInteger();
}

}  // namespace

TLabelModule::TLabelModule()
    : labelTable_(engine::MakeSharedTable({.Name = "LabelTable", .File = "Labels.DAT"})),
      drm2LabelTable_(engine::MakeSharedTable({.Name = "Drm2LabelTable", .File = "Dream2Label.DAT"})) {}

TLabelModule::~TLabelModule() {
    // The hook's lambda holds this, so leaving it installed would let a later refresh call a
    // destroyed module.
    if (hookInstalled_) Services().ShowDreamLabels = nullptr;
}

void TLabelModule::InstallLabelHook() {
    Services().ShowDreamLabels = [this](std::int32_t dreamID, bool rebuild) { ShowDreamLabels(dreamID, rebuild); };
    hookInstalled_ = true;
}

void TLabelModule::OpenTables(const std::string& labelsFolder) {
    labelTable_->Close();
    drm2LabelTable_->Close();
    labelTable_->SetDatabaseName(labelsFolder);
    drm2LabelTable_->SetDatabaseName(labelsFolder);
    labelTable_->Open();
    drm2LabelTable_->Open();
}

// ---- attachments ----

bool TLabelModule::LocateAttachment(std::int32_t dreamID, std::int32_t typeID, std::int32_t labelID) {
    return drm2LabelTable_->Locate("DreamID;TypeID;LabelID",
                                   Variant::Array({Variant(dreamID), Variant(typeID), Variant(labelID)}), 0);
}

void TLabelModule::AttachLabel(std::int32_t dreamID, std::int32_t labelID, std::int32_t typeID) {
    // This search keeps the triple unique; attaching a stored triple leaves its row and old time
    // stamp untouched.
    if (LocateAttachment(dreamID, typeID, labelID)) return;
    engine::TStrataTable& table = *drm2LabelTable_;
    table.Append();
    engine::PostOrCancel(table, [&] {
        table.FieldByName("DreamID")->SetAsInteger(dreamID);
        table.FieldByName("TypeID")->SetAsInteger(typeID);
        table.FieldByName("TimeStamp")->SetAsDateTime(platform::Now());
        table.FieldByName("LabelID")->SetAsInteger(labelID);
    });
}

void TLabelModule::DetachLabel(std::int32_t dreamID, std::int32_t labelID, std::int32_t typeID) {
    // A successful locate leaves the table on the matching row, which is the one Delete removes;
    // without a match the current row may be another attachment and has to stay.
    if (LocateAttachment(dreamID, typeID, labelID)) drm2LabelTable_->Delete();
}

void TLabelModule::RemoveDreamLabel(std::int32_t dreamID, std::int32_t typeID, std::int32_t labelID) {
    DetachLabel(dreamID, labelID, typeID);
}

void TLabelModule::RemovePersonalTheme(std::int32_t dreamID, std::int32_t labelID) {
    DetachLabel(dreamID, labelID, kPersonalTheme);
}
void TLabelModule::AddUsedAnchor(std::int32_t dreamID, std::int32_t labelID) { AttachLabel(dreamID, labelID, kUsedAnchor); }
void TLabelModule::AddMissedAnchor(std::int32_t dreamID, std::int32_t labelID) {
    AttachLabel(dreamID, labelID, kMissedAnchor);
}
void TLabelModule::RemoveUsedAnchor(std::int32_t dreamID, std::int32_t labelID) {
    DetachLabel(dreamID, labelID, kUsedAnchor);
}
void TLabelModule::RemoveMissedAnchor(std::int32_t dreamID, std::int32_t labelID) {
    DetachLabel(dreamID, labelID, kMissedAnchor);
}

// ---- labels ----

std::int32_t TLabelModule::FindInGroup(std::int32_t group, const std::string& name) {
    if (!labelTable_->FindKey({Variant(group), Variant(name)})) return 0;
    return IntField(*labelTable_, "OwnID");
}

std::int32_t TLabelModule::FindUsedAnchorID(const std::string& name) { return FindInGroup(kUsedAnchor, name); }
std::int32_t TLabelModule::FindMissedAnchorID(const std::string& name) { return FindInGroup(kUsedAnchor, name); }
std::int32_t TLabelModule::FindLabelID(std::int32_t category, const std::string& name) {
    return FindInGroup(category, name);
}

std::string TLabelModule::GetLabelName(std::int32_t labelID, std::int32_t ownID) {
    // The two tables use one field name differently: LabelID is the group here, while in
    // Dream2Label.DAT it holds the label's OwnID. An attachment with TypeID 5 and LabelID 12 is
    // therefore looked up as group 5, OwnID 12.
    if (!labelTable_->Locate("LabelID;OwnID", Variant::Array({Variant(labelID), Variant(ownID)}), 0)) return {};
    return labelTable_->FieldByName("Name")->AsString();
}

// Only the first key field is given, so a label of the group under any name counts as a match.
bool TLabelModule::CategoryIsEmpty(std::int32_t labelID) { return !labelTable_->FindKey({Variant(labelID)}); }

// ---- display ----

bool TLabelModule::FirstAttachment(std::int32_t dreamID, const std::int32_t* typeID) {
    engine::TStrataTable& table = *drm2LabelTable_;
    // A key search lands on the first row of the range in key order; a locate could land on any
    // row of it.
    if (typeID != nullptr) table.FindNearest({Variant(dreamID), Variant(*typeID)});
    else table.FindNearest({Variant(dreamID)});
    // The nearest row may be foreign: for dream 7 without attachments the search can stop on a row
    // of dream 8, or find no row at all, so both cases are tested.
    if (table.Eof() || table.IsEmpty()) return false;
    return IntField(table, "DreamID") == dreamID && (typeID == nullptr || IntField(table, "TypeID") == *typeID);
}

void TLabelModule::ShowAttachments(std::int32_t dreamID, std::int32_t typeID, std::int32_t nameGroup,
                                   const std::string& caption, bool withID) {
    IChapterList* list = Services().DreamList;
    if (list == nullptr) return;
    names_.Clear();
    // The old chapter goes before the search, so a dream without such attachments ends with no
    // chapter instead of the former dream's.
    list->DeleteChapter(caption);
    if (!FirstAttachment(dreamID, &typeID)) return;
    engine::TStrataTable& table = *drm2LabelTable_;
    // Rows of one dream and kind are neighbours in key order, so the first differing row ends the
    // walk. The name lookup moves only the label table and leaves this position alone.
    while (!table.Eof() && IntField(table, "DreamID") == dreamID && IntField(table, "TypeID") == typeID) {
        const std::string name = GetLabelName(nameGroup, IntField(table, "LabelID"));
        if (!name.empty()) names_.Add(name);
        table.Next();
    }
    names_.Sort();
    if (withID) list->SetChapterLinesID(caption, typeID, names_);
    else list->SetChapterLines(caption, names_);
}

void TLabelModule::ShowLabelsOfType(std::int32_t dreamID, std::int32_t typeID, const std::string& caption) {
    ShowAttachments(dreamID, typeID, typeID, caption, true);
}

void TLabelModule::ShowUsedAnchors(std::int32_t dreamID) {
    ShowAttachments(dreamID, kUsedAnchor, kUsedAnchor, "Used anchors:", false);
}

void TLabelModule::ShowMissedAnchors(std::int32_t dreamID) {
    // Missed anchors are labels of the one anchor group too.
    ShowAttachments(dreamID, kMissedAnchor, kUsedAnchor, "Missed anchors:", false);
}

void TLabelModule::ShowCategoryLabels(std::int32_t dreamID) {
    IChapterList* list = Services().DreamList;
    if (list == nullptr) return;
    pending_.clear();
    list->DeleteIDChapters();
    if (FirstAttachment(dreamID, nullptr)) {
        engine::TStrataTable& table = *drm2LabelTable_;
        while (!table.Eof() && IntField(table, "DreamID") == dreamID) {
            const std::int32_t typeID = IntField(table, "TypeID");
            // Kinds above 0 are category IDs; the personal theme and anchor kinds are negative and
            // get chapters of their own.
            if (typeID > 0) {
                std::string name = GetLabelName(typeID, IntField(table, "LabelID"));
                if (!name.empty()) pending_.emplace_back(std::move(name), typeID);
            }
            table.Next();
        }
    }
    const platform::TStrings* categories = Services().LabelHolder;
    if (pending_.empty() || categories == nullptr) return;
    // Entries before unconsumed are already taken. With pending_ a/5, b/3, c/5 and categories 3,
    // 5, the first pass takes b and swaps it to the front, giving b, a, c and unconsumed 1; the
    // second starts at a and takes a and c. An entry swapped back was already tested against the
    // current category, so the pass misses nothing.
    std::size_t unconsumed = 0;
    for (int c = 0; c < categories->Count(); ++c) {
        const std::int32_t categoryID = platform::IdFromObject(categories->Objects(c));
        names_.Clear();
        for (std::size_t i = unconsumed; i < pending_.size(); ++i) {
            if (pending_[i].second != categoryID) continue;
            names_.Add(pending_[i].first);
            std::swap(pending_[i], pending_[unconsumed]);
            ++unconsumed;
        }
        if (names_.Count() == 0) continue;
        names_.Sort();
        list->SetChapterLinesID(categories->Strings(c), categoryID, names_);
    }
}

void TLabelModule::ShowDreamLabels(std::int32_t dreamID, bool rebuild) {
    IChapterList* list = Services().DreamList;
    if (list == nullptr) return;
    // This removes only chapters with an ID above 0, as does the repeat in ShowCategoryLabels, so
    // the personal theme chapter built in between, with ID -20, survives that later call.
    list->DeleteIDChapters();
    ShowLabelsOfType(dreamID, kPersonalTheme, "Personal theme:");
    ShowUsedAnchors(dreamID);
    ShowMissedAnchors(dreamID);
    ShowCategoryLabels(dreamID);
    // Without the rebuild the chapters are new but the visible lines stay as they were.
    if (rebuild) list->RebuildItems();
}

}  // namespace journal
