/*
 * Feeds each text change to OnChange and then to completion, where the prefix handler is asked
 * first and the plain handler only when no prefix matched. keyPressEvent stores the key in
 * lastKey_ before the base class edits the text, because textChanged arrives inside that call and
 * CompleteText reads the key. What a handler supplies is appended with setText, so the signal
 * nests until an addition is empty or refused.
 */
#include "controls/HintEdit.h"

#include <QKeyEvent>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/QtText.h"

namespace controls {

THintEdit::THintEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        // An exception must not unwind through Qt's signal delivery, so it ends here. If OnChange
        // raises, this change gets no completion.
        try {
            if (OnChange) OnChange(this);
            CompleteText();
        } catch (...) {
            platform::HandleCurrentException();
        }
    });
}

std::string THintEdit::Text() const { return platform::ui::FromQString(text()); }

void THintEdit::SetText(const std::string& text) { setText(platform::ui::ToQString(text)); }

bool THintEdit::MatchPrefix(const std::string& text, std::string& prefix, std::string& mainText) const {
    return MatchPrefix(prefixes_, text, prefix, mainText);
}

bool THintEdit::MatchPrefix(const platform::TStringList& prefixes, const std::string& text, std::string& prefix,
                            std::string& mainText) {
    const std::string upper = platform::AnsiUpperCase(text);
    for (int i = 0; i < prefixes.Count(); ++i) {
        const std::string& candidate = prefixes.StringRef(i);
        if (candidate.empty()) continue;
        // compare clips to the length of the text, so "the" does not match "theme:" and no length
        // test is needed. With "Theme:" registered, "THEME: dark " gives prefix "Theme:" and
        // mainText "dark".
        if (upper.compare(0, candidate.size(), platform::AnsiUpperCase(candidate)) == 0) {
            prefix = candidate;
            mainText = platform::Trim(std::string_view(text).substr(candidate.size()));
            return true;
        }
    }
    return false;
}

bool THintEdit::PrefixComplete(std::string& addedText, bool& matched) {
    bool doComplete = false;
    std::string prefix, mainText;
    matched = MatchPrefix(Text(), prefix, mainText);
    // A bare prefix still reports matched, which is what keeps CompleteText from asking the plain
    // handler.
    if (matched && OnPrefixComplete && !mainText.empty()) OnPrefixComplete(this, prefix, mainText, addedText, doComplete);
    return doComplete;
}

bool THintEdit::PlainComplete(std::string& addedText) {
    bool doComplete = false;
    if (OnComplete) OnComplete(this, Text(), addedText, doComplete);
    return doComplete;
}

void THintEdit::CompleteText() {
    // Without the key test, deleting the selected tail would bring the same completion straight
    // back.
    if (!complete_ || lastKey_ == Qt::Key_Backspace || lastKey_ == Qt::Key_Delete) return;
    if (text().size() < minLength_) return;
    std::string addedText;
    bool matched = false;
    bool doComplete = PrefixComplete(addedText, matched);
    // A prefixed text is never offered to the plain completion, not even when only the prefix
    // is typed.
    if (!doComplete && !matched) doComplete = PlainComplete(addedText);
    if (!doComplete || addedText.empty()) return;
    // Taken before setText, which re-enters this method. If "ab" gains "cd" and the nested call
    // adds "e", the selection starts at 2 and covers the 3 characters "cde".
    const int oldLength = static_cast<int>(text().size());
    setText(text() + platform::ui::ToQString(addedText));
    // From the old length to the final one: a chained completion may have added more.
    setSelection(oldLength, static_cast<int>(text().size()) - oldLength);
}

void THintEdit::EnterSearch() {
    setCursorPosition(static_cast<int>(text().size()));
    deselect();
    std::string prefix, mainText;
    // A matched prefix without an OnPrefixedSearch handler does nothing; OnSearch is not a
    // fallback. Here mainText may be empty.
    if (MatchPrefix(Text(), prefix, mainText)) {
        if (OnPrefixedSearch) OnPrefixedSearch(this, prefix, mainText);
    } else if (OnSearch) {
        OnSearch(this);
    }
}

void THintEdit::keyPressEvent(QKeyEvent* event) {
    // A copy the handler may replace: the tests below and lastKey_ use the new value, while the
    // base class gets the original event.
    int key = event->key();
    if (OnKeyDown) OnKeyDown(this, key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Consumed here: no default button, no beep.
        event->accept();
        EnterSearch();
        return;
    }
    // Stored before the edit changes its text, so the change sees it.
    lastKey_ = key;
    QLineEdit::keyPressEvent(event);
}

}  // namespace controls
