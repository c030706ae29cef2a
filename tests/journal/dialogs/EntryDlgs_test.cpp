// The entry property dialogs on real widgets, offscreen, over the journal module's tables of a
// datagen-made user: the language list, what each control stores, the diary time rule and a
// record the data source will not put into edit state.
#include "journal/dialogs/EntryDlgs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

#include "journal/shared/DefLang.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/ui/DBControls.h"
#include "tests/journal/support/ChartFixture.h"
#include "tests/journal/support/JournalFixture.h"

namespace {

using journal_test::Day;

// The tests open the journal module, build a dialog on it and drive the dialog's widgets with
// events sent to them directly. The outcome is read back from the dream or diary table as well as
// from the controls, because the controls write to the record while the dialog is still open.
// Appending, posting and cancelling stay with the test, which plays the part of the caller.
class GuiEntryDlgs : public journal_test::JournalTest {
protected:
    void SetUp() override {
        // The application object comes first: Qt cannot build a widget without one.
        charts_test::EnsureApplication();
        JournalTest::SetUp();
    }
    // Writes languages with the ids 1 to count into the user's ini file. The tests call it before
    // Open, so the list is there when the module and the dialog come up.
    void InstallLanguages(int count) {
        platform::TStringList languages;
        for (int i = 1; i <= count; ++i) languages.AddObject("LANGUAGE" + std::to_string(i), journal::LanguageObject(i));
        journal::TDefLang::WriteLanguages(user_.IniFile, languages, 1);
    }
    // Sends one key press for each character, with the character as the event's text and no key
    // code, which is enough for an edit to insert it. sendEvent returns only after the widget has
    // handled the event, so the result can be checked straight after the call.
    static void Type(QWidget* widget, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
        }
    }
    std::string Field(engine::TStrataTable& table, const char* name) { return table.FieldByName(name)->AsString(); }
};

// Each pair is the number of languages installed and the lines the open list may show: 3 give 3,
// while 10 give 8. The combo still has to hold all 10; the limit is on the visible lines, not on
// the choices.
TEST_F(GuiEntryDlgs, TheLanguageListShowsUpToEightLines) {
    for (const auto& [installed, lines] : std::vector<std::pair<int, int>>{{3, 3}, {7, 7}, {8, 8}, {10, 8}}) {
        SCOPED_TRACE(installed);
        InstallLanguages(installed);
        ASSERT_TRUE(Open());
        journal::TDreamDlg dialog(Module());
        dialog.Prepare();
        EXPECT_EQ(dialog.LanguageCombo()->count(), installed);
        EXPECT_EQ(dialog.LanguageCombo()->maxVisibleItems(), lines);
        // The value behind the last line is the language's id as text, so with 10 installed it is
        // "10" although only 8 lines show at once.
        EXPECT_EQ(dialog.LanguageCombo()->Values().back(), std::to_string(installed));
        module_.reset();
    }
}

// Follows one new dream from the controls to the stored row. The controls change the record that
// the test has appended, OK only closes the dialog, and the test posts the record and reads it
// again.
TEST_F(GuiEntryDlgs, TheDreamDialogStoresWhatTheUserChose) {
    InstallLanguages(3);
    ASSERT_TRUE(Open());
    engine::TStrataTable& dreams = Module().DreamTable();
    dreams.Append();
    dreams.FieldByName("Title")->SetAsString("Flight");
    // Makes the rating null whatever Append has put there, for the check below that null shows as
    // unticked.
    dreams.FieldByName("IncubationRating")->Clear();
    journal::TDreamDlg dialog(Module());
    dialog.Prepare();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Dream Properties");
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "Flight");
    EXPECT_FALSE(dialog.IncubatedCheck()->isChecked());  // a null rating shows unticked
    // The button's number is the value stored: button 3 comes back as LucidRating "3".
    dialog.LucidityGroup()->Button(3)->click();
    EXPECT_EQ(dialog.LucidityGroup()->Button(3)->text().toStdString(), "Lucid and in control");
    dialog.HiddenCheck()->click();
    // Ticked and unticked again, the check must leave "0" in the field, not a null and not the "1"
    // of the first click.
    dialog.PsiCheck()->click();
    dialog.PsiCheck()->click();
    dialog.LanguageCombo()->activated(2);
    // "ő" cannot be stored: the title holds, and the edit shows, its closest form.
    dialog.TitleEdit()->setFocus();
    // Puts the caret behind "Flight" with nothing selected, so the next letter is added to the
    // title and does not replace it.
    dialog.TitleEdit()->end(false);
    Type(dialog.TitleEdit(), QString::fromUtf8("ő"));
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "Flighto");
    EXPECT_EQ(dialog.TitleEdit()->maxLength(), 80);
    dialog.OKBtn()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK has left the record unposted, so the caller's Post is what stores it.
    dreams.Post();
    const std::int32_t id = dreams.FieldByName("JournalID")->AsInteger();
    // The table is read again and the row found by the id taken before, so the checks below see
    // what was stored and not what the controls left in the record.
    dreams.Refresh();
    ASSERT_TRUE(dreams.Locate("JournalID", platform::Variant(id), 0));
    EXPECT_EQ(Field(dreams, "LucidRating"), "3");
    EXPECT_EQ(Field(dreams, "Hidden"), "1");
    EXPECT_EQ(Field(dreams, "PsiRating"), "0");
    EXPECT_EQ(Field(dreams, "LanguageID"), "3");
    EXPECT_EQ(Field(dreams, "Title"), "Flighto");
}

// One appended record serves both titles, with a new dialog for each, and is cancelled at the end
// so that nothing is stored.
TEST_F(GuiEntryDlgs, ADreamTitleOfSomeWordsShowsWhole) {
    ASSERT_TRUE(Open());
    engine::TStrataTable& dreams = Module().DreamTable();
    dreams.Append();
    for (const char* title : {"Fire in the mountains", "A flight over the harbour at night"}) {
        SCOPED_TRACE(title);
        dreams.FieldByName("Title")->SetAsString(title);
        journal::TDreamDlg dialog(Module());
        dialog.Prepare();
        dialog.show();
        // Lets the layout that show() started finish, since the width of the edit decides whether
        // the title scrolls.
        QApplication::processEvents();
        QLineEdit* edit = dialog.TitleEdit();
        ASSERT_EQ(edit->text().toStdString(), title);
        // With the caret at the end, the first letter is still in view: nothing scrolled away.
        edit->end(false);
        // Asks which letter lies 5 pixels inside the left edge. Position 0 means the title starts
        // there; had the text scrolled to follow the caret, a later position would come back.
        EXPECT_EQ(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 5, edit->height() / 2)), 0);
    }
    dreams.Cancel();
}

// Were the edit filled again from the field after each key, the blank after "Flight" would be lost
// before the "o" came and the title would run together as "Flightover". The two blanks in the
// middle must stay in the edit and in the field; only the last one is missing from the field.
TEST_F(GuiEntryDlgs, ATitleTypedKeyByKeyKeepsItsBlanks) {
    ASSERT_TRUE(Open());
    engine::TStrataTable& dreams = Module().DreamTable();
    dreams.Append();
    journal::TDreamDlg dialog(Module());
    dialog.Prepare();
    dialog.show();
    dialog.TitleEdit()->setFocus();
    // The field drops a blank at the end; the edit keeps it for the word that follows.
    Type(dialog.TitleEdit(), "Flight over  water ");
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "Flight over  water ");
    EXPECT_EQ(Field(dreams, "Title"), "Flight over  water");
    dreams.Cancel();
}

TEST_F(GuiEntryDlgs, AClearedDateIsNullAndCancelLeavesTheRecordToTheCaller) {
    ASSERT_TRUE(Open());
    engine::TStrataTable& dreams = Module().DreamTable();
    dreams.Append();
    journal::TDreamDlg dialog(Module());
    dialog.Prepare();
    dialog.show();
    // An appended dream already has a date, so the null below can only come from ClearDate.
    EXPECT_FALSE(dialog.DateEdit()->IsEmpty());
    dialog.DateEdit()->ClearDate();
    // The field is null at once, before either button is pressed.
    EXPECT_TRUE(dreams.FieldByName("Date")->IsNull());
    dialog.CancelBtn()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dreams.State(), platform::dsInsert);  // the caller cancels
    dreams.Cancel();
    // The table started empty, so after the caller's Cancel no row may be left over from the
    // dialog.
    EXPECT_TRUE(dreams.IsEmpty());
}

// The clock stands at 18:00 (0.75 of a day) for the new entry and at 06:00 the next day (0.25) for
// the edit. The two differ so that a dialog which stamped its prepared time on an existing entry
// would be caught.
TEST_F(GuiEntryDlgs, ANewDiaryEntryGetsTheTimeAndAnEditedOneKeepsItsOwn) {
    ASSERT_TRUE(Open());
    platform::SetClock([] { return platform::EncodeDate(2026, 12, 14) + 0.75; });
    engine::TStrataTable& diary = Module().DiaryTable();
    {
        journal::TJournalDlg dialog(Module());
        dialog.Prepare();  // before the caller appends, as the main window does
        diary.Append();
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Journal Entry Properties");
        EXPECT_EQ(dialog.PreparedTime(), platform::TimeToStr(platform::EncodeDate(2026, 12, 14) + 0.75));
        // The field holds the time noted by Prepare as soon as the dialog is shown, without any
        // control being touched.
        EXPECT_EQ(Field(diary, "Time"), dialog.PreparedTime());
        EXPECT_EQ(dialog.TimeEdit()->text().toStdString(), dialog.PreparedTime());
        diary.FieldByName("Title")->SetAsString("Evening");
        diary.Post();
    }
    const std::string stored = Field(diary, "Time");
    platform::SetClock([] { return platform::EncodeDate(2026, 12, 15) + 0.25; });
    {
        journal::TJournalDlg dialog(Module());
        dialog.Prepare();
        // This time the record is an existing one in edit state. The dialog was prepared at 06:00,
        // yet the entry must go on showing its 18:00.
        diary.Edit();
        dialog.show();
        EXPECT_EQ(dialog.TimeEdit()->text().toStdString(), stored);
        diary.Post();
    }
    EXPECT_EQ(Field(diary, "Time"), stored);
    // The clock is shared by the whole process, so the real one is put back for the tests that
    // follow.
    platform::ResetClock();
}

// The 16th can only be a day, so the date shown tells the order beyond doubt. The date typed, 5
// June, is the harder one: read in the wrong order it is still a valid date, 6 May, and only the
// comparison of the field finds that out.
TEST_F(GuiEntryDlgs, TheDateIsShownAndTypedInTheOrderOfTheRegionalSettings) {
    // The lists and the preview write a date with the short date format; the dialogs show and
    // read it the same way, with four-digit years, so 5/6 means the same day everywhere.
    struct TCase {
        const char* Locale;
        const char* Shown;  // 16 December 2026
        const char* Typed;  // 5 June 2026 in that order
    };
    for (const TCase& c : {TCase{"en_US", "12/16/2026", "6/5/2026"}, TCase{"de_DE", "16.12.2026", "5.6.2026"},
                           TCase{"nl_NL", "16-12-2026", "5-6-2026"}, TCase{"en_GB", "16/12/2026", "05/06/2026"}}) {
        SCOPED_TRACE(c.Locale);
        // The settings are in force before the module is opened and the dialog built, and they
        // hold for this round only.
        platform::TFormatSettingsScope scope(c.Locale);
        ASSERT_TRUE(Open());
        engine::TStrataTable& dreams = Module().DreamTable();
        dreams.Append();
        dreams.FieldByName("Date")->SetAsDateTime(platform::EncodeDate(2026, 12, 16));
        {
            // The inner block ends the dialog before the record it shows is cancelled and the
            // module is closed.
            journal::TDreamDlg dialog(Module());
            dialog.Prepare();
            dialog.show();
            EXPECT_EQ(dialog.DateEdit()->text().toStdString(), c.Shown);
            // As the dialog opens: the first part of the date selected, typing replaces it.
            dialog.DateEdit()->setSelectedSection(dialog.DateEdit()->sectionAt(0));
            Type(dialog.DateEdit(), c.Typed);
            dialog.DateEdit()->interpretText();
            EXPECT_EQ(dreams.FieldByName("Date")->AsDateTime(), platform::EncodeDate(2026, 6, 5))
                << dialog.DateEdit()->text().toStdString();
        }
        dreams.Cancel();
        module_.reset();
    }
}

// What a user types over a date, in the date edit of both dialogs: over the whole date, with the
// caret placed in one part by the keys or a click, over part of the date, and after Backspace or
// Delete. The parts typed become exactly what was typed; the others stay.
TEST_F(GuiEntryDlgs, ADateTypedOverBecomesExactlyWhatWasTyped) {
    using TKeys = std::vector<std::pair<int, Qt::KeyboardModifiers>>;
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const TKeys selectAll{{Qt::Key_A, ctrl}};
    const TKeys monthStart{{Qt::Key_Home, none}};
    // Counted for a date shown as 12/18/2026: Home goes before the month and three steps right
    // pass "12/", which leaves the caret in front of the 18. Two more steps, as in dayEnd, pass
    // the day itself. The cases that use these keys therefore all start from 18 December.
    const TKeys inDay{{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}};
    TKeys dayEnd = inDay;
    dayEnd.insert(dayEnd.end(), {{Qt::Key_Right, none}, {Qt::Key_Right, none}});
    const TKeys inYear{{Qt::Key_End, none}, {Qt::Key_Left, none}};
    TKeys dayAndYear = inDay;
    // Shift+End extends the selection from the start of the day to the end of the text, so day and
    // year are selected and the month is not.
    dayAndYear.push_back({Qt::Key_End, shift});
    TKeys dayErased = dayEnd;
    // From the day's end, two Backspaces take out both digits of the 18.
    dayErased.insert(dayErased.end(), {{Qt::Key_Backspace, none}, {Qt::Key_Backspace, none}});
    struct TCase {
        const char* How;
        double Before;
        TKeys Keys;
        int ClickAt;  // a click at this letter of the date first; -1 for none
        const char* Typed;
        double After;  // 0: no date
    };
    // A separator in the typed text leads on to the next part: "9/2025" typed in the day of
    // 12/18/2026 gives 12/9/2025, with the month kept. In the case from 30 January, the 2 typed
    // first makes a month without a 30th; the day must still end as the 14 typed after it.
    const TCase cases[] = {
        {"Ctrl+A", Day(2026, 12, 18), selectAll, -1, "1/9/2026", Day(2026, 1, 9)},
        {"Ctrl+A", Day(2026, 1, 9), selectAll, -1, "2/14/2026", Day(2026, 2, 14)},
        {"Ctrl+A, a day the month typed first lacks", Day(2026, 1, 30), selectAll, -1, "2/14/2026", Day(2026, 2, 14)},
        {"Ctrl+A, two digits in each part", Day(2026, 1, 9), selectAll, -1, "10/31/2025", Day(2025, 10, 31)},
        {"caret at the month", Day(2026, 12, 18), monthStart, -1, "1/9/2026", Day(2026, 1, 9)},
        {"caret in the day", Day(2026, 12, 18), inDay, -1, "9/2025", Day(2025, 12, 9)},
        {"caret at the day's end", Day(2026, 12, 18), dayEnd, -1, "9", Day(2026, 12, 9)},
        {"caret in the year", Day(2026, 12, 18), inYear, -1, "2025", Day(2025, 12, 18)},
        {"a click in the day", Day(2026, 12, 18), {}, 4, "9/2025", Day(2025, 12, 9)},
        {"day and year selected", Day(2026, 12, 18), dayAndYear, -1, "9/2025", Day(2025, 12, 9)},
        {"Ctrl+A, Backspace", Day(2026, 12, 18), {{Qt::Key_A, ctrl}, {Qt::Key_Backspace, none}}, -1, "1/9/2026", Day(2026, 1, 9)},
        {"Ctrl+A, Delete", Day(2026, 1, 9), {{Qt::Key_A, ctrl}, {Qt::Key_Delete, none}}, -1, "2/14/2026", Day(2026, 2, 14)},
        {"Ctrl+A, Backspace, nothing typed", Day(2026, 12, 18), {{Qt::Key_A, ctrl}, {Qt::Key_Backspace, none}}, -1, "", 0},
        {"Backspace over the day", Day(2026, 12, 18), dayErased, -1, "9", Day(2026, 12, 9)},
    };
    // The typed texts are in month, day, year order, so the settings are fixed to match.
    platform::TFormatSettingsScope scope("en_US");
    ASSERT_TRUE(Open());
    for (const bool diary : {false, true}) {
        engine::TStrataTable& table = diary ? Module().DiaryTable() : Module().DreamTable();
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(diary ? "diary, " : "dream, ") + c.How + ", typed " + c.Typed);
            table.Append();
            table.FieldByName("Date")->SetAsDateTime(c.Before);
            // Both dialogs are driven through their common base, so every case runs unchanged
            // against the dream and the diary table.
            std::unique_ptr<journal::TEntryDlg> dialog;
            if (diary) dialog = std::make_unique<journal::TJournalDlg>(Module());
            else dialog = std::make_unique<journal::TDreamDlg>(Module());
            dialog->Prepare();
            dialog->show();
            platform::ui::TDBDateEdit* edit = dialog->DateEdit();
            edit->setFocus();
            if (c.ClickAt >= 0) {
                auto* line = edit->findChild<QLineEdit*>();
                // Walks right pixel by pixel until the nearest caret position is the one wanted.
                // Position 4 of 12/18/2026 is between the 1 and the 8; the width ends the search
                // if the position is never reached.
                int x = 0;
                while (x < line->width() && line->cursorPositionAt(QPoint(x, line->height() / 2)) < c.ClickAt) ++x;
                const QPointF at(x, line->height() / 2);
                // A click is a press and a release, and on the release the left button no longer
                // counts as held.
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent click(type, at, line->mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(line, &click);
                }
            }
            for (const auto& [key, modifiers] : c.Keys) {
                QKeyEvent press(QEvent::KeyPress, key, modifiers, key == Qt::Key_A ? QStringLiteral("a") : QString());
                QApplication::sendEvent(edit, &press);
            }
            Type(edit, c.Typed);
            edit->interpretText();  // as the edit does when it loses the focus
            if (c.After == 0) {
                EXPECT_TRUE(table.FieldByName("Date")->IsNull()) << edit->text().toStdString();
            } else {
                EXPECT_FALSE(table.FieldByName("Date")->IsNull());
                EXPECT_EQ(table.FieldByName("Date")->AsDateTime(), c.After) << edit->text().toStdString();
            }
            // The dialog goes before its record is cancelled, and the table is then ready for the
            // next Append.
            dialog.reset();
            table.Cancel();
        }
    }
}

// With automatic editing off, a control cannot bring the record into edit state. Each control the
// user touches must then go back to the stored value, or it would show a change that is kept
// nowhere.
TEST_F(GuiEntryDlgs, WithoutAutoEditTheRecordIsUnchanged) {
    ASSERT_TRUE(Open());
    AddDream("Quiet", Day(2026, 3, 1));
    Module().DreamSource().SetAutoEdit(false);
    engine::TStrataTable& dreams = Module().DreamTable();
    journal::TDreamDlg dialog(Module());
    dialog.Prepare();
    dialog.show();
    dialog.HiddenCheck()->click();
    EXPECT_FALSE(dialog.HiddenCheck()->isChecked());
    dialog.LucidityGroup()->Button(4)->click();
    EXPECT_EQ(dialog.LucidityGroup()->ItemIndex(), 0);
    dialog.TitleEdit()->setFocus();
    Type(dialog.TitleEdit(), "x");
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "Quiet");
    // Neither the clicks nor the key has started an edit, so there is nothing to post or cancel.
    EXPECT_EQ(dreams.State(), platform::dsBrowse);
    EXPECT_EQ(Field(dreams, "Hidden"), "0");
    EXPECT_EQ(Field(dreams, "LucidRating"), "0");
}

}  // namespace
