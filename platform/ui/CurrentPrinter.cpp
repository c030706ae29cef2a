#include "platform/ui/CurrentPrinter.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>

#include <cstdlib>

namespace platform::ui {

namespace {
// The file name that Printer Setup or the last print question left on the printer; "" while the
// printer is no file printer of theirs.
QString g_fileToAsk;
}  // namespace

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

bool PrinterChosen(const QPrinter& printer) {
    // Without a printer Qt falls back to a PDF file, which needs a name.
    return printer.outputFormat() == QPrinter::NativeFormat ? printer.isValid() && !printer.printerName().isEmpty()
                                                           : !printer.outputFileName().isEmpty();
}

void PrepareSetupDialog(QPrintDialog& dialog) {
    dialog.setWindowTitle("Printer Setup");
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok)) accept->setText("OK");
}

bool ShowPrinterSetup(QWidget* parent) {
    QPrintDialog dialog(&CurrentPrinter(), parent);
    PrepareSetupDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QPrinter& printer = CurrentPrinter();
    g_fileToAsk = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    return true;
}

bool PrintFileToAsk() {
    const QPrinter& printer = CurrentPrinter();
    return printer.outputFormat() == QPrinter::PdfFormat && !g_fileToAsk.isEmpty() &&
           printer.outputFileName() == g_fileToAsk;
}

void UsePrintToFile(const QString& file) {
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(file);
    g_fileToAsk = file;
}

}  // namespace platform::ui
