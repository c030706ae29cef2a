#pragma once
// TLabelCommands: the main window's labels, anchors, categories and chapters. A personal theme,
// a used or missed lucidity anchor or a value of one of the user's label categories is chosen in
// the label form and attached to the current dream, and the analysis list shows it; the value
// lists and the categories are edited; a text field is added to the analysis or diary editor's
// table of contents (the chapter items the journal puts in the menus); the text fields of the
// analysis and the diary are configured. The window comes through ILabelWindow.
//
// What holds:
// - Nothing is attached for a guest (hidden entries left out), without dreams, or when no value
//   was chosen; without the journal data module no form opens at all.
// - A value is deleted from a list only when no dream carries it: as itself, or, for an anchor,
//   as a used or as a missed anchor. Without the search side nothing counts as free.
// - The windows and modules the commands make on demand are named by the global references
//   below while a command uses them and are null otherwise (see TOnDemand); the chapter
//   configuration's also tells that one is open, so a second is not started.

#include <cstdint>
#include <string>

#include "journal/JournalServices.h"
#include "mainapp/commands/WindowParts.h"

class QWidget;

namespace controls {
class TDreamList;
}
namespace journal {
class TCategoryModule;
class TChapterConfigDlg;
class TChapterModule;
class TCustomSerialDBControl;
class TLabelConfigDlg;
class TLabelModule;
class TLocalFolder;
}  // namespace journal
namespace platform {
class TStringList;
}
namespace search {
class TDravSearchMed;
}

namespace mainapp {

namespace editor {
class TDravRichText;
}
class TCommandTable;
class TLabelForm;

extern TLabelForm* LabelForm;
extern journal::TCategoryModule* CategoryModule;
extern journal::TLabelConfigDlg* LabelConfigDlg;
extern journal::TChapterModule* ChapterModule;
extern journal::TChapterConfigDlg* ChapterConfigDlg;

// What the label and chapter commands need of the main window.
class ILabelWindow {
public:
    virtual ~ILabelWindow() = default;
    // True while the journal data module is open.
    virtual bool JournalOpen() = 0;
    // True while the journal leaves hidden entries out (a guest); false while it is not open.
    virtual bool HiddenExcluded() = 0;
    // True while the journal is open and holds a dream the dream list shows.
    virtual bool HasDreams() = 0;
    // The JournalID of the current dream. REQUIRES: HasDreams().
    virtual std::int32_t CurrentDreamID() = 0;
    // The journal's own view of the themes reads the label lists again. REQUIRES: JournalOpen().
    virtual void RefreshThemes() = 0;
    // The journal's chapters of the analysis or the diary editor's text. REQUIRES: JournalOpen().
    virtual journal::TCustomSerialDBControl& ChapterSerial(TEditorKind kind) = 0;
    // The label module of the state restore; nullptr before it.
    virtual journal::TLabelModule* LabelModule() = 0;
    // The search side, which knows the dreams that carry a label; nullptr before the restore.
    virtual search::TDravSearchMed* SearchMediator() = 0;
    virtual journal::TLocalFolder& LocalFolder() = 0;
    // The label categories with their IDs, as the category menus show them.
    virtual platform::TStringList& LabelHolder() = 0;
    // The analysis list, which shows the dream's labels.
    virtual controls::TDreamList& DreamList() = 0;
    virtual editor::TDravRichText& Editor(TEditorKind kind) = 0;
    virtual QWidget* DialogParent() = 0;
};

class TLabelCommands {
public:
    explicit TLabelCommands(ILabelWindow& window) : window_(window) {}

    // Adds the commands of the label, anchor, value, category and chapter items.
    void AddTo(TCommandTable& table);
    // A chapter or label-category item the journal made: the field added to its editor, a value
    // of the category attached, or the category's values edited.
    void RunJournalItem(journal::TMenuClick click, std::int32_t tag, const std::string& caption);

    // The label form over the values of one category (category..parentID), captioned caption;
    // with select it is a choice, and the result is the chosen value's OwnID after OK (0 after
    // Cancel or in an empty category). Without the journal: 0, no form.
    int ShowLabelValues(const std::string& caption, std::int32_t category, bool select, std::int32_t parentID);
    // A value of the category chosen in the label form, attached to the current dream and shown
    // in the analysis list.
    void AttachLabelToDream(const std::string& caption, std::int32_t category);
    // An anchor chosen from the one anchor list, attached as used or as missed anchor.
    void AddAnchor(bool used);
    // True when no dream carries the value (typeID: its category); the label form deletes only
    // such values.
    bool IsLabelFree(std::int32_t typeID, std::int32_t labelID);
    // The category dialog; after OK the category list and the three category menus again.
    void LabelCategories1Click();
    // The label-category list and the three category menus, from Category.DAT.
    void LoadCategoryMenus();
    // The chapter configuration of the analysis or the diary; after OK the list and the
    // add-field menus from the table again. Nothing while a chapter configuration is open.
    void AnalysisChapters1Click();
    void DiaryChapters1Click();

private:
    // The current dream's id for attaching a label; 0 when none may be attached.
    std::int32_t LabelTargetDream();
    // The chapter configuration of serial's section and chapter, unless one is open; after OK
    // the list and the add-field menus from the table again. The table of contents is read again.
    void EditChapters(journal::TCustomSerialDBControl& serial, std::int32_t sectionID, std::int32_t chapterID);

    ILabelWindow& window_;
};

}  // namespace mainapp
