// The main window's form: the panel heads' arrangement.
#include "mainapp/window/MainForm.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

TEST(PanelHead, TheButtonSitsOnTheRightAndTheCaptionInTheMiddleOfTheRest) {
    // Integer halves at odd widths.
    struct TCase {
        int panel, button, label, buttonLeft, labelLeft;
    };
    // The button's left edge is the panel's width less its own, and the label is centred in what
    // remains, half pixels dropped: 201 - 20 = 181, then (181 - 50) / 2 = 65. A label wider than
    // the rest is not held at 0: (40 - 50) / 2 = -5.
    const TCase cases[] = {{201, 20, 50, 181, 65}, {200, 21, 50, 179, 64}, {60, 20, 50, 40, -5}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.panel);
        QWidget panel;
        panel.resize(c.panel, 20);
        QWidget button(&panel);
        button.resize(c.button, 18);
        QWidget label(&panel);
        label.resize(c.label, 14);
        mainapp::TMainForm::PanelHeadResize(panel, button, label);
        EXPECT_EQ(button.x(), c.buttonLeft);
        EXPECT_EQ(label.x(), c.labelLeft);
    }
}

}  // namespace
