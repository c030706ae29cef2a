#include "platform/ui/CurrentPrinter.h"

#include <QPrintDialog>
#include <QPrinter>

#include <cstdlib>

namespace platform::ui {

QPrinter& CurrentPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    static const bool prepared = [] {
        // A test hook: tests of the real program print to a PDF file instead of a printer, as
        // the printer set-up dialog cannot be driven reliably from outside the program.
        if (const char* file = std::getenv("DRAVONA_TEST_PRINT_FILE"); file != nullptr && *file != '\0') {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromLocal8Bit(file));
        }
        return true;
    }();
    (void)prepared;
    return printer;
}

bool ShowPrinterSetup(QWidget* parent) {
    QPrintDialog dialog(&CurrentPrinter(), parent);
    dialog.setWindowTitle("Printer Setup");
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace platform::ui
