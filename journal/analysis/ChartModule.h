#pragma once
// TChartModule: the data behind the "Dream Charts" window. It holds the four tables the charts
// read, the norms of men and women (NORMS.DAT), the span of the journal's dreams, the period
// shown (one calendar year or all dreams) and the user's counts of that period, and makes the
// drawing of each chart from them. The window only shows what it answers.
//
// Tables (15 lock retries, 100 ms apart):
// - NORMS.DAT in the codes folder: rows keyed by (Block, Item); only Block, Item, Male and Female
//   are read.
// - Journal.DAT in the journal folder, primary index (JournalType, Date, JournalID);
// - Drm2Type.DAT in the Hall folder, a detail of the journal by DreamID = JournalID;
// - Name2Type.DAT in the Hall folder, a detail of Drm2Type.DAT by NameID = ValueID.
//
// Guarantees:
// - Every whole-table lock taken (NORMS.DAT while the norms are read, Journal.DAT and
//   Drm2Type.DAT while counting) is released before the call returns, also when it fails; a lock
//   another table holds (even a record lock of this process) fails after the retries with the
//   engine's error 0x2801 and leaves nothing locked.
// - Each norm category is read by its own key (block, item); a missing row gives 0 for that
//   category only.
// - Counting walks the dreams of the period once through the two detail links.
// - For a guest (hiddenExcluded) the journal is read through its index "ndxHidden" (JournalType,
//   Hidden, Date) with Hidden = 0 in every range: no hidden dream counts, dates the span or names
//   a year of the period.

#include <memory>
#include <string>
#include <vector>

#include "journal/analysis/ChartCatalog.h"
#include "journal/analysis/ChartCounts.h"
#include "platform/core/time/DateTime.h"
#include "platform/db/base/Variant.h"

namespace platform {
class TDataSource;
class TField;
}  // namespace platform

namespace engine {
class TStrataTable;
}

namespace journal {

class TChartModule {
public:
    TChartModule();
    ~TChartModule();
    TChartModule(const TChartModule&) = delete;
    TChartModule& operator=(const TChartModule&) = delete;

    // Opens the tables, reads the norms and the span, chooses the period and counts:
    // - when the dreams span more than one calendar year, the period is the year Year (above 0)
    //   or else the last year of the span;
    // - otherwise every dream counts and the caption stays "Dream Charts".
    // hiddenExcluded: a guest is logged in, and hidden dreams are left out of everything.
    // Raises the engine's error for a missing or locked table; the tables opened so far stay
    // open (the destructor closes them) and no lock is held.
    void Prepare(const std::string& journalFolder, const std::string& hallFolder, const std::string& codesFolder,
                 int year, bool hiddenExcluded = false);

    // Chooses the period and counts again: Year above 0 the dreams of that calendar year
    // (caption "Dream Charts - Year"), 0 all dreams ("Dream Charts All dreams").
    // REQUIRES: Prepare has succeeded.
    void SetPeriod(int year);

    const TChartCounts& Counts() const noexcept { return counts_; }
    // The window's caption for the period.
    const std::string& Caption() const noexcept { return caption_; }
    // "[Year]" for a year period, else "[first date - last date]" of the span in the short date
    // format.
    std::string PeriodLabel() const;
    // The year of the period; 0 for all dreams (or no period).
    int PeriodYear() const noexcept { return periodYear_; }
    // The dates of the first and the last dream (today's date for both when there is none) and
    // their years. Test hooks: FirstDate and LastDate.
    platform::TDateTime FirstDate() const noexcept { return firstDate_; }
    platform::TDateTime LastDate() const noexcept { return lastDate_; }
    int FirstYear() const noexcept { return firstYear_; }
    int LastYear() const noexcept { return lastYear_; }

    // The chart of kind for the current counts and period.
    TChartDrawing Drawing(TChartKind kind) const { return MakeChartDrawing(kind, counts_, PeriodLabel()); }

private:
    void OpenTables(const std::string& journalFolder, const std::string& hallFolder, const std::string& codesFolder);
    void ReadNorms();
    void ReadSpan();
    void Count();
    // The key of a dream of the journal table's index: JournalType 1, then Hidden 0 for a guest,
    // then the values given.
    std::vector<platform::Variant> DreamKey(std::vector<platform::Variant> rest) const;

    // Declared first so that they go last: the tables unlink from them before.
    std::unique_ptr<platform::TDataSource> dreamSource_;
    std::unique_ptr<platform::TDataSource> drm2TypeSource_;
    std::unique_ptr<engine::TStrataTable> normTable_;
    std::unique_ptr<engine::TStrataTable> dreamTable_;
    std::unique_ptr<engine::TStrataTable> drm2TypeTable_;
    std::unique_ptr<engine::TStrataTable> name2TypeTable_;

    TChartCounts counts_;
    std::string caption_;
    bool hiddenExcluded_ = false;            // a guest: hidden dreams are left out
    int periodYear_ = 0;                     // 0: all dreams
    platform::TDateTime firstDate_ = 0;
    platform::TDateTime lastDate_ = 0;
    int firstYear_ = 0;
    int lastYear_ = 0;
};

}  // namespace journal
