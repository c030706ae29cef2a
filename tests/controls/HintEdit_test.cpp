// The completing search box as the user types into it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "controls/HintEdit.h"
#include "platform/core/text/SysUtils.h"
#include "tests/controls/support/WidgetInput.h"

using controls::THintEdit;
using controlstest::Key;
using controlstest::Type;

namespace {

// Completes from a few words, letter case ignored, and records every event.
class HintEditTest : public ::testing::Test {
protected:
    HintEditTest() {
        for (const char* p : {"theme:", "main:", "lucid:"}) edit.Prefixes().Add(p);
        // The handlers log before they call Offer, so events also shows calls that added nothing.
        edit.OnComplete = [this](QObject*, const std::string& text, std::string& added, bool& done) {
            events.push_back("complete " + text);
            Offer(text, added, done);
        };
        edit.OnPrefixComplete = [this](QObject*, const std::string& prefix, const std::string& text, std::string& added,
                                       bool& done) {
            events.push_back("prefix " + prefix + "|" + text);
            Offer(text, added, done);
        };
        edit.OnSearch = [this](QObject*) { events.push_back("search " + edit.Text()); };
        edit.OnPrefixedSearch = [this](QObject*, const std::string& prefix, const std::string& text) {
            events.push_back("prefixed " + prefix + "|" + text);
        };
    }
    // Offers the rest of the first listed word that begins with text: for "Fl" it sets added to
    // "ying" and done to true. The word must be longer than text, so "Flying" itself gets no offer
    // and a chain of completions ends there. Without a match, added and done stay as the caller
    // set them.
    void Offer(const std::string& text, std::string& added, bool& done) {
        for (const std::string word : {"Flying", "Falling"})
            if (text.size() < word.size() && platform::SameText(word.substr(0, text.size()), text)) {
                added = word.substr(text.size());
                done = true;
                return;
            }
    }
    QString Selected() const { return edit.selectedText(); }

    THintEdit edit;
    std::vector<std::string> events;
};

TEST_F(HintEditTest, TypingCompletesAndSelectsTheAddedPart) {
    Type(&edit, "Fl");
    EXPECT_EQ(edit.Text(), "Flying");
    EXPECT_EQ(Selected(), "ying");
    // The next key replaces the highlighted part.
    Type(&edit, "o");
    EXPECT_EQ(edit.Text(), "Flo");
}

TEST_F(HintEditTest, BackspaceOrDeleteSuppressAndTheNextKeyCompletesAgain) {
    for (int key : {int(Qt::Key_Backspace), int(Qt::Key_Delete)}) {
        edit.clear();
        events.clear();
        Type(&edit, "Fl");
        ASSERT_EQ(edit.Text(), "Flying");
        // The key removes the selected "ying". The count must not move, since a completion event
        // here would put the tail straight back.
        const size_t before = events.size();
        Key(&edit, key);
        EXPECT_EQ(edit.Text(), "Fl") << key;
        EXPECT_EQ(events.size(), before) << key;
        Type(&edit, "y");
        EXPECT_EQ(edit.Text(), "Flying") << key;
        EXPECT_EQ(Selected(), "ing") << key;
    }
}

TEST_F(HintEditTest, AChainedCompletionEndsWhenNothingIsAdded) {
    int calls = 0;
    // Replaces the fixture's handler. The text grows a, ax, axx, axxx; the fourth call sees length
    // 4 and adds an empty string, which ends the chain although done is still true.
    edit.OnComplete = [&](QObject*, const std::string& text, std::string& added, bool& done) {
        ++calls;
        added = text.size() < 4 ? "x" : "";
        done = true;
    };
    Type(&edit, "a");
    EXPECT_EQ(edit.Text(), "axxx");
    EXPECT_EQ(calls, 4);
    // From the length before the first completion to the final length.
    EXPECT_EQ(Selected(), "xxx");
}

TEST_F(HintEditTest, PrefixesMatchInAnyCaseAndOnlyPrefixedTextGoesToThePrefixEvent) {
    edit.SetText("THEME:fl");
    ASSERT_FALSE(events.empty());
    // The event carries the prefix as it was added to Prefixes(), not as typed, and the text
    // behind it. The box itself keeps the typed "THEME:".
    EXPECT_EQ(events.front(), "prefix theme:|fl");
    EXPECT_EQ(edit.Text(), "THEME:flying");
    for (const std::string& e : events) EXPECT_NE(e.rfind("complete", 0), 0u) << e;

    events.clear();
    // A prefix with nothing or only blanks behind it raises no completion event.
    edit.SetText("theme:  ");
    EXPECT_TRUE(events.empty());
    edit.SetText("lucid:");
    EXPECT_TRUE(events.empty());
}

TEST_F(HintEditTest, NoCompletionWhenOffOrShorterThanMinLength) {
    edit.SetMinLength(3);
    Type(&edit, "Fl");
    EXPECT_EQ(edit.Text(), "Fl");
    Type(&edit, "y");
    EXPECT_EQ(edit.Text(), "Flying");
    edit.clear();
    // "Fal" has the required three letters and begins "Falling", so only the switch can keep it
    // from being completed.
    edit.SetComplete(false);
    edit.SetText("Fal");
    EXPECT_EQ(edit.Text(), "Fal");
}

TEST_F(HintEditTest, EnterSearchesAndNeverPressesTheDefaultButton) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new THintEdit(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    // A QDialog clicks its default button when Enter reaches it, so pressed would count a key that
    // the box let through.
    ok->setDefault(true);
    layout->addWidget(box);
    layout->addWidget(ok);
    int pressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
    box->Prefixes().Add("theme:");
    std::vector<std::string> searches;
    box->OnSearch = [&](QObject*) { searches.push_back("search " + box->Text()); };
    box->OnPrefixedSearch = [&](QObject*, const std::string& p, const std::string& t) {
        searches.push_back("prefixed " + p + "|" + t);
    };
    dialog.show();
    box->setFocus();

    // Blanks around the searched text are dropped, so the search gets "theme:" and "Flying".
    box->SetText("Theme:  Flying ");
    // Gives Enter a selection to drop; afterwards the cursor must stand at the end of the text.
    box->setSelection(3, 4);
    Key(box, Qt::Key_Return);
    EXPECT_FALSE(box->hasSelectedText());
    EXPECT_EQ(box->cursorPosition(), box->text().size());
    // Unlike completion, a search is raised for a bare prefix too, with empty text.
    box->SetText("theme:");
    Key(box, Qt::Key_Enter);
    box->SetText("dream of flying");
    Key(box, Qt::Key_Return);
    EXPECT_EQ(searches, (std::vector<std::string>{"prefixed theme:|Flying", "prefixed theme:|", "search dream of flying"}));
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(HintEditTest, EventsCarryWindows1252Text) {
    std::string seen;
    edit.OnComplete = [&](QObject*, const std::string& text, std::string&, bool&) { seen = text; };
    // The two UTF-8 bytes C3 A9 are one character, which reaches the handler as the single byte
    // E9.
    edit.setText(QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(seen, "caf\xe9");
}

}  // namespace
