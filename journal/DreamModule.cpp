/*
 * Builds the journal's five tables, their data sources and three serial text controls, and ties
 * them together through event handlers that capture the module. A posted or deleted dream updates
 * the counts and, where needed, the year filter. A change to an entry text passes through the
 * TextTable handlers, which line up the index mediator's own table before they call it. A change
 * in the dream source arms a one-shot timer, whose tick refreshes the side views. DreamSerial,
 * AnalysisSerial, DiarySerial and StoreTitle all work on the one TextTable, so each of them can
 * move its current row. SaveAll has to run while the tables are still open.
 */
#include "journal/DreamModule.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/DefLang.h"
#include "journal/shared/Mediators.h"
#include "platform/core/CodePage.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/files/Streams.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/BlobField.h"
#include "platform/db/DataSource.h"
#include "platform/db/StdFields.h"

namespace journal {

using platform::Variant;

namespace {

// The chapter IDs of the rows that hold an entry's title.
constexpr std::int32_t kDreamTitleChapter = -10;
// The same number as kPersonalTheme but a different key: this one is written to ChapterID in
// TextTable, the other is matched against LabelID in ThemeTable.
constexpr std::int32_t kDiaryTitleChapter = -20;
// Personal themes are the label rows of this kind.
constexpr std::int32_t kPersonalTheme = -20;
// The side views follow the current dream this long after the first change of a burst.
constexpr std::uint32_t kSideViewDelay = 300;

// An insert counts as editing, so the save and cancel methods also catch a row that was never
// posted.
bool Editing(const engine::TStrataTable& table) {
    return table.State() == platform::dsEdit || table.State() == platform::dsInsert;
}

// Active is tested first, so a closed table is never asked whether it is empty.
bool HasRecord(const engine::TStrataTable& table) { return table.Active() && !table.IsEmpty(); }

// The extra arguments go to the field's constructor after the owning table; the string fields use
// this for their size.
template <class TFieldClass, class... TArgs>
TFieldClass* AddField(engine::TStrataTable& table, const std::string& name, platform::TFieldKind kind, TArgs... args) {
    auto* field = new TFieldClass(&table, args...);  // owned by the table
    field->SetFieldName(name);
    field->SetFieldKind(kind);
    field->SetDataSet(&table);
    return field;
}

}  // namespace

TDreamModule::TDreamModule(platform::TComponent* owner, std::string iniFile, ITimer* timer)
    : platform::TComponent(owner), timer_(timer), iniFile_(std::move(iniFile)) {
    // DreamTable and DiaryTable are two components on one file, each with its own current row,
    // range and edit state. Nothing is opened here.
    dreamTable_ = engine::MakeSharedTable({.Name = "DreamTable", .File = "Journal.DAT"});
    diaryTable_ = engine::MakeSharedTable({.Name = "DiaryTable", .File = "Journal.DAT"});
    textTable_ = engine::MakeSharedTable({.Name = "TextTable", .File = "TextField.DAT"});
    themeTable_ = engine::MakeSharedTable({.Name = "ThemeTable", .File = "Labels.DAT"});
    languageTable_ = engine::MakeSharedTable({.Name = "LanguageTable", .File = "Codes.DAT"});
    AddJournalFields(*dreamTable_, true);
    AddJournalFields(*diaryTable_, false);

    auto makeSource = [](engine::TStrataTable& table) {
        // The source gets no component owner because the module's unique_ptr holds it; an owner
        // would free it a second time.
        auto source = std::make_unique<platform::TDataSource>(nullptr);
        source->SetDataSet(&table);
        return source;
    };
    dreamSource_ = makeSource(*dreamTable_);
    diarySource_ = makeSource(*diaryTable_);
    textSource_ = makeSource(*textTable_);
    themeSource_ = makeSource(*themeTable_);
    languageSource_ = makeSource(*languageTable_);

    // Dream and analysis texts follow the current dream, diary texts the current diary entry. All
    // three look in TextTable for the row whose JournalID matches the master and whose ChapterID
    // matches the item, and take the text from Description.
    for (TCustomSerialDBControl* serial : {&dreamSerial_, &analysisSerial_, &diarySerial_}) {
        serial->SetMasterSource(serial == &diarySerial_ ? diarySource_.get() : dreamSource_.get());
        serial->SetMasterField("JournalID");
        serial->SetDataSource(textSource_.get());
        serial->SetDetailField("JournalID");
        serial->SetLookupField("ChapterID");
        serial->SetResultField("Description");
    }

    // Each handler holds a bare pointer to this module, so a handler added here must also be
    // cleared in the destructor.
    dreamTable_->AfterOpen = [this](platform::TDataSet*) { DreamTableAfterOpen(); };
    dreamTable_->AfterInsert = [this](platform::TDataSet*) { DreamTableAfterInsert(); };
    dreamTable_->BeforePost = [this](platform::TDataSet*) { DreamTableBeforePost(); };
    dreamTable_->AfterPost = [this](platform::TDataSet*) { DreamTableAfterPost(); };
    dreamTable_->AfterCancel = [this](platform::TDataSet*) { DreamTableAfterCancel(); };
    dreamTable_->AfterDelete = [this](platform::TDataSet*) { DreamTableAfterDelete(); };
    diaryTable_->AfterOpen = [this](platform::TDataSet*) { DiaryTableAfterOpen(); };
    diaryTable_->AfterInsert = [this](platform::TDataSet*) { DiaryTableAfterInsert(); };
    diaryTable_->BeforePost = [this](platform::TDataSet*) { DiaryTableBeforePost(); };
    diaryTable_->AfterPost = [this](platform::TDataSet*) { DiaryTableAfterPost(); };
    diaryTable_->AfterCancel = [this](platform::TDataSet*) { DiaryTableAfterCancel(); };
    diaryTable_->AfterDelete = [this](platform::TDataSet*) { DiaryTableAfterDelete(); };
    textTable_->BeforeInsert = [this](platform::TDataSet*) { TextTableBeforeInsert(); };
    textTable_->BeforeEdit = [this](platform::TDataSet*) { TextTableBeforeEdit(); };
    textTable_->AfterPost = [this](platform::TDataSet*) { TextTableAfterPost(); };
    textTable_->BeforeDelete = [this](platform::TDataSet*) { TextTableBeforeDelete(); };
    textTable_->AfterDelete = [this](platform::TDataSet*) { TextTableAfterDelete(); };
    // The diary source gets no such handler: the timer serves the dream's side views alone.
    dreamSource_->OnDataChange = [this](platform::TDataSource*, platform::TField*) { DreamSourceDataChange(); };

    if (timer_ != nullptr) {
        // The timer stays off until DreamSourceDataChange arms it, so the first interval counts
        // from a real change.
        timer_->SetEnabled(false);
        timer_->SetInterval(kSideViewDelay);
        timer_->OnTimer = [this] { Timer1Timer(); };
    }
}

TDreamModule::~TDreamModule() {
    // The mediator is touched only if it is still the one BindMediators bound. If another has
    // taken its place, the stored pointer is compared but not followed, and the newcomer's handler
    // stays.
    if (boundIndex_ != nullptr && boundIndex_ == IndexMediator()) boundIndex_->OnRefreshDisplayTable = nullptr;
    if (timer_ != nullptr) {
        timer_->SetEnabled(false);
        timer_->OnTimer = nullptr;
    }
    // The tables close before their sources go, so no event of a closing table reaches a
    // half-destroyed module.
    for (auto* table : {dreamTable_.get(), diaryTable_.get(), textTable_.get()}) {
        // The theme and language tables are not in this loop because the constructor gives them no
        // handlers.
        table->AfterOpen = nullptr;
        table->AfterInsert = nullptr;
        table->BeforeInsert = nullptr;
        table->BeforeEdit = nullptr;
        table->BeforePost = nullptr;
        table->AfterPost = nullptr;
        table->AfterCancel = nullptr;
        table->BeforeDelete = nullptr;
        table->AfterDelete = nullptr;
    }
    dreamSource_->OnDataChange = nullptr;
}

// The fields of "Journal.DAT" as both views use them; the diary view has the first eight. The
// three calculated columns stay empty: the grid draws their cells.
void TDreamModule::AddJournalFields(engine::TStrataTable& table, bool dreamFields) {
    using platform::fkCalculated;
    using platform::fkData;
    AddField<platform::TDateField>(table, "Date", fkData)->SetRequired(true);
    AddField<platform::TStringField>(table, "Time", fkData, 15);
    AddField<platform::TSmallintField>(table, "JournalType", fkData);
    AddField<platform::TSmallintField>(table, "SearchResult", fkData);
    AddField<platform::TSmallintField>(table, "Hidden", fkData);
    AddField<platform::TAutoIncField>(table, "JournalID", fkData);
    AddField<platform::TIntegerField>(table, "LanguageID", fkData);
    AddField<platform::TStringField>(table, "Title", fkData, 80);
    // Code that takes either view, such as InitNewEntry and StoreTitle, may use only the fields
    // above this line. The ratings and WordCount exist on the dream view alone.
    if (!dreamFields) return;
    AddField<platform::TSmallintField>(table, "LucidRating", fkData);
    AddField<platform::TStringField>(table, "Lucid", fkCalculated, 4);
    AddField<platform::TSmallintField>(table, "IncubationRating", fkData);
    AddField<platform::TStringField>(table, "Incubated", fkCalculated, 4);
    AddField<platform::TSmallintField>(table, "PsiRating", fkData);
    AddField<platform::TStringField>(table, "Psi", fkCalculated, 4);
    AddField<platform::TIntegerField>(table, "WordCount", fkData);
}

// SaveAll can write to both entry views and to TextTable, so it must come before the first Close.
void TDreamModule::CloseTables() {
    // A close asks no control to finish its work: the typed texts are stored first.
    SaveAll();
    themeTable_->Close();
    languageTable_->Close();
    dreamTable_->Close();
    diaryTable_->Close();
    textTable_->Close();
}

void TDreamModule::ReadLanguage(const std::string& iniFile) {
    platform::TIniFile ini(iniFile);
    // A missing key gives 1. The value is kept as read, and InitNewEntry raises anything below 1
    // when it is used.
    currentLanguage_ = ini.ReadInteger("Language", "DefaultLanguage", 1);
}

// ---- editing ----

void TDreamModule::SaveAll() {
    // Entries are posted before texts, so a new entry is in the journal before text rows refer to
    // its JournalID. If a post throws, the steps after it do not run.
    if (Editing(*dreamTable_)) dreamTable_->Post();
    if (Editing(*diaryTable_)) diaryTable_->Post();
    dreamSerial_.SaveCurrentItem();
    analysisSerial_.SaveCurrentItem();
    diarySerial_.SaveCurrentItem();
}

// Drops pending changes of the two entry rows only; text typed into the serial controls is not
// touched here.
void TDreamModule::CancelAll() {
    if (Editing(*dreamTable_)) dreamTable_->Cancel();
    if (Editing(*diaryTable_)) diaryTable_->Cancel();
}

bool TDreamModule::AddEntry(bool diary, const std::function<bool()>& confirm) {
    engine::TStrataTable& entries = Entries(diary);
    return engine::PostWhenConfirmed(entries, [&] {
        // Append fires the insert handler, which fills in today's date and the language, so
        // confirm starts from a prepared row. The date is tested after confirm because the user
        // may have cleared it there.
        entries.Append();
        return confirm() && EntryHasDate(diary);
    });
}

bool TDreamModule::HasEntries(bool diary) { return !Entries(diary).IsEmpty(); }

bool TDreamModule::EntryHasDate(bool diary) {
    platform::TField* date = Entries(diary).FieldByName("Date");
    return date != nullptr && !date->IsNull();
}

std::int32_t TDreamModule::EntryLanguageID(bool diary) { return Entries(diary).FieldByName("LanguageID")->AsInteger(); }

void TDreamModule::EditDream() {
    // A row being inserted already counts as editing and is left in its insert state.
    if (dreamTable_->Active() && !Editing(*dreamTable_)) dreamTable_->Edit();
}

void TDreamModule::EditDiary() {
    if (diaryTable_->Active() && !Editing(*diaryTable_)) diaryTable_->Edit();
}

void TDreamModule::HideCurrentDream() {
    // A dream that is already hidden returns before SaveAll, so pending edits stay pending in that
    // case.
    if (!HasRecord(*dreamTable_) || dreamTable_->FieldByName("Hidden")->AsInteger() != 0) return;
    SaveAll();
    dreamTable_->Edit();
    dreamTable_->FieldByName("Hidden")->SetAsInteger(1);
    dreamTable_->Post();
}

void TDreamModule::StoreDreamTitle() { StoreTitle(*dreamTable_, kDreamTitleChapter); }
void TDreamModule::StoreDiaryTitle() { StoreTitle(*diaryTable_, kDiaryTitleChapter); }

// Looks up the text row by (JournalID, ChapterID) and edits it, or appends it when missing: the
// title of dream 7 goes to row (7, -10). FindKey needs TextTable to be on the index with these two
// leading fields. The Edit or Append and the later post fire the TextTable handlers, which is how
// the title reaches the word index. TextTable's current row moves.
void TDreamModule::StoreTitle(engine::TStrataTable& entries, std::int32_t chapterID) {
    if (!HasRecord(entries) || !textTable_->Active()) return;
    const std::int32_t id = entries.FieldByName("JournalID")->AsInteger();
    const std::string title = entries.FieldByName("Title")->AsString();
    const bool rowExists = textTable_->FindKey({Variant(id), Variant(chapterID)});
    if (rowExists)
        textTable_->Edit();
    else
        textTable_->Append();
    engine::PostOrCancel(*textTable_, [&] {
        // The key is written for a new row only; an existing row was found under this very key.
        if (!rowExists) {
            textTable_->FieldByName("ChapterID")->SetAsInteger(chapterID);
            textTable_->FieldByName("JournalID")->SetAsInteger(id);
        }
        textTable_->FieldByName("Description")->SetAsString(title);
    });
}

void TDreamModule::RefreshDreamTable() {
    if (dreamTable_->Active()) dreamTable_->Refresh();
}

void TDreamModule::BindMediators() {
    if (IIndexMediator* index = IndexMediator()) index->OnRefreshDisplayTable = [this] { RefreshDreamTable(); };
    // Remembered so that the destructor can tell whether the current mediator still holds the
    // handler that captures this module. With no mediator set it becomes null.
    boundIndex_ = IndexMediator();
}

void TDreamModule::SetAutoEdit() {
    // A guest only reads: the lists never start editing by themselves.
    dreamSource_->SetAutoEdit(!guest_ && HasRecord(*dreamTable_));
    // DiarySource is only ever switched off here; for a user who is not a guest its setting stays
    // as it was.
    if (guest_) diarySource_->SetAutoEdit(false);
    for (TCustomSerialDBControl* serial : {&dreamSerial_, &analysisSerial_, &diarySerial_}) serial->UpdateEditorState();
}

// ---- dream view events ----

void TDreamModule::UpdateDreamEditors() {
    if (MainWindow() == nullptr) return;
    // While the first entry of an empty list is being inserted the table may still count as empty,
    // so the insert state alone must keep the editors enabled.
    MainWindow()->EnableDreamEditors(dreamTable_->Active() &&
                                     (!dreamTable_->IsEmpty() || dreamTable_->State() == platform::dsInsert));
}

void TDreamModule::UpdateDiaryEditor() {
    if (MainWindow() == nullptr) return;
    MainWindow()->EnableDiaryEditor(diaryTable_->Active() &&
                                    (!diaryTable_->IsEmpty() || diaryTable_->State() == platform::dsInsert));
}

// A new row starts as an entry of the view that made it, visible, unmarked, in the current
// language; the template's field defaults say the same.
void TDreamModule::InitNewEntry(engine::TStrataTable& table, std::int16_t journalType) {
    // The type decides which list the row belongs to: 1 for dreams, 2 for the diary.
    table.FieldByName("JournalType")->SetAsInteger(journalType);
    table.FieldByName("Hidden")->SetAsInteger(0);
    table.FieldByName("SearchResult")->SetAsInteger(0);
    // Zero or a negative language gives 1; 3 stays 3.
    table.FieldByName("LanguageID")->SetAsInteger(currentLanguage_ > 1 ? currentLanguage_ : 1);
    table.FieldByName("Date")->SetAsDateTime(platform::Date());
}

void TDreamModule::DreamTableAfterOpen() {
    // The view set here shows every year, so no year filter is left standing beside it.
    yearFilter_ = 0;
    SetPlainView(*dreamTable_, 1, false);
    // The years are built before the main window is told to update its box.
    BuildYears();
    if (MainWindow() != nullptr) MainWindow()->UpdateYearsBox();
    if (dreamTable_->Active()) dreamTable_->Last();
    UpdateDreamEditors();
    UpdateDreamCount();
}

void TDreamModule::DreamTableAfterInsert() {
    UpdateDreamEditors();
    InitNewEntry(*dreamTable_, 1);
}

// Decides, before the row is stored, whether its year is new to the list. The answer waits in
// newYear_ for DreamTableAfterPost, because the filter can be reset only once the post has gone
// through.
void TDreamModule::DreamTableBeforePost() {
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(dreamTable_->FieldByName("Date")->AsDateTime(), year, month, day);
    const std::string text = platform::IntToStr(year);
    // Years is sorted: a halving search.
    int low = 0, high = years_.Count() - 1;
    bool listed = false;
    // With 2019, 2021 and 2022 listed and 2020 posted, the middle is 2021, so high becomes 0; then
    // 2019 is too small, so low becomes 1 and the loop ends unlisted. An empty list starts with
    // high at -1 and skips the loop. Comparing as text gives number order as long as the years
    // have the same number of digits.
    while (low <= high && !listed) {
        const int middle = (low + high) / 2;
        const int order = years_.Strings(middle).compare(text);
        if (order == 0) listed = true;
        else if (order < 0) low = middle + 1;
        else high = middle - 1;
    }
    // A dream in the filtered year stays in view, so it needs no reset even when that year is not
    // listed.
    newYear_ = year != yearFilter_ && !listed;
}

void TDreamModule::DreamTableAfterPost() {
    if (newYear_) {
        // Cleared before the reset, so a reset that throws does not leave the flag set.
        newYear_ = false;
        ResetYearFilter();
    }
    SetAutoEdit();
    UpdateDreamCount();
}

// Cancelling the first insert leaves an empty list again, so the editors must be switched off.
void TDreamModule::DreamTableAfterCancel() { UpdateDreamEditors(); }

void TDreamModule::DreamTableAfterDelete() {
    // Deleting the only dream of the filtered year would leave an empty list while other years may
    // hold dreams, so the filter is dropped. An empty search view is left alone, since there it
    // means that no hit remains.
    if (dreamTable_->IsEmpty() && !SearchResultShown() && yearFilter_ > 0) ResetYearFilter();
    UpdateDreamCount();
    UpdateDreamEditors();
}

// ---- diary view events ----

void TDreamModule::DiaryTableAfterOpen() {
    // The diary has no year filter, so its view always takes the variant without one.
    SetPlainView(*diaryTable_, 2, false);
    if (diaryTable_->Active()) diaryTable_->Last();
    UpdateDiaryEditor();
    UpdateDiaryCount(false);
}

void TDreamModule::DiaryTableAfterInsert() {
    UpdateDiaryEditor();
    InitNewEntry(*diaryTable_, 2);
}

// Set again at every post, so an edited row cannot leave the diary list through a changed type.
void TDreamModule::DiaryTableBeforePost() { diaryTable_->FieldByName("JournalType")->SetAsInteger(2); }
void TDreamModule::DiaryTableAfterPost() { UpdateDiaryCount(true); }
void TDreamModule::DiaryTableAfterCancel() { UpdateDiaryEditor(); }

void TDreamModule::DiaryTableAfterDelete() {
    UpdateDiaryCount(true);
    UpdateDiaryEditor();
}

// ---- entry texts and the word index ----

// Puts the index mediator's text table on the row of TextTable; true when the mediator is there
// and active.
bool TDreamModule::SynchronizeIndex() {
    IIndexMediator* mediator = IndexMediator();
    if (mediator == nullptr || !mediator->IsActive()) return false;
    // The refresh comes before the move, so that the mediator's table can see a row just posted
    // through TextTable. With TextTable empty there is no row to go to, yet the answer is still
    // true and the mediator is called.
    mediator->RefreshTextTable();
    engine::TStrataTable* own = mediator->TextTable();
    if (own != nullptr && !textTable_->IsEmpty()) own->GotoCurrent(*textTable_);
    return true;
}

void TDreamModule::TextTableBeforeInsert() {
    if (SynchronizeIndex()) IndexMediator()->BeforeInsert();
}

// Called while the row still holds its stored text; TextTableAfterPost calls the mediator again
// when the new text is in place. The two calls belong together.
void TDreamModule::TextTableBeforeEdit() {
    if (SynchronizeIndex()) IndexMediator()->BeforeEdit();
}

void TDreamModule::TextTableAfterPost() {
    if (SynchronizeIndex()) IndexMediator()->AfterPost();
}

void TDreamModule::TextTableBeforeDelete() {
    if (SynchronizeIndex()) IndexMediator()->BeforeDelete();
}

// By now the deleted row is gone and TextTable stands on another one or is empty, so anything the
// mediator needs from the deleted text must be taken in its BeforeDelete.
void TDreamModule::TextTableAfterDelete() {
    if (!SynchronizeIndex()) return;
    IndexMediator()->RefreshTextTable();
    IndexMediator()->AfterDelete();
}

// ---- the side views ----

void TDreamModule::DreamSourceDataChange() {
    // Enabling a running timer would start its interval again: a burst of changes is to give
    // one refresh, an interval after its first change.
    if (timer_ != nullptr && !timer_->Enabled()) timer_->SetEnabled(true);
}

// Answers 0 when the list is closed or empty, and Timer1Timer passes that 0 on to the side views.
std::int32_t TDreamModule::CurrentDreamID() {
    if (!HasRecord(*dreamTable_)) return 0;
    return dreamTable_->FieldByName("JournalID")->AsInteger();
}

void TDreamModule::Timer1Timer() {
    // Switched off first, which makes the timer one-shot: DreamSourceDataChange arms it only when
    // it is off, so a change during the refresh below gets a refresh of its own.
    if (timer_ != nullptr) timer_->SetEnabled(false);
    if (!dreamTable_->Active()) return;
    ShowDreamDescription();
    const std::int32_t id = CurrentDreamID();
    if (Services().ShowAllValues) Services().ShowAllValues(id, false);
    if (Services().ShowDreamLabels) Services().ShowDreamLabels(id, true);
}

// Does nothing unless the description page is shown, so a caller need not check. PositionDetail
// moves TextTable to the description row, and the text is copied out to a stream that the page
// builder takes over.
void TDreamModule::ShowDreamDescription() {
    if (!descriptionPageActive_ || !HasRecord(*dreamTable_)) return;
    auto text = std::make_unique<platform::TMemoryStream>();
    // A dream without a description row shows an empty page, never another dream's text.
    if (dreamSerial_.PositionDetail()) {
        auto* description = dynamic_cast<platform::TBlobField*>(textTable_->FieldByName("Description"));
        if (description != nullptr) description->SaveToStream(*text);
    }
    // Writing leaves the position at the end of the stream; without the rewind a reader would
    // start there and find nothing.
    text->SetPosition(0);
    const platform::TStrings* found = nullptr;
    // Points into the search mediator's own list, without a copy. It stays null outside a search
    // view.
    if (SearchResultShown() && SearchMediator() != nullptr) found = &SearchMediator()->FoundWords();
    if (Services().BuildDreamPage)
        Services().BuildDreamPage(dreamTable_->FieldByName("Title")->AsString(),
                                  dreamTable_->FieldByName("LanguageID")->AsInteger(), std::move(text), found);
}

// ---- grid cells ----

void TDreamModule::DrawLucidityCell(ICellCanvas& canvas, const TCellRect& rect) {
    if (!HasRecord(*dreamTable_)) return;
    platform::TField* rating = dreamTable_->FieldByName("LucidRating");
    // An unrated dream counts as 0.
    const int value = rating->IsNull() ? 0 : rating->AsInteger();
    // Another value leaves the work picture as it was: the picture drawn last.
    if (value >= gpMoon && value <= gpSun) workPicture_ = value;
    canvas.FillRect(rect);
    // workPicture_ is -1 until a picture has been chosen, and then only the background is filled.
    // DrawCheckCell shares this field, so after a check the picture drawn last is the check sign.
    if (workPicture_ >= 0) canvas.DrawPicture(workPicture_, rect.Left + 8, rect.Top + 2);
}

void TDreamModule::DrawCheckCell(ICellCanvas& canvas, const TCellRect& rect, const char* ratingField) {
    // The background is filled before any test, so a cell without a check is still cleared.
    canvas.FillRect(rect);
    if (!HasRecord(*dreamTable_)) return;
    platform::TField* rating = dreamTable_->FieldByName(ratingField);
    if (rating->IsNull() || rating->AsInteger() != 1) return;
    workPicture_ = gpCheckSign;
    // A cell 40 wide puts the 16-pixel check at 12 from the left; a cell 10 wide puts it at 0
    // instead of a negative offset.
    const int x = rect.Width() < 16 ? 0 : (rect.Width() - 16) / 2;
    canvas.DrawPicture(gpCheckSign, rect.Left + x, rect.Top + 2);
}

void TDreamModule::DrawIncubatedCell(ICellCanvas& canvas, const TCellRect& rect) {
    DrawCheckCell(canvas, rect, "IncubationRating");
}

void TDreamModule::DrawPsiCell(ICellCanvas& canvas, const TCellRect& rect) { DrawCheckCell(canvas, rect, "PsiRating"); }

void TDreamModule::DrawTocIcon(ICellCanvas& canvas, const TCellRect& rect) {
    // A cell 20 high puts the icon 4 below the top. workPicture_ is not changed here, so this icon
    // never becomes the picture drawn last.
    const int y = rect.Height() < 12 ? 0 : (rect.Height() - 12) / 2;
    canvas.DrawPicture(gpCheckIcon, rect.Left + 2, rect.Top + y);
}

// ---- personal themes ----

bool TDreamModule::CompleteThemePrefix(const std::string& prefix, std::string& rest) {
    if (!HasRecord(*themeTable_)) return false;
    // Lands on the first theme at or after the prefix and moves ThemeTable's current row. The
    // table must be on an index that leads with LabelID and Name.
    themeTable_->FindNearest({Variant(kPersonalTheme), Variant(prefix)});
    const std::string upperPrefix = platform::AnsiUpperCase(prefix);
    // The themes in name order from the nearest; a guest is offered only one a dream the guest
    // may see carries. A row of a label category follows the themes in key order.
    for (; !themeTable_->Eof() && themeTable_->FieldByName("LabelID")->AsInteger() == kPersonalTheme;
         themeTable_->Next()) {
        const std::string name = themeTable_->FieldByName("Name")->AsString();
        // Matching names stand together in key order, so the first name that does not match ends
        // the search.
        if (platform::AnsiUpperCase(name).compare(0, upperPrefix.size(), upperPrefix) != 0) return false;
        if (guest_ && !GuestSeesTheme(themeTable_->FieldByName("OwnID")->AsInteger())) continue;
        // Taken from the stored name, so its own letter case is kept: prefix "fly" and theme
        // "Flying" give "ing". When the answer is false, rest is left unchanged.
        rest = name.substr(prefix.size());
        return true;
    }
    return false;
}

std::int32_t TDreamModule::FindThemeID(const std::string& name) {
    if (!themeTable_->Active()) return 0;
    if (!themeTable_->Locate("LabelID;Name", Variant::Array({Variant(kPersonalTheme), Variant(name)}),
                             platform::loCaseInsensitive))
        return 0;
    const std::int32_t id = themeTable_->FieldByName("OwnID")->AsInteger();
    // A guest gets the same 0 for a theme seen only in hidden dreams as for one that does not
    // exist, so the answer does not reveal it.
    return guest_ && !GuestSeesTheme(id) ? 0 : id;
}

bool TDreamModule::GuestSeesTheme(std::int32_t themeID) {
    // Tables of its own: the journal module's views keep their rows and ranges.
    auto carriers = engine::OpenSharedTable(
        {.Folder = themeTable_->DatabaseName(), .File = "Dream2Label.DAT", .Index = "ndxTypeIDLabelIDDreamID"});
    // The range fixes the first two fields of the index and leaves DreamID open, so it covers all
    // dreams that carry this theme.
    carriers->SetRange({Variant(kPersonalTheme), Variant(themeID)}, {Variant(kPersonalTheme), Variant(themeID)});
    if (carriers->IsEmpty()) return false;
    auto entries =
        engine::OpenSharedTable({.Folder = dreamTable_->DatabaseName(), .File = "Journal.DAT", .Index = "ndxJournalID"});
    platform::TField* dream = carriers->FieldByName("DreamID");
    // Stops at the first visible dream. A link whose entry is not in the journal fails at FindKey,
    // before any field is read, and diary entries do not count.
    for (carriers->First(); !carriers->Eof(); carriers->Next())
        if (entries->FindKey({Variant(dream->AsInteger())}) && entries->FieldByName("Hidden")->AsInteger() == 0 &&
            entries->FieldByName("JournalType")->AsInteger() == 1)
            return true;
    return false;
}

void TDreamModule::FillLanguageList(platform::TStrings& names, platform::TStrings& ids) {
    platform::TStringList languages;
    int defaultLanguage = 1;
    // The default language read here is local and dropped; currentLanguage_ changes through
    // ReadLanguage instead.
    TDefLang::ReadLanguages(iniFile_, languages, defaultLanguage);
    for (int i = 0; i < languages.Count(); ++i) {
        // Both lists grow together, so a name and its ID share an index only if the lists were
        // equally long at the start.
        names.Add(languages.Strings(i));
        ids.Add(platform::IntToStr(LanguageID(languages.Objects(i))));
    }
}

}  // namespace journal
