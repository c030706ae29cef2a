#pragma once
// The program's current printer: one QPrinter for the whole run, so that what the user chose
// under Printer Setup (a printer, or printing to a PDF file) is in force for every later print,
// from any window. Until then it is Qt's default printer, or none when the machine has none.
// The environment variable DRAVONA_TEST_PRINT_FILE, when set, makes it a PDF printer writing
// that file (a test hook for tests of the real program).

class QPrinter;
class QWidget;

namespace platform::ui {

QPrinter& CurrentPrinter();

// Shows the printer set-up dialog on the current printer; true when the user confirmed it.
bool ShowPrinterSetup(QWidget* parent = nullptr);

}  // namespace platform::ui
