#pragma once
// A one-line edit box that completes what the user types and turns Enter into a search
// request. It knows a list of search prefixes (words such as "theme:" that the owner
// registers); text that begins with one, in any letter case, is completed and searched through
// the prefix events with the prefix as registered and the rest trimmed; other text through the
// plain ones. A text that is only a prefix (and blanks) is offered to neither completion.
//
// Completion runs after every change of the text, also changes made by code, unless the last
// key was Backspace or Delete; the completed part is selected, so the next key replaces it. The
// completion's own change runs completion again, until a handler adds nothing. Enter is
// consumed: it never presses a dialog's default button. All texts are Windows-1252.

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

#include "controls/ControlEvents.h"
#include "platform/core/text/StringList.h"

namespace controls {

using TOnPrefixComplete = std::function<void(QObject* sender, const std::string& prefix, const std::string& text,
                                             std::string& addedText, bool& doComplete)>;
using TOnComplete =
    std::function<void(QObject* sender, const std::string& text, std::string& addedText, bool& doComplete)>;
using TOnPrefixedSearch = std::function<void(QObject* sender, const std::string& prefix, const std::string& mainText)>;

class THintEdit : public QLineEdit {
public:
    explicit THintEdit(QWidget* parent = nullptr);

    bool Complete() const noexcept { return complete_; }
    void SetComplete(bool complete) noexcept { complete_ = complete; }
    std::uint16_t MinLength() const noexcept { return minLength_; }
    void SetMinLength(std::uint16_t length) noexcept { minLength_ = length; }
    // The search prefixes, tried in this order; the first match wins, an empty one never matches.
    platform::TStringList& Prefixes() noexcept { return prefixes_; }

    // The text in Windows-1252.
    std::string Text() const;
    void SetText(const std::string& text);

    // The prefix the text begins with (as registered) and the rest, trimmed; false when none.
    bool MatchPrefix(const std::string& text, std::string& prefix, std::string& mainText) const;
    // The same rule over any prefix list (no box needed).
    static bool MatchPrefix(const platform::TStringList& prefixes, const std::string& text, std::string& prefix,
                            std::string& mainText);

    // The completion after a change of the text.
    void CompleteText();
    // The search request of Enter: the caret goes to the end (accepting a completion), then
    // OnPrefixedSearch for a prefixed text, else OnSearch.
    void EnterSearch();

    TOnPrefixComplete OnPrefixComplete;
    TOnComplete OnComplete;
    TNotifyEvent OnSearch;
    TOnPrefixedSearch OnPrefixedSearch;
    TNotifyEvent OnChange;
    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Completion through OnPrefixComplete; matched tells whether the text had a prefix.
    bool PrefixComplete(std::string& addedText, bool& matched);
    bool PlainComplete(std::string& addedText);

    platform::TStringList prefixes_;
    int lastKey_ = 0;  // the last key pressed other than Enter
    bool complete_ = true;
    std::uint16_t minLength_ = 0;
};

}  // namespace controls
