#pragma once
// A family of three small enumerations, kept together because every command group's window
// interface names them.
//
// The parts of the main window that the command groups name in the window interfaces they
// declare.

namespace mainapp {

// The three journal editors: the dream's description (DBMemo1a) and analysis (DBMemo2a), and
// the diary (DBMemo3).
enum class TEditorKind { Description, Analysis, Diary };

// The two HTML viewers: the dream page (DreamViewer) and the dictionary (MorveViewer).
enum class TViewerKind { Dream, Dictionary };

// The pages of the main notebook: the dream browser (the Dream and Analysis tabs), the dream and
// dictionary pages (the Symbol tab) and the diary (the Journal tab).
enum class TNotebookPage { DreamBrowser = 0, Symbols = 1, Diary = 2 };

}  // namespace mainapp
