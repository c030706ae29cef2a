/*
 * Keeps one set of splitter positions and list widths for the normal window and one for the
 * maximised window, and carries them between the ini file, a few remembered numbers and the
 * window. Restoring reads a section, applies its values through the geometry interface and
 * remembers all but the two diary positions. Saving writes the remembered numbers back and takes
 * the diary positions straight from the window. The state in force picks the section for both, so
 * on a change of state the save has to come before the new state is taken.
 */
#include "mainapp/window/LayOutManager.h"

#include "journal/PondLog.h"
#include "platform/core/settings/IniFile.h"

namespace mainapp {

namespace {

using P = TLayoutPart;

// A side list narrower than this is given kDefaultListWidth.
constexpr int kDefaultListWidth = 150;
constexpr int kDefaultScalesListWidth = 150;
// Stands in for a missing key only; a stored width of zero or less gets kDefaultListWidth instead.
constexpr int kDefaultSideListWidth = 124;
// An exercise splitter above the top this close is not a real position.
constexpr int kLowestExerciseSplitt = 3;

}  // namespace

// Reads nothing yet: the remembered numbers stay zero until RestoreSplitters or a setter fills
// them, and a SaveSplitters before that would write the zeros. The geometry and the log are kept
// by reference and must outlive the keeper.
TLayOutManager::TLayOutManager(ILayoutGeometry& geometry, journal::TPondLog& log, std::string iniFile)
    : geometry_(geometry), log_(log), iniFile_(std::move(iniFile)) {}

void TLayOutManager::SetWindowState(TLayoutWindowState state) noexcept {
    // A remembered minimised state would never switch sections when the window is maximised, and
    // its close would write maximised positions under "Normal Layout".
    windowState_ = state == TLayoutWindowState::Minimized ? TLayoutWindowState::Normal : state;
}

void TLayOutManager::Report(const std::string& line) { log_.Send(line); }

// Only remembers the position. The splitter itself is not moved, and the ini file gets the value
// at the next SaveSplitters.
void TLayOutManager::SetLastHorzDescSplitt(int value) {
    lastHorzDescSplitt_ = value;
    Report("LastHorzDescSplitt changed to: " + std::to_string(value));
}

void TLayOutManager::SetLastExerciseSplitt(int value) {
    lastExerciseSplitt_ = value;
    Report("LastExerciseSplitt changed to: " + std::to_string(value));
}

void TLayOutManager::SetLastDictSplitt(int value) {
    lastDictSplitt_ = value;
    Report("LastDictSplitt changed to: " + std::to_string(value));
}

std::string TLayOutManager::SectionName() const {
    return windowState_ == TLayoutWindowState::Maximized ? "Maximized Layout" : "Normal Layout";
}

void TLayOutManager::RestoreSplitters() {
    const std::string section = SectionName();
    int h1 = 0;
    int h2 = 0;
    // h1 is the height of the main notebook and h2 that of the dream notebook. When maximised,
    // both are worked out from the client area, so they do not depend on the notebooks having
    // their new size already: client 700, toolbar 30 and status 20 give h1 = 650; a title panel of
    // 150 and a splitter of 5 then give h2 = 495.
    if (windowState_ == TLayoutWindowState::Maximized) {
        h1 = geometry_.ClientHeight() - geometry_.Height(P::Toolbar) - geometry_.Height(P::StatusPanel);
        h2 = h1 - geometry_.Height(P::DreamTitlePanel) - geometry_.Height(P::HorzDescriptionSplitter);
    } else {
        h1 = geometry_.Height(P::MainNotebook);
        h2 = geometry_.Height(P::DreamNotebook);
    }
    Report("Screenheight: " + std::to_string(geometry_.ScreenHeight()));
    Report("");
    Report("Reading " + section);
    Report("MainNotebook.height = " + std::to_string(geometry_.Height(P::MainNotebook)));
    Report("Expected height = " + std::to_string(h1));

    platform::TIniFile ini(iniFile_);
    lastHorzDescSplitt_ = ini.ReadInteger(section, "HorzDescriptionSplitter", geometry_.Top(P::HorzDescriptionSplitter));
    Report("HorzDescriptionSplitter: " + std::to_string(lastHorzDescSplitt_));
    // The height is read before and after the change because the window may clamp the value. If
    // the title panel really grows from 150 to 200, an h2 of 495 becomes 445.
    const int titleBefore = geometry_.Height(P::DreamTitlePanel);
    geometry_.SetHeight(P::DreamTitlePanel, lastHorzDescSplitt_);
    // The dream notebook gave or took what the title panel took or gave: the exercise splitter
    // is placed in the notebook as it now is, so it comes back where it was left.
    h2 -= geometry_.Height(P::DreamTitlePanel) - titleBefore;

    ScalesListWidth = ini.ReadInteger(section, "ScalesListWidth", kDefaultScalesListWidth);
    Report("ScalesListWidth: " + std::to_string(ScalesListWidth));
    geometry_.SetWidth(P::DescriptionListsPanel, ScalesListWidth);

    const int analysis = ini.ReadInteger(section, "AnalysisSplitter", kDefaultSideListWidth);
    // A stored 0 becomes 150, while a missing key gives 124.
    geometry_.SetWidth(P::NotesListPanel, analysis > 0 ? analysis : kDefaultListWidth);
    // Read back from the splitter after the width was set, so the next save writes the width the
    // window really gave.
    AnalysisListWidth = geometry_.Left(P::AnalysisSplitter);

    lastExerciseSplitt_ = ini.ReadInteger(section, "ExercisesSplitter", geometry_.Top(P::TocSplitter));
    Report("ExerciseSplitt: " + std::to_string(lastExerciseSplitt_));
    // A stored 2 is replaced by the splitter's present top; a stored 3 is kept.
    if (lastExerciseSplitt_ < kLowestExerciseSplitt) lastExerciseSplitt_ = geometry_.Top(P::TocSplitter);
    // The panel lies below its splitter, so it gets what is left: h2 = 445, a position of 300 and
    // a splitter of 5 leave 140.
    geometry_.SetHeight(P::ExcercisePanel, h2 - lastExerciseSplitt_ - geometry_.Height(P::TocSplitter));

    lastDictSplitt_ = ini.ReadInteger(section, "DictionarySplitter", geometry_.Top(P::DictSplitter));
    Report("DictSplitt: " + std::to_string(lastDictSplitt_));
    geometry_.SetHeight(P::MorveViewer, h1 - lastDictSplitt_ - geometry_.Height(P::DictSplitter));

    geometry_.SetHeight(P::DiaryGrid, ini.ReadInteger(section, "HorzDiarySplitter", geometry_.Top(P::DaySplitter)));

    const int diary = ini.ReadInteger(section, "VertDiarySplitter", kDefaultSideListWidth);
    geometry_.SetWidth(P::DiaryPanel, diary > 0 ? diary : kDefaultListWidth);
}

void TLayOutManager::SaveSplitters() {
    const std::string section = SectionName();
    Report("");
    Report("Writing " + section);
    platform::TIniFile ini(iniFile_);
    ini.WriteInteger(section, "HorzDescriptionSplitter", lastHorzDescSplitt_);
    Report("HorzDescriptionSplitter: " + std::to_string(lastHorzDescSplitt_));
    ini.WriteInteger(section, "ScalesListWidth", ScalesListWidth);
    Report("ScalesListWidth: " + std::to_string(ScalesListWidth));
    ini.WriteInteger(section, "AnalysisSplitter", AnalysisListWidth);
    ini.WriteInteger(section, "ExercisesSplitter", lastExerciseSplitt_);
    Report("ExerciseSplitt: " + std::to_string(lastExerciseSplitt_));
    ini.WriteInteger(section, "DictionarySplitter", lastDictSplitt_);
    Report("DictSplitt: " + std::to_string(lastDictSplitt_));
    // The diary positions have no remembered field; the window is asked for them at the moment of
    // saving.
    ini.WriteInteger(section, "HorzDiarySplitter", geometry_.Top(P::DaySplitter));
    ini.WriteInteger(section, "VertDiarySplitter", geometry_.Left(P::DiaryTocSplitter));
}

// windowState_ is never minimised (see SetWindowState), so the two pairs tested here are the only
// real changes. While the window is minimised the answer is false and the old section stays in
// force.
bool TLayOutManager::StateChanged() const {
    const TLayoutWindowState now = geometry_.WindowState();
    return (now == TLayoutWindowState::Normal && windowState_ == TLayoutWindowState::Maximized) ||
           (now == TLayoutWindowState::Maximized && windowState_ == TLayoutWindowState::Normal);
}

void TLayOutManager::SwitchNormalMaximized() {
    Report("SwitchNormalMaximized");
    SaveSplitters();
    SetWindowState(geometry_.WindowState());
    RestoreSplitters();
}

}  // namespace mainapp
