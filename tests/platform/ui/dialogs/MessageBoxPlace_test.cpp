// Where a message box stands, and the printer set-up dialog's buttons: a box stands over the
// nearest shown window of the widget it is given, never over a window that is not on the screen
// (which would leave it at the screen's corner); the set-up dialog is confirmed with "OK".
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "platform/ui/CurrentPrinter.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace {

class MessageBoxPlace : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::ui::SetMessagePresenter([this](const platform::ui::TMessageRequest& r) {
            over_.push_back(r.Parent);
            return static_cast<int>(platform::ui::mrOk);
        });
    }
    void TearDown() override { platform::ui::SetMessagePresenter(previous_); }
    QWidget* Over(QWidget* parent) {
        over_.clear();
        platform::ui::ShowMessage("text", parent);
        return over_.empty() ? nullptr : over_.back();
    }

    std::vector<QWidget*> over_;
    platform::ui::MessagePresenter previous_;
};

TEST_F(MessageBoxPlace, ABoxStandsOverTheNearestShownWindow) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    auto* child = new QWidget(&window);
    child->show();
    // A form made on the window and never shown, as the print command's preview.
    auto* unshown = new QDialog(&window);
    auto* insideUnshown = new QWidget(unshown);
    QWidget alone;  // shown nowhere, with no window above it

    struct TCase {
        const char* name;
        QWidget* given;
        QWidget* over;
    } cases[] = {
        {"the shown window", &window, &window},   {"a widget inside it", child, &window},
        {"an unshown dialog", unshown, &window},  {"a widget of the unshown dialog", insideUnshown, &window},
        {"an unshown window alone", &alone, &alone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Over(c.given), c.over);
    }
}

TEST(PrinterSetup, TheDialogOnlySetsUpAndIsConfirmedWithOK) {
    QPrinter printer;
    QPrintDialog dialog(&printer);
    platform::ui::PrepareSetupDialog(dialog);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Printer Setup");
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintToFile));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text().toStdString(), "OK");
}

TEST(PrinterSetup, APrinterIsChosenWhenInstalledOrWhenAFileIsNamed) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    EXPECT_FALSE(platform::ui::PrinterChosen(printer));
    printer.setOutputFileName("/tmp/out.pdf");
    EXPECT_TRUE(platform::ui::PrinterChosen(printer));
}

}  // namespace
