#pragma once
// The global references of the windows and data modules that the main window's label, category
// and chapter commands make on demand (LabelCommands.cpp). Each names its object while a
// command uses it and is null otherwise (see TOnDemand); the chapter configuration's also
// tells that one is open, so a second is not started.

namespace journal {
class TCategoryModule;
class TChapterConfigDlg;
class TChapterModule;
class TLabelConfigDlg;
}  // namespace journal

namespace mainapp {

class TLabelForm;

extern TLabelForm* LabelForm;
extern journal::TCategoryModule* CategoryModule;
extern journal::TLabelConfigDlg* LabelConfigDlg;
extern journal::TChapterModule* ChapterModule;
extern journal::TChapterConfigDlg* ChapterConfigDlg;

}  // namespace mainapp
