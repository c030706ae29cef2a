#pragma once
// The program's current printer: one QPrinter for the whole run, so that what the user chose
// under Printer Setup (a printer, or printing to a PDF file) is in force for every later print,
// from any window. Until then it is Qt's default printer, or none when the machine has none.
// The environment variable DRAVONA_TEST_PRINT_FILE, when set, makes it a PDF printer writing
// that file (a test hook for tests of the real program).
//
// Printing to a file that Printer Setup chose asks for the file at every print
// (PrintFileToAsk): the name the set-up dialog shows is only a proposal, and a print never
// replaces an earlier one unasked. A file the test hook or a test sets on the printer itself is
// printed to as it stands.

class QPrintDialog;
class QPrinter;
class QString;
class QWidget;

namespace platform::ui {

QPrinter& CurrentPrinter();

// True when printer prints somewhere: an installed printer, or a PDF file whose name is set.
bool PrinterChosen(const QPrinter& printer);

// Makes dialog the printer set-up dialog: titled "Printer Setup", offering printing to a file,
// and confirmed with "OK", as it only chooses where later prints go.
void PrepareSetupDialog(QPrintDialog& dialog);

// Shows the printer set-up dialog on the current printer; true when the user confirmed it.
bool ShowPrinterSetup(QWidget* parent = nullptr);

// True when the current printer writes the PDF file that Printer Setup or the last answer to
// the print's question left on it: the print asks for the file first, proposing that one.
bool PrintFileToAsk();

// The current printer writes PDF to file, and PrintFileToAsk() holds: what Printer Setup leaves
// when the user chose printing to a file, and what a print's question leaves with its answer.
void UsePrintToFile(const QString& file);

}  // namespace platform::ui
