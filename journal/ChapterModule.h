#pragma once
// TChapterModule: the user's text fields (Chapter.DAT in the Journal folder) for one start-up
// step or one configuration command. It fills the journal module's serial-record controls,
// rebuilds the main window's add-field menus (Services().Menus) and writes what the chapter
// configuration dialog changed.
//
// Guarantees:
// - A control gets only the rows of its own section and list, in primary-index order.
// - A menu rebuild starts from empty sub-item lists, so it can run any number of times.
// - After UpdateMember and DeleteMember, also after an engine error, the primary index is the
//   current one again; IsMemberUnused closes its entry-text table again, also on error.
// - Engine errors (a missing or locked table) reach the caller unchanged.

#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class TStrataTable;
}

namespace journal {

class TCustomSerialDBControl;

class TChapterModule {
public:
    TChapterModule();
    ~TChapterModule();
    TChapterModule(const TChapterModule&) = delete;
    TChapterModule& operator=(const TChapterModule&) = delete;

    // Opens Chapter.DAT in journalFolder.
    void OpenTables(const std::string& journalFolder);
    // Replaces serial's items by the text fields of (sectionID, chapterID): caption Member,
    // AlwaysShow = (AlwaysShow = 1), ID = MemberID, Order = Index, Empty true (no text known yet).
    void FillSerialControl(TCustomSerialDBControl& serial, std::int32_t sectionID, std::int32_t chapterID);
    // Section 2: "AnalysisField1" and "AddAnalysisField1" with separator "DreamTocPopupN1";
    // section 1: "DiaryField1" and "AddDiaryField1" with "DiaryTocPopUpN1"; others: nothing.
    // Each gets one sub-item "<caption>..." (Tag = ID) per item of serial not always shown.
    void BuildAddChapterMenus(const TCustomSerialDBControl& serial, std::int32_t sectionID);
    void AddMember(const std::string& member, bool alwaysShow, std::int32_t sectionID, std::int32_t chapterID,
                   std::int32_t index);
    // Nothing when no row has memberID.
    void UpdateMember(std::int32_t memberID, const std::string& member, bool alwaysShow, std::int32_t index);
    void DeleteMember(std::int32_t memberID);
    // True when no row of TextField.DAT (beside Chapter.DAT) has ChapterID = memberID.
    bool IsMemberUnused(std::int32_t memberID);

    engine::TStrataTable& ChapterTable() noexcept { return *chapterTable_; }

private:
    // Selects ndxMemberID and finds the row; the caller restores the primary index.
    bool FindMember(std::int32_t memberID);

    std::unique_ptr<engine::TStrataTable> chapterTable_;
    std::unique_ptr<engine::TStrataTable> textTable_;  // open only inside IsMemberUnused
};

}  // namespace journal
