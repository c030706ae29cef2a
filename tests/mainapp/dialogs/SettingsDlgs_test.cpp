// The fonts and colours dialogs over a user's Dravona.ini, offscreen, under the tests' fonts
// (tests/support/fonts.conf: the DejaVu families, "Arial" shown as "DejaVu Sans").
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSpinBox>

#include <memory>
#include <string>
#include <vector>

#include "mainapp/dialogs/ColoringDlg.h"
#include "mainapp/dialogs/FontDlg.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"
#include "tests/support/TempFolder.h"

namespace {

using mainapp::TColoringDlg;
using mainapp::TFontDlg;
using platform::ui::FromQString;

class SettingsDlgTest : public ::testing::Test {
protected:
    std::string Ini() const { return folder_.path + "Dravona.ini"; }
    // Opens the file anew for each question, so the answer is what was stored and not what a
    // dialog holds. The default marks a missing key.
    std::string Read(const char* section, const char* key) {
        return platform::TIniFile(Ini()).ReadString(section, key, "<none>");
    }
    testsupport::TTempFolder folder_{"settings"};
};

TEST(FontListTest, SortedUniqueAndFoundInAnyLetterCase) {
    mainapp::TFontList list;
    list.Fill();
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Names(i));
    // The three faces and the generic families the font system names.
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Monospace",
                                               "Sans Serif", "Serif"}));
    EXPECT_EQ(list.IndexOfName("dejavu serif"), 2);
    EXPECT_EQ(list.IndexOfName("Arial"), -1);
    // IndexOfName looks for the family itself, so this name gave -1 above. IndexOfShown looks for
    // the face the font system puts in its place, DejaVu Sans at index 0.
    EXPECT_EQ(list.IndexOfShown("Arial"), 0);             // substituted by the font system
    EXPECT_EQ(list.IndexOfShown("Courier New"), 1);
    EXPECT_EQ(list.IndexOfShown(""), -1);
}

TEST_F(SettingsDlgTest, FontsShowTheStoredOrSubstitutedFaceAndOKStoresIt) {
    // Covers three cases: a listed face in other letters, a face that is not installed and is
    // shown as DejaVu Serif, and fields with no key at all, which fall back to "Arial" and size
    // 10.
    folder_.Write("Dravona.ini", "[Fonts]\r\nListFont=dejavu sans mono\r\nListSize=14\r\nViewerFont=Times New Roman\r\n");
    TFontDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Used Fonts"));
    dialog.SetIniFile(Ini());
    dialog.show();  // reads the file
    EXPECT_EQ(dialog.Combo(TFontDlg::Editor)->currentText(), QStringLiteral("DejaVu Sans"));  // "Arial"
    EXPECT_EQ(dialog.Combo(TFontDlg::List)->currentText(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(dialog.Combo(TFontDlg::Viewer)->currentText(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(dialog.Spin(TFontDlg::Editor)->value(), 10);
    EXPECT_EQ(dialog.Spin(TFontDlg::List)->value(), 14);
    EXPECT_EQ(dialog.Preview(TFontDlg::List)->font().pointSize(), 14);
    EXPECT_EQ(dialog.Preview(TFontDlg::List)->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(dialog.Spin(TFontDlg::Editor)->minimum(), 6);
    EXPECT_EQ(dialog.Spin(TFontDlg::Editor)->maximum(), 48);
    dialog.Spin(TFontDlg::DreamGrid)->setValue(12);
    EXPECT_EQ(dialog.Preview(TFontDlg::DreamGrid)->font().pointSize(), 12);
    dialog.hide();
    EXPECT_EQ(Read("Fonts", "EditorFont"), "<none>");  // nothing before WriteFonts (Cancel)
    dialog.WriteFonts();
    // What is stored is the face shown, not the text that was read: "Times New Roman" comes back
    // as "DejaVu Serif". Fields the file lacked are written too, with their defaults.
    EXPECT_EQ(Read("Fonts", "EditorFont"), "DejaVu Sans");
    EXPECT_EQ(Read("Fonts", "DreamGridFont"), "DejaVu Sans");
    EXPECT_EQ(Read("Fonts", "DreamGridSize"), "12");
    EXPECT_EQ(Read("Fonts", "ListFont"), "DejaVu Sans Mono");
    EXPECT_EQ(Read("Fonts", "ViewerFont"), "DejaVu Serif");
    EXPECT_EQ(Read("Fonts", "ViewerSize"), "10");
}

TEST_F(SettingsDlgTest, WithoutAFileNothingIsRead) {
    TFontDlg dialog;
    dialog.show();
    // Without SetIniFile the combo box has no choice at all, not even the default face, while the
    // size already stands at 10.
    EXPECT_EQ(dialog.Combo(TFontDlg::Editor)->currentIndex(), -1);
    EXPECT_EQ(dialog.Spin(TFontDlg::Editor)->value(), 10);
}

// Drops the drag data of the list's selected name on Field, as a drag ending there does.
void DropSelectedName(TColoringDlg& dialog, QWidget& field) {
    // DragData hands over a new object that the caller must delete. The two events merely point to
    // it, so it has to outlive both.
    std::unique_ptr<QMimeData> data(dialog.ListBox1()->DragData());
    // A failed ASSERT leaves this helper but not the test that called it, which then goes on to
    // its own checks.
    ASSERT_NE(data, nullptr);
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &drop);
}

TEST_F(SettingsDlgTest, ADroppedNameShowsAtOnceAndOKStoresIt) {
    TColoringDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Colors Dialog"));
    ASSERT_EQ(dialog.ListBox1()->count(), 21);
    EXPECT_EQ(dialog.ListBox1()->item(0)->text(), QStringLiteral("clActiveBorder"));
    EXPECT_EQ(dialog.ListBox1()->item(20)->text(), QStringLiteral("clWindowText"));
    // The file does not exist here, so the fields get their default names.
    dialog.LoadColors(Ini());
    EXPECT_EQ(dialog.PanelEdit()->text(), QStringLiteral("clBtnFace"));
    EXPECT_EQ(dialog.IconbarEdit()->text(), QStringLiteral("clAppWorkSpace"));
    EXPECT_EQ(dialog.ListBox1()->DragData(), nullptr);  // nothing selected, nothing to drag

    dialog.ListBox1()->setCurrentRow(10);  // clHighlight
    DropSelectedName(dialog, *dialog.EditorEdit());
    EXPECT_EQ(dialog.EditorEdit()->text(), QStringLiteral("clHighlight"));
    // The name stands for a colour of the current palette, so the sample is compared with the
    // application's highlight and not with fixed numbers.
    EXPECT_EQ(dialog.Edit1()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Highlight));
    // A plain text drag is not a colour name.
    QMimeData text;
    // The text would be a valid name if typed. It is refused because the drag does not come in the
    // form the list's own DragData gives.
    text.setText("clRed");
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.PanelEdit(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    EXPECT_EQ(Read("Colors", "Editor"), "<none>");
    dialog.SaveColors(Ini());
    EXPECT_EQ(Read("Colors", "Editor"), "clHighlight");
    // Saving writes the untouched fields as well, here with the default name.
    EXPECT_EQ(Read("Colors", "Panel"), "clBtnFace");
}

TEST_F(SettingsDlgTest, APickedColourIsStoredByNameOrNumberAndReadBack) {
    TColoringDlg dialog;
    dialog.LoadColors(Ini());
    QColor answer;
    // Takes the place of the colour chooser; true means a colour was picked. It captures answer by
    // reference, so each double click below gets the value set just before it.
    dialog.PickColor = [&answer](QColor& color) {
        color = answer;
        return true;
    };
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    answer = QColor(0x12, 0x34, 0x56);
    QApplication::sendEvent(dialog.PanelEdit(), &click);
    // The number holds blue, green and red from high to low: red 12, green 34 and blue 56 become
    // 563412. In the same way maroon, red 128 or hex 80, ends in 80 below.
    EXPECT_EQ(dialog.PanelEdit()->text(), QStringLiteral("$00563412"));
    EXPECT_EQ(dialog.Panel1()->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    answer = QColor(128, 0, 0);  // maroon: no name here
    QApplication::sendEvent(dialog.IconbarEdit(), &click);
    EXPECT_EQ(dialog.IconbarEdit()->text(), QStringLiteral("$00000080"));
    answer = QColor(255, 0, 0);
    QApplication::sendEvent(dialog.EditorEdit(), &click);
    EXPECT_EQ(dialog.EditorEdit()->text(), QStringLiteral("clRed"));
    dialog.SaveColors(Ini());

    TColoringDlg again;
    again.LoadColors(Ini());
    EXPECT_EQ(again.Panel1()->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    // The icon bar's colour is shown as the background of the dialog itself.
    EXPECT_EQ(again.palette().color(QPalette::Window), QColor(128, 0, 0));
    EXPECT_EQ(again.Edit1()->palette().color(QPalette::Base), QColor(255, 0, 0));
}

TEST_F(SettingsDlgTest, ATextThatIsNoColourIsReportedAndTheDialogStaysUsable) {
    std::vector<std::string> messages;
    auto previous = platform::ui::SetMessagePresenter([&messages](const platform::ui::TMessageRequest& r) {
        messages.push_back(r.Text);
        return static_cast<int>(platform::ui::mrOk);
    });
    // The colour list has no such name, so loading reports it once. The later ShowSample with a
    // known name must add no second message.
    folder_.Write("Dravona.ini", "[Colors]\r\nPanel=clMaroon\r\n");
    TColoringDlg dialog;
    dialog.LoadColors(Ini());
    EXPECT_EQ(messages.size(), 1u);
    dialog.PanelEdit()->setText("clRed");
    dialog.ShowSample();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(dialog.Panel1()->palette().color(QPalette::Window), QColor(255, 0, 0));
    // This fixture has no TearDown to do it, and the presenter refers to the local messages, so it
    // must go before they do. The EXPECTs above do not return early, so this line is reached.
    platform::ui::SetMessagePresenter(previous);
}

}  // namespace
