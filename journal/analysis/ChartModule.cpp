#include "journal/analysis/ChartModule.h"

#include <algorithm>

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/analysis/ChartTexts.h"
#include "journal/analysis/GuestRegister.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"

namespace journal {

namespace {

using engine::TStrataTable;
using platform::Variant;

constexpr int kLastCalendarYear = 9999;

// A run of norm rows: the block, the item of its first category and where the run's
// categories go.
struct TNormRun {
    int Block;
    int FirstItem;
    TScale Scale;
    int FirstCategory;
    int Rows;
};
constexpr TNormRun kNormRuns[] = {
    {1, 101, TScale::Characters, 0, 7},   {3, 301, TScale::Objects, 0, 5},
    {3, 331, TScale::Objects, 5, 4},      {4, 401, TScale::Emotions, 0, 5},
    {5, 501, TScale::Aggression, 0, 8},   {6, 601, TScale::Friendliness, 0, 7},
    {7, 701, TScale::Sexuality, 0, 5},
};

// A whole-table lock held for a scope: taken on construction, released by Release (which
// reports a failure to unlock) or, when something failed on the way, by the destructor, which
// cannot report anything beside the failure already on its way.
class TWholeTableLock {
public:
    explicit TWholeTableLock(TStrataTable& table) : table_(table) {
        table_.LockTable();
        held_ = true;
    }
    ~TWholeTableLock() {
        if (!held_) return;
        try {
            table_.UnlockTable();
        } catch (...) {
        }
    }
    TWholeTableLock(const TWholeTableLock&) = delete;
    TWholeTableLock& operator=(const TWholeTableLock&) = delete;
    void Release() {
        held_ = false;
        table_.UnlockTable();
    }

private:
    TStrataTable& table_;
    bool held_ = false;
};

// Puts a detail on its first row. A master's move re-ranges its detail and moves it there, but
// a detail whose key stays the same (the same name attached twice in a row, the same dream
// counted again) keeps its position, which after a walk is its end.
void ToFirstRow(TStrataTable& detail) {
    if (!detail.Bof()) detail.First();
}

}  // namespace

TChartModule::TChartModule()
    : dreamSource_(std::make_unique<platform::TDataSource>(nullptr)),
      drm2TypeSource_(std::make_unique<platform::TDataSource>(nullptr)),
      caption_(charttexts::kCaption) {}

TChartModule::~TChartModule() = default;

void TChartModule::Prepare(const std::string& journalFolder, const std::string& hallFolder,
                           const std::string& codesFolder, int year, bool hiddenExcluded) {
    hiddenExcluded_ = hiddenExcluded;
    OpenTables(journalFolder, hallFolder, codesFolder);
    ReadNorms();
    ReadSpan();
    if (lastYear_ > firstYear_) {
        SetPeriod(year > 0 ? year : lastYear_);
    } else {
        // One calendar year at most: all its dreams count, under the designed caption.
        periodYear_ = 0;
        caption_ = charttexts::kCaption;
        Count();
    }
}

void TChartModule::OpenTables(const std::string& journalFolder, const std::string& hallFolder,
                              const std::string& codesFolder) {
    normTable_ = engine::MakeSharedTable({.Folder = codesFolder, .File = "NORMS.DAT"});
    dreamTable_ = engine::MakeSharedTable({.Folder = journalFolder, .File = "Journal.DAT"});
    drm2TypeTable_ = engine::MakeSharedTable({.Folder = hallFolder, .File = "Drm2Type.DAT"});
    name2TypeTable_ = engine::MakeSharedTable({.Folder = hallFolder, .File = "Name2Type.DAT"});
    normTable_->Open();
    // A guest's dreams are those the index that leads with Hidden holds under Hidden = 0.
    if (hiddenExcluded_) dreamTable_->SetIndexName(kGuestIndex);
    dreamTable_->Open();
    dreamSource_->SetDataSet(dreamTable_.get());
    drm2TypeTable_->SetIndexFieldNames("DreamID");
    drm2TypeTable_->SetMasterFields("JournalID");
    drm2TypeTable_->SetMasterSource(dreamSource_.get());
    drm2TypeTable_->Open();
    drm2TypeSource_->SetDataSet(drm2TypeTable_.get());
    name2TypeTable_->SetIndexFieldNames("NameID");
    name2TypeTable_->SetMasterFields("ValueID");
    name2TypeTable_->SetMasterSource(drm2TypeSource_.get());
    name2TypeTable_->Open();
}

void TChartModule::ReadNorms() {
    counts_.ClearRow(kMaleRow);
    counts_.ClearRow(kFemaleRow);
    TWholeTableLock lock(*normTable_);
    platform::TField* male = normTable_->FieldByName("Male");
    platform::TField* female = normTable_->FieldByName("Female");
    for (const TNormRun& run : kNormRuns) {
        TCountTable& table = counts_.Table(run.Scale);
        for (int k = 0; k < run.Rows; ++k) {
            if (!normTable_->FindKey({Variant(run.Block), Variant(run.FirstItem + k)})) continue;
            table.SetValue(kMaleRow, run.FirstCategory + k, male->AsInteger());
            table.SetValue(kFemaleRow, run.FirstCategory + k, female->AsInteger());
        }
    }
    lock.Release();
    counts_.SumTotals(kMaleRow);
    counts_.SumTotals(kFemaleRow);
}

void TChartModule::ReadSpan() {
    // Over dreams only: a later diary entry must not open the window on a year without dreams.
    dreamTable_->SetRange(DreamKey({}), DreamKey({}));
    platform::TField* date = dreamTable_->FieldByName("Date");
    if (dreamTable_->IsEmpty()) {
        firstDate_ = lastDate_ = platform::Date();
    } else {
        dreamTable_->First();
        firstDate_ = date->AsDateTime();
        dreamTable_->Last();
        lastDate_ = date->AsDateTime();
    }
    firstYear_ = platform::YearOf(firstDate_);
    lastYear_ = platform::YearOf(lastDate_);
}

void TChartModule::SetPeriod(int year) {
    periodYear_ = std::max(year, 0);
    if (periodYear_ > 0) {
        caption_ = std::string(charttexts::kCaption) + charttexts::kYearSeparator + std::to_string(periodYear_);
        if (periodYear_ > kLastCalendarYear) {
            // No date lies in a year the calendar cannot hold: nothing to count.
            counts_.ClearRow(kUserRow);
            counts_.SumTotals(kUserRow);
            return;
        }
        dreamTable_->SetRange(DreamKey({Variant::DateTime(platform::EncodeDate(periodYear_, 1, 1))}),
                              DreamKey({Variant::DateTime(platform::EncodeDate(periodYear_, 12, 31))}));
    } else {
        dreamTable_->SetRange(DreamKey({}), DreamKey({}));
        caption_ = std::string(charttexts::kCaption) + charttexts::kAllDreamsSuffix;
    }
    Count();
}

void TChartModule::Count() {
    counts_.ClearRow(kUserRow);
    {
        TWholeTableLock journalLock(*dreamTable_);
        TWholeTableLock codingLock(*drm2TypeTable_);
        platform::TField* typeID = drm2TypeTable_->FieldByName("TypeID");
        platform::TField* hallID = name2TypeTable_->FieldByName("HallID");
        platform::TField* groupOrAnimalID = name2TypeTable_->FieldByName("GroupOrAnimalID");
        platform::TField* relationID = name2TypeTable_->FieldByName("RelationID");
        for (dreamTable_->First(); !dreamTable_->Eof(); dreamTable_->Next()) {
            ToFirstRow(*drm2TypeTable_);
            for (; !drm2TypeTable_->Eof(); drm2TypeTable_->Next()) {
                const int type = typeID->AsInteger();
                if (type != kTypeCharacter && type != kTypeOwnEmotion && type != kTypeObject &&
                    type != kTypeInteraction)
                    continue;
                ToFirstRow(*name2TypeTable_);
                for (; !name2TypeTable_->Eof(); name2TypeTable_->Next()) {
                    const auto place = CountPlaceOf(type, hallID->AsInteger(), groupOrAnimalID->AsInteger(),
                                                    relationID->AsInteger());
                    if (place) counts_.Table(place->Scale).Increment(kUserRow, place->Category);
                }
            }
        }
        codingLock.Release();
        journalLock.Release();
    }
    counts_.SumTotals(kUserRow);
}

std::vector<Variant> TChartModule::DreamKey(std::vector<Variant> rest) const {
    std::vector<Variant> key{Variant(kDreamJournalType)};
    if (hiddenExcluded_) key.push_back(Variant(kVisible));
    key.insert(key.end(), rest.begin(), rest.end());
    return key;
}

std::string TChartModule::PeriodLabel() const {
    if (periodYear_ > 0) return "[" + std::to_string(periodYear_) + "]";
    return "[" + platform::DateToStr(firstDate_) + " - " + platform::DateToStr(lastDate_) + "]";
}

}  // namespace journal
