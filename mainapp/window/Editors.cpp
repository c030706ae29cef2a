// The main window's editors: the description, analysis and diary editors on the journal's
// serial controls, and the tables of contents beside the analysis and diary editors.
#include "controls/IntelliList.h"
#include "journal/ChapterModule.h"
#include "journal/DreamModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/EditMediator.h"
#include "mainapp/editor/NavMediator.h"
#include "mainapp/menus/EditEnabling.h"
#include "mainapp/window/DravonaApp.h"

namespace mainapp {

namespace {

// The designed chapter of a table of contents: its title line, its members listed.
controls::TChapter& TocChapter(controls::TIntelliList& toc, const char* title) {
    if (toc.Chapters().Count() == 0) {
        controls::TChapter* chapter = toc.Chapters().Add();
        chapter->Title = title;
        chapter->Collapsed = true;
    }
    return *toc.Chapters().GetItem(0);
}

// An editor with a table of contents on serial: the user's choice of a line makes its chapter
// the editor's.
void ConnectTocEditor(editor::TDravRichText& editor, journal::TCustomSerialDBControl& serial,
                      controls::TIntelliList& toc, const char* title) {
    editor.EditMediator().SetSerialDB(&serial);
    editor::TDravNavMediator& nav = editor.NavMediator();
    nav.SetSerialDB(&serial);
    nav.SetNavigator(&toc);
    nav.SetChapter(&TocChapter(toc, title));
    serial.ReloadNavigator();
    toc.OnSelChanged = [&nav](QObject*, controls::TChapter*, int index) {
        if (index >= 0) nav.LineChosen(index + 1);
    };
}

}  // namespace

void TDravonaApp::ConnectEditors() {
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3}) editor->ClearText();
    {
        journal::TChapterModule chapters;
        chapters.OpenTables(modules_.LocalFolder->Journal());
        chapters.FillSerialControl(modules_.DreamModule->DreamSerial(), 2, 1);
        chapters.FillSerialControl(modules_.DreamModule->AnalysisSerial(), 2, 2);
        chapters.BuildAddChapterMenus(modules_.DreamModule->AnalysisSerial(), 2);
        chapters.FillSerialControl(modules_.DreamModule->DiarySerial(), 1, 1);
        chapters.BuildAddChapterMenus(modules_.DreamModule->DiarySerial(), 1);
    }
    // The description editor: no table of contents; its chapter is the description.
    journal::TCustomSerialDBControl& description = modules_.DreamModule->DreamSerial();
    form_.DBMemo1a->NavMediator().SetSerialDB(&description);
    if (description.Count() > 0) form_.DBMemo1a->NavMediator().SetDetailID(description.Items(0).Data.ID);
    form_.DBMemo1a->EditMediator().SetSerialDB(&description);
    ConnectTocEditor(*form_.DBMemo2a, modules_.DreamModule->AnalysisSerial(), *form_.DreamToc, "Analysis chapters");
    ConnectTocEditor(*form_.DBMemo3, modules_.DreamModule->DiarySerial(), *form_.DiaryToc, "Diary chapters");
    // DBMemoEditStateEvent: the focused editor's two flags switch the clipboard commands.
    for (editor::TDravRichText* editor : {form_.DBMemo1a, form_.DBMemo2a, form_.DBMemo3})
        editor->OnEditState = [](bool cutCopy, bool paste) { EnableClipboard(cutCopy, paste); };
}

}  // namespace mainapp
