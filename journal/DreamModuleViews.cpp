// The list views of the journal module: which index and range each list shows, the years that
// hold dreams with the year filter, and the status texts.
//
// Views (JT = 1 dreams, 2 diary entries; Start and End = 1 January and 31 December of the year
// filter, for dreams only):
//   view                 guest                                        normal
//   plain, all years     ndxHidden (JT, 0)..(JT, 0)                   primary (JT)..(JT)
//   plain, one year      ndxHidden (JT, 0, Start)..(JT, 0, End)       primary (JT, Start)..(JT, End)
//   search, all years    ndxHiddenSearchResult (JT, 0, 1)..(JT, 0, 1) ndxSearchResultDateTime (JT, 1)..(JT, 1)
//   search, one year     ndxHiddenSearchResult (JT, 0, 1, Start)..    ndxSearchResultDateTime (JT, 1, Start)..
// When the search mediator keeps its results in memory (a guest's session, which writes nothing),
// a search view is the plain view filtered to the entries the mediator found.
#include "journal/DreamModule.h"

#include <algorithm>
#include <cmath>

#include "engine/dataset/StrataTable.h"
#include "journal/PondLog.h"
#include "journal/shared/Mediators.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace journal {

using platform::Variant;

const char* const kNdxHidden = "ndxHidden";
const char* const kNdxHiddenSearchResult = "ndxHiddenSearchResult";
const char* const kNdxSearchResultDateTime = "ndxSearchResultDateTime";

namespace {

// Switches a table's controls off for a scope, on again whatever happens.
class TControlsOff {
public:
    explicit TControlsOff(engine::TStrataTable& table) : table_(table) { table_.DisableControls(); }
    ~TControlsOff() { table_.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    engine::TStrataTable& table_;
};

std::string ValueText(const Variant& value) {
    switch (value.VarType()) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varInt64:
        case platform::varWord:
            return platform::IntToStr(static_cast<std::int64_t>(value.AsInt64()));
        case platform::varBoolean:
            return value.AsBoolean() ? "TRUE" : "FALSE";
        case platform::varDate:
            return platform::DateToStr(value.AsDateTime());
        case platform::varString:
            return value.AsString();
        default:
            return "unexpected type";
    }
}

std::string ValuesText(const std::vector<Variant>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i > 0 ? ", " : "") + ValueText(values[i]);
    return text + "]";
}

Variant DateValue(int year, int month, int day) { return Variant::DateTime(platform::EncodeDate(year, month, day)); }

}  // namespace

// Two significant digits no longer fit fixed notation once they round up to 100 (99.5 and more,
// and every value from 100 on); fixed notation would then fall back to exponent notation ("1E2").
// Such a value shows as its whole number, at least 100, with one decimal.
std::string SearchPercentText(double percent) {
    const std::string fixed = platform::FloatToStrF(percent, platform::ffFixed, 2, 1);
    if (fixed.find('E') == std::string::npos) return fixed;
    return platform::FloatToStrF(std::max(100.0, std::round(percent)), platform::ffFixed, 15, 1);
}

void TDreamModule::SendTrace(const std::string& line) {
    if (Services().PondLog != nullptr) Services().PondLog->Send(line);
}

void TDreamModule::SetIndexRange(engine::TStrataTable& table, const std::string& indexName,
                                 const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
    const std::string filter = ValuesText(startValues) + " , " + ValuesText(endValues);
    if (&table == diaryTable_.get()) SendTrace("Diary filter: " + filter);
    else if (&table == dreamTable_.get()) SendTrace("Dream index " + indexName + ", filter: " + filter);
    else SendTrace("Unknown index " + indexName + ", filter: " + filter);
    table.SetIndexName(indexName);
    table.SetRange(startValues, endValues);
}

void TDreamModule::SetPlainView(engine::TStrataTable& table, std::int16_t journalType, bool yearVariant) {
    if (!table.Active()) return;
    if (table.Filtered()) table.SetFiltered(false);
    const Variant jt(static_cast<int>(journalType));
    if (guest_) {
        if (yearVariant)
            SetIndexRange(table, kNdxHidden, {jt, Variant(0), DateValue(yearFilter_, 1, 1)},
                          {jt, Variant(0), DateValue(yearFilter_, 12, 31)});
        else
            SetIndexRange(table, kNdxHidden, {jt, Variant(0)}, {jt, Variant(0)});
    } else {
        if (yearVariant)
            SetIndexRange(table, "", {jt, DateValue(yearFilter_, 1, 1)}, {jt, DateValue(yearFilter_, 12, 31)});
        else
            SetIndexRange(table, "", {jt}, {jt});
    }
}

void TDreamModule::SetSearchView(engine::TStrataTable& table, std::int16_t journalType, bool yearVariant) {
    if (!table.Active()) return;
    const ISearchMediator* search = SearchMediator();
    if (search != nullptr && search->ResultsInMemory()) {
        // The results are the mediator's, not the marks in the table: the plain view, filtered to
        // the entries found. The filter is set anew, so that it asks about the latest results.
        SetPlainView(table, journalType, yearVariant);
        const int type = journalType;
        table.SetOnFilterRecord([type](platform::TDataSet* entries, bool& accept) {
            const ISearchMediator* found = SearchMediator();
            accept = found != nullptr && found->Found(type, entries->FieldByName("JournalID")->AsInteger());
        });
        table.SetFiltered(true);
        return;
    }
    const Variant jt(static_cast<int>(journalType));
    if (guest_) {
        if (yearVariant)
            SetIndexRange(table, kNdxHiddenSearchResult, {jt, Variant(0), Variant(1), DateValue(yearFilter_, 1, 1)},
                          {jt, Variant(0), Variant(1), DateValue(yearFilter_, 12, 31)});
        else
            SetIndexRange(table, kNdxHiddenSearchResult, {jt, Variant(0), Variant(1)}, {jt, Variant(0), Variant(1)});
    } else {
        if (yearVariant)
            SetIndexRange(table, kNdxSearchResultDateTime, {jt, Variant(1), DateValue(yearFilter_, 1, 1)},
                          {jt, Variant(1), DateValue(yearFilter_, 12, 31)});
        else
            SetIndexRange(table, kNdxSearchResultDateTime, {jt, Variant(1)}, {jt, Variant(1)});
    }
}

void TDreamModule::ApplyListFilter(bool searchResults, bool diary) {
    const std::int16_t journalType = diary ? 2 : 1;
    engine::TStrataTable& table = diary ? *diaryTable_ : *dreamTable_;
    if (!table.Active()) return;
    {
        TControlsOff off(table);
        table.Refresh();
        const bool yearVariant = !diary && yearFilter_ > 0;
        if (searchResults) {
            if (viewChanged_) {
                // The search view's percentage counts against the plain view of the new year.
                SetPlainView(table, journalType, yearVariant);
                if (diary) UpdateDiaryCount(true);
                else UpdateDreamCount();
            }
            SetSearchView(table, journalType, yearVariant);
            table.Refresh();
            table.Last();
            if (diary) ShowDiarySearchResult();
            else ShowDreamSearchResult();
        } else {
            SetPlainView(table, journalType, yearVariant);
            table.Last();
            if (diary) UpdateDiaryCount(true);
            else UpdateDreamCount();
        }
    }
    viewChanged_ = false;
}

void TDreamModule::SetYearFilter(std::int32_t year) {
    if (year == yearFilter_) return;
    yearFilter_ = year;
    viewChanged_ = true;
    ApplyListFilter(SearchResultShown(), false);
}

bool TDreamModule::SearchResultShown() const {
    if (!dreamTable_->Active()) return false;
    const std::string index = dreamTable_->IndexName();
    return index == kNdxSearchResultDateTime || index == kNdxHiddenSearchResult || dreamTable_->Filtered();
}

void TDreamModule::ResetYearFilter() {
    yearFilter_ = 0;
    ApplyListFilter(false, false);
    BuildYears();
    if (MainWindow() != nullptr) MainWindow()->UpdateYearsBox();
}

void TDreamModule::BuildYears() {
    years_.Clear();
    if (!dreamTable_->Active()) return;
    platform::TField* date = dreamTable_->FieldByName("Date");
    dreamTable_->First();
    const int first = platform::YearOf(date->AsDateTime());
    years_.Add(platform::IntToStr(first));
    dreamTable_->Last();
    const int last = platform::YearOf(date->AsDateTime());
    if (first == last) return;
    for (int year = first + 1; year < last; ++year) {
        if (guest_) dreamTable_->FindNearest({Variant(1), Variant(0), DateValue(year, 1, 1)});
        else dreamTable_->FindNearest({Variant(1), DateValue(year, 1, 1)});
        if (!dreamTable_->IsEmpty() && platform::YearOf(date->AsDateTime()) == year) years_.Add(platform::IntToStr(year));
    }
    years_.Add(platform::IntToStr(last));
}

int TDreamModule::ShownCount(engine::TStrataTable& table) {
    if (!table.Filtered()) return table.RecordCount();
    // The engine counts a range, not the rows a filter lets through: a filtered view (a guest's
    // search result) is counted row by row, and left on the row it stood on.
    TControlsOff off(table);
    const platform::TBookmark here = table.IsEmpty() ? platform::TBookmark() : table.GetBookmark();
    int count = 0;
    for (table.First(); !table.Eof(); table.Next()) ++count;
    if (!here.empty()) table.GotoBookmark(here);
    return count;
}

std::string TDreamModule::CountWording(int shown, const TListStatus& status, bool dreams) const {
    // The form follows the plain view's count; the number is the shown view's.
    if (status.Count == 0) return dreams ? "There are no dreams yet" : "There are no diary entries yet";
    if (status.Count == 1) return dreams ? "There is one dream" : "There is one diary entry";
    return platform::Format(dreams ? "There are %d dreams" : "There are %d diary entries", {shown});
}

void TDreamModule::UpdateDreamCount() {
    if (!dreamTable_->Active()) return;
    const std::string index = dreamTable_->IndexName();
    const bool plain = !dreamTable_->Filtered() && (index.empty() || index == kNdxHidden);
    if (plain) dreamStatus_.Count = dreamTable_->RecordCount();
    dreamStatus_.CountText = CountWording(ShownCount(*dreamTable_), dreamStatus_, true);
    if (MainWindow() != nullptr) {
        MainWindow()->SetHelpPanelText(dreamStatus_.CountText);
        MainWindow()->SetScalesPanelText(dreamStatus_.SelectionText);
    }
}

void TDreamModule::UpdateDiaryCount(bool show) {
    if (!diaryTable_->Active()) return;
    const std::string index = diaryTable_->IndexName();
    const bool plain = !diaryTable_->Filtered() && (index.empty() || index == kNdxHidden);
    if (plain) diaryStatus_.Count = diaryTable_->RecordCount();
    diaryStatus_.CountText = CountWording(ShownCount(*diaryTable_), diaryStatus_, false);
    if (show && MainWindow() != nullptr) {
        MainWindow()->SetHelpPanelText(diaryStatus_.CountText);
        MainWindow()->SetScalesPanelText(diaryStatus_.SelectionText);
    }
}

namespace {

std::string SearchWording(int found, std::int32_t count, const std::string& searchText, bool dreams) {
    const double percent = count > 0 ? static_cast<double>(found) * 100.0 / count : 0.0;
    const std::string query = "\"" + searchText + "\" (" + SearchPercentText(percent) + "%)";
    if (found == 0)
        return platform::Format(dreams ? "Found no dreams for the query %s" : "Found no diary entries for the query %s",
                                {query});
    if (found == 1)
        return platform::Format(dreams ? "Found one dream for the query %s" : "Found one diary entry for the query %s",
                                {query});
    return platform::Format(dreams ? "Found %d dreams for the query %s" : "Found %d diary entries for the query %s",
                            {found, query});
}

}  // namespace

void TDreamModule::ShowDreamSearchResult() {
    const std::string searchText = MainWindow() != nullptr ? MainWindow()->SearchText() : std::string();
    dreamStatus_.SearchText = SearchWording(ShownCount(*dreamTable_), dreamStatus_.Count, searchText, true);
    if (MainWindow() != nullptr) MainWindow()->SetScalesPanelText(dreamStatus_.SearchText);
}

void TDreamModule::ShowDiarySearchResult() {
    const std::string searchText = MainWindow() != nullptr ? MainWindow()->SearchText() : std::string();
    diaryStatus_.SearchText = SearchWording(ShownCount(*diaryTable_), diaryStatus_.Count, searchText, false);
    if (MainWindow() != nullptr) MainWindow()->SetScalesPanelText(diaryStatus_.SearchText);
}

void TDreamModule::ShowDreamSelection(int count) {
    dreamStatus_.SelectionText =
        count == 0 ? std::string() : count == 1 ? "One dream selected" : platform::Format("%d dreams selected", {count});
    if (MainWindow() != nullptr) MainWindow()->SetScalesPanelText(dreamStatus_.SelectionText);
}

void TDreamModule::ShowDiarySelection(int count) {
    diaryStatus_.SelectionText = count == 0   ? std::string()
                                 : count == 1 ? "One diary entry selected"
                                              : platform::Format("%d diary entries selected", {count});
    if (MainWindow() != nullptr) MainWindow()->SetScalesPanelText(diaryStatus_.SelectionText);
}

void TDreamModule::ShowStatusTexts(bool dreams) {
    const TListStatus& status = dreams ? dreamStatus_ : diaryStatus_;
    if (MainWindow() == nullptr) return;
    MainWindow()->SetHelpPanelText(status.CountText);
    MainWindow()->SetScalesPanelText(status.SelectionText.empty() ? status.SearchText : status.SelectionText);
}

}  // namespace journal
