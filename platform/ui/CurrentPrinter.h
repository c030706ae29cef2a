#pragma once
// The program's current printer: one QPrinter for the whole run, so that what the user chose
// under Printer Setup (a printer, or printing to a PDF file) is in force for every later print,
// from any window. Until then it is Qt's default printer, or none when the machine has none.

class QPrinter;
class QWidget;

namespace platform::ui {

QPrinter& CurrentPrinter();

// Shows the printer set-up dialog on the current printer; true when the user confirmed it.
bool ShowPrinterSetup(QWidget* parent = nullptr);

}  // namespace platform::ui
