// The journal editors' mediators: the table of contents follows the serial control's chapters,
// and the rich-text editor moves its text to and from the entry-text rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <string>
#include <vector>

#include "controls/lists/ChapterList.h"
#include "mainapp/editor/DravEditMediator.h"
#include "mainapp/editor/DravNavMediator.h"
#include "mainapp/editor/DravRichText.h"

namespace {

using journal::TDetailData;
using mainapp::editor::TDravNavMediator;

// Counts the list's rebuilds.
class TResetCounter : public controls::TChapterRowObserver {
public:
    // The row callbacks stay empty, so an insertion or removal announced through them alone would
    // not count as a rebuild; what the cases call rebuilt is a finished reset.
    void RowsAboutToBeInserted(int, int) override {}
    void RowsInserted() override {}
    void RowsAboutToBeRemoved(int, int) override {}
    void RowsRemoved() override {}
    void AboutToReset() override {}
    void ResetDone() override { ++Resets; }
    int Resets = 0;
};

// One item to put into the serial control. The four fields after Caption stand in the order in
// which the test passes them on as the item's data, so a change of order here must be made there
// too.
struct TItemRow {
    const char* Caption;
    bool AlwaysShow;
    std::int32_t ID;
    bool Empty;
    std::int32_t Order;
};

// One step on a freshly filled list and the state it must leave. Items and SelectedBefore describe
// the start, Step acts on the control and the mediator, and the remaining fields are compared
// afterwards.
struct TNavCase {
    const char* Name;
    std::vector<TItemRow> Items;
    int SelectedBefore;                                    // the list's line before the step
    // Steps that synchronise pass the ID on through the captured variable "reported", since the
    // function itself returns nothing.
    std::function<void(journal::TCustomSerialDBControl&, TDravNavMediator&)> Step;
    std::vector<std::string> Members;                      // after the step
    bool Rebuilt;                                          // the step rebuilt the lines
    int SelectedAfter;
    std::int32_t SelectedID;                               // reported; -1 when left as it was
};

// Starts from -1, an ID no item of these cases has, so a result of -1 means that
// SynchronizeNavigator left its argument untouched.
std::int32_t Synchronize(journal::TCustomSerialDBControl&, TDravNavMediator& nav) {
    std::int32_t id = -1;
    nav.SynchronizeNavigator(id);
    return id;
}

// Changes the flag of the item with that ID and keeps the sequence of the items. The mediator is
// not told here; the steps synchronise it afterwards.
void SetEmpty(journal::TCustomSerialDBControl& serial, std::int32_t id, bool empty) {
    // The control's items are read-only from outside: refill them with the flag changed.
    std::vector<journal::TCustomSerialDBControl::TItem> items = serial.ItemList();
    // The list was copied before this, because clearing the control empties the list it was copied
    // from.
    serial.Clear();
    for (auto& item : items) {
        if (item.Data.ID == id) item.Data.Empty = empty;
        serial.Add(item.Caption, item.Data);
    }
}

TEST(NavMediator, TableOfContentsFollowsTheChapters) {
    // Feelings is listed although empty, because it is always shown; Meaning is always shown and
    // written; Symbols is neither. The starting lines are therefore title 0, Feelings 1 and
    // Meaning 2.
    const std::vector<TItemRow> analysis = {
        {"Feelings", true, 11, true, 0}, {"Symbols", false, 12, true, 1}, {"Meaning", true, 13, false, 2}};
    // Shared by the steps, which capture it by reference, so it has to be declared before the
    // cases and outlive them.
    std::int32_t reported = 0;
    const std::vector<TNavCase> cases = {
        {"a chapter neither always shown nor written is not listed", analysis, 1,
         [&](auto& s, auto& n) { reported = Synchronize(s, n); }, {"Feelings", "Meaning"}, false, 1, -1},
        {"adding it inserts it at its order position while empty", analysis, 2,
         [&](auto&, auto& n) { n.AddChapter(12); }, {"Feelings", "Symbols", "Meaning"}, true, 2, -1},
        {"adding a listed chapter or an unknown ID changes nothing", analysis, 1,
         [&](auto&, auto& n) {
             // 13 is Meaning, which already has a line, and 99 belongs to no item. Neither may add
             // a line or cause a reset.
             n.AddChapter(13);
             n.AddChapter(99);
         },
         {"Feelings", "Meaning"}, false, 1, -1},
        {"a text that became empty only updates the copy", analysis, 2,
         [&](auto& s, auto& n) {
             // Meaning is always shown, so losing its text does not take it off the list. Its flag
             // must still reach the copy, which the comparison of the flags at the end of the loop
             // checks.
             SetEmpty(s, 13, true);
             reported = Synchronize(s, n);
         },
         {"Feelings", "Meaning"}, false, 2, -1},
        {"a chapter that got text is listed: rebuilt, the line kept", analysis, 2,
         [&](auto& s, auto& n) {
             SetEmpty(s, 12, false);
             reported = Synchronize(s, n);
         },
         {"Feelings", "Symbols", "Meaning"}, true, 2, 12},
        {"title line selected: line 1 after a rebuild", analysis, 0,
         [&](auto& s, auto& n) {
             SetEmpty(s, 12, false);
             reported = Synchronize(s, n);
         },
         {"Feelings", "Symbols", "Meaning"}, true, 1, 11},
        {"a line beyond the last: the last line", analysis, 2,
         [&](auto& s, auto& n) {
             s.Clear();
             s.Add("Dreamer", {true, 20, true, 0});
             reported = Synchronize(s, n);
         },
         {"Dreamer"}, true, 1, 20},
        {"two or more unmatched items rebuild on every synchronisation",
         {{"One", true, 1, true, 0}, {"Two", false, 2, true, 1}, {"Three", false, 3, true, 2}}, 1,
         [&](auto& s, auto& n) { reported = Synchronize(s, n); }, {"One"}, true, 1, 1},
        {"one unmatched item does not", {{"One", true, 1, true, 0}, {"Two", false, 2, true, 1}}, 1,
         [&](auto& s, auto& n) { reported = Synchronize(s, n); }, {"One"}, false, 1, -1},
        {"a renamed chapter rebuilds", analysis, 1,
         [&](auto& s, auto& n) {
             // The IDs and flags stay as they were and only the caption of 11 differs, so this
             // shows that captions are compared as well.
             s.Clear();
             s.Add("Emotions", {true, 11, true, 0});
             s.Add("Symbols", {false, 12, true, 1});
             s.Add("Meaning", {true, 13, false, 2});
             reported = Synchronize(s, n);
         },
         {"Emotions", "Meaning"}, true, 1, 11},
    };
    for (const TNavCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own objects, so no selection or copy is carried over. The control and
        // the list are declared before the mediator that refers to them and so are destroyed after
        // it.
        journal::TCustomSerialDBControl serial;
        for (const TItemRow& r : c.Items) serial.Add(r.Caption, {r.AlwaysShow, r.ID, r.Empty, r.Order});
        controls::TChapterList list;
        controls::TChapter* chapter = list.AddChapter("Analysis chapters");
        TDravNavMediator nav;
        nav.SetSerialDB(&serial);
        nav.SetNavigatorList(&list);
        nav.SetChapter(chapter);
        // Without its navigator and chapter the mediator does nothing, and the comparisons below
        // would fail for the wrong reason, so the test stops here.
        ASSERT_TRUE(nav.CheckAssigned());
        // The first listing and the selection come before the counter is attached, so their own
        // resets are not taken for the step's.
        nav.Rebuild();
        nav.SelectLine(c.SelectedBefore);
        TResetCounter resets;
        list.SetRowObserver(&resets);
        // Clears what the previous case reported. Steps that just add a chapter never write it,
        // and they expect -1.
        reported = -1;
        c.Step(serial, nav);
        // The counter is destroyed before the list, so the list must not keep a pointer to it.
        list.SetRowObserver(nullptr);
        std::vector<std::string> members;
        for (int i = 0; i < chapter->Members.Count(); ++i) members.push_back(chapter->Members.Strings(i));
        EXPECT_EQ(members, c.Members);
        // A rebuild is recognised by the reset, not by changed members. With One listed and both
        // Two and Three unlisted, the lines are rebuilt although the members are still just One.
        EXPECT_EQ(resets.Resets > 0, c.Rebuilt);
        EXPECT_EQ(nav.SelectedLine(), c.SelectedAfter);
        EXPECT_EQ(reported, c.SelectedID);
        // The copies carry the items' flags.
        for (int i = 0; i < chapter->Members.Count(); ++i) {
            // The cast relies on the mediator storing a TDetailData with each member, so it has to
            // change together with what is stored there.
            const auto* copy = static_cast<const TDetailData*>(chapter->Members.Objects(i));
            for (const auto& item : serial.ItemList())
                if (item.Data.ID == copy->ID) {
                    EXPECT_EQ(copy->Empty, item.Data.Empty) << item.Caption;
                }
        }
        // The title takes a line of its own: two members make three items.
        EXPECT_EQ(list.ItemCount(), chapter->Members.Count() + 1);
    }
}

TEST(NavMediator, WithoutNavigatorOrChapterNothingHappens) {
    journal::TCustomSerialDBControl serial;
    serial.Add("Description", {true, 1, true, 0});
    TDravNavMediator nav;
    nav.SetSerialDB(&serial);
    EXPECT_FALSE(nav.CheckAssigned());
    // Any value other than the item's ID 1 would do; it must come back unchanged from a
    // synchronisation that cannot take place.
    std::int32_t id = 7;
    nav.SynchronizeNavigator(id);
    nav.AddChapter(1);
    nav.Rebuild();
    EXPECT_EQ(id, 7);
    // The detail ID is kept even though there is no navigator to show it in.
    nav.SetDetailID(1);
    EXPECT_EQ(nav.DetailID(), 1);
}

TEST(DravRichText, LoadAndClearLeaveNoUndoAndNoFormat) {
    mainapp::editor::TDravRichText editor;
    EXPECT_EQ(editor.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(editor.lineWrapMode(), QTextEdit::WidgetWidth);
    editor.LoadFragment("<P><B>first entry</B></P>");
    editor.moveCursor(QTextCursor::End);
    // Makes sure that there is a bold typing format to lose, otherwise the checks after the next
    // load would prove little.
    EXPECT_TRUE(editor.currentCharFormat().fontWeight() >= QFont::DemiBold);  // at the end of the bold word
    editor.insertPlainText(" more");
    EXPECT_TRUE(editor.Modified());
    editor.LoadFragment("<P>second entry</P>");
    EXPECT_FALSE(editor.Modified());
    // With an undo history left over, this would bring back text of the first entry in place of
    // the second.
    editor.undo();  // Ctrl+Z
    EXPECT_EQ(editor.toPlainText(), "second entry");
    EXPECT_FALSE(editor.document()->isUndoAvailable());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Nothing is selected, so this sets the format for the next typed text, which ClearText has to
    // drop along with the text.
    editor.setCurrentCharFormat(bold);
    editor.ClearText();
    editor.insertPlainText("typed");
    EXPECT_EQ(editor.SaveFragment(), "<P>typed\r\n</P>");  // the bold of before is gone
}

// The text shown already is not read again while nothing changed the document since it was read;
// any change since (also one saved, which clears the modified flag) or another picture folder
// has it read again.
TEST(DravRichText, TheTextShownIsReadAgainOnlyWhenTheDocumentChangedSince) {
    const std::string text = "<P>a <B>dream</B> of owls</P>";
    struct TCase {
        const char* Name;
        std::function<void(mainapp::editor::TDravRichText&)> Between;
        std::string Loaded;
        bool ReadAgain;
    };
    const std::vector<TCase> cases = {
        {"nothing between", [](auto&) {}, text, false},
        {"cursor moved", [](auto& e) { e.moveCursor(QTextCursor::End); }, text, false},
        {"another text", [](auto&) {}, "<P>a dream of cats</P>", true},
        {"typed, then saved", [](auto& e) {
             e.moveCursor(QTextCursor::End);
             e.insertPlainText(" typed");
             // Clearing the flag stands for the save. The text still differs from the one loaded,
             // so the modified flag alone cannot decide whether to read again.
             e.SetModified(false);
         }, text, true},
        {"typed, then undone", [](auto& e) {
             // The text is back to what was loaded, yet the document did change in between, and
             // that is enough for it to be read again.
             e.insertPlainText("x");
             e.undo();
         }, text, true},
        {"cleared", [](auto& e) { e.ClearText(); }, text, true},
        {"another picture folder", [](auto& e) { e.SetPictureFolder("/elsewhere"); }, text, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        mainapp::editor::TDravRichText editor;
        editor.LoadFragment(text);
        c.Between(editor);
        int changes = 0;
        // Connected after the step in between, so the changes counted come from the second load
        // and not from typing or clearing.
        QObject::connect(editor.document(), &QTextDocument::contentsChanged, [&changes] { ++changes; });
        editor.LoadFragment(c.Loaded);
        EXPECT_EQ(changes > 0, c.ReadAgain);
        // Either way the editor shows the text loaded, from its start, unmodified, without undo.
        mainapp::editor::TDravRichText fresh;
        // A new editor has nothing to skip, so it gives the result that both a skipped and a
        // repeated reading must match.
        fresh.LoadFragment(c.Loaded);
        EXPECT_EQ(editor.toHtml(), fresh.toHtml());
        EXPECT_EQ(editor.textCursor().position(), 0);
        EXPECT_FALSE(editor.Modified());
        EXPECT_FALSE(editor.document()->isUndoAvailable());
    }
}

TEST(DravRichText, PasteKeepsOnlyWhatIsStored) {
    mainapp::editor::TDravRichText editor;
    // The clipboard takes ownership of the data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setHtml("<html><head><style>p { color: red }</style></head><body><p style=\"margin: 40px\">"
                  "<span style=\"font-weight:700\">bold</span> <table><tr><td>cell</td></tr></table></p></body></html>");
    // The plain alternative carries no bold, so finding the B tag below also proves that the HTML
    // form was pasted.
    data->setText("bold cell");
    QApplication::clipboard()->setMimeData(data);
    editor.paste();
    const std::string saved = editor.SaveFragment();
    EXPECT_NE(saved.find("<B>bold</B>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("cell"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("color"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("style"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("TABLE"), std::string::npos) << saved;
}

TEST(DravRichText, MissingPictureShowsAPlaceholderAndKeepsItsName) {
    mainapp::editor::TDravRichText editor;
    editor.SetPictureFolder("/nonexistent/pictures/");
    editor.LoadFragment("<P>a <IMG SRC=\"gone.jpg\" WIDTH=\"20\" HEIGHT=\"10\"> b</P>");
    editor.grab();  // paints: the picture is asked for
    const QVariant image = editor.document()->resource(QTextDocument::ImageResource, QUrl("gone.jpg"));
    ASSERT_TRUE(image.canConvert<QImage>());
    EXPECT_EQ(image.value<QImage>().size(), QSize(32, 32));  // the placeholder
    // The stored 20 x 10 is written back, not the 32 x 32 of the placeholder, so saving an entry
    // with a missing picture does not alter it.
    EXPECT_EQ(editor.SaveFragment(), "<P>a <IMG SRC=\"gone.jpg\" WIDTH=\"20\" HEIGHT=\"10\"> b\r\n</P>");
}

TEST(DravRichText, EditMediatorMovesTextAndFlags) {
    mainapp::editor::TDravRichText editor;
    auto& mediator = editor.EditMediator();
    EXPECT_EQ(mediator.Editor(), &editor);
    EXPECT_TRUE(mediator.IsEmpty());
    // The first paragraph holds just a non-breaking blank, so the picture alone makes this text
    // count as not empty.
    editor.LoadFragment("<P>\xA0</P><P><IMG SRC=\"x.png\"></P>");
    EXPECT_FALSE(mediator.IsEmpty());  // a picture is something
    editor.LoadFragment("<P>\xA0 </P>");
    EXPECT_TRUE(mediator.IsEmpty());
    mediator.SetReadOnly(true);
    EXPECT_TRUE(editor.isReadOnly());
    mediator.SetModified(true);
    EXPECT_TRUE(mediator.GetModified());
    mediator.ClearEditor();
    EXPECT_FALSE(mediator.GetModified());
    {
        mainapp::editor::TDravEditMediator orphan;
        auto* gone = new mainapp::editor::TDravRichText;
        orphan.SetEditor(gone);
        delete gone;  // the editor's removal clears the reference
        EXPECT_EQ(orphan.Editor(), nullptr);
        EXPECT_FALSE(orphan.GetModified());
        // Having no editor is not the same as having an empty one: an empty editor answers true
        // here.
        EXPECT_FALSE(orphan.IsEmpty());
    }
}

TEST(DravRichText, EditStateFollowsSelectionAndClipboard) {
    mainapp::editor::TDravRichText editor;
    std::vector<std::pair<bool, bool>> states;
    editor.OnEditState = [&](bool cutCopy, bool paste) { states.emplace_back(cutCopy, paste); };
    editor.LoadFragment("<P>word</P>");
    editor.selectAll();
    EXPECT_TRUE(states.empty());  // without the focus the editor speaks for nothing
    editor.show();
    // A widget has the focus only while its window is active, so the window is activated first.
    QApplication::setActiveWindow(&editor);
    editor.setFocus();
    ASSERT_TRUE(editor.hasFocus());
    QApplication::clipboard()->setText("something");
    // Taking the last element of an empty vector is undefined, so the test stops here if nothing
    // was reported.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), std::make_pair(true, true));
    // Moving the cursor without keeping the anchor drops the selection, so cut and copy go off
    // while the clipboard still allows pasting.
    editor.moveCursor(QTextCursor::End);
    EXPECT_EQ(states.back(), std::make_pair(false, true));
    QApplication::clipboard()->clear();
    EXPECT_EQ(states.back(), std::make_pair(false, false));
}

}  // namespace
