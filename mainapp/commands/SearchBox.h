#pragma once
// TSearchBox: what the main window does with the tool bar's search box. A text without a known
// prefix searches the entry texts with the word index's search language (the dreams, or the
// diary entries while the Journal page shows). "theme:", "main:" and "sub:" followed by the name
// of a personal theme mark the dreams that carry it; "lucid:" with a minimum rating, "psi:" and
// "incubated:" mark dreams by their ratings, whatever page shows. After a theme prefix the box
// completes the name from the stored themes.
//
// The class decides; the journal module, the search mediator and the window's widgets are
// reached through the three small interfaces below, so the rules are tested without them.
//
// What holds:
// - A search that starts first stores pending edits (the marks go into the journal table),
//   then holds the search button down while the mediator works, and releases it afterwards,
//   also when the search raises (the error then reaches the caller, which shows it).
// - Search shown (the search image and an enabled reset button) is entered only by a search
//   that ended; a failed search, an unknown theme name or a theme prefix without a name leaves
//   it as it was. The reset, and a word search with an empty text, leave it.
// - An empty word query never reaches the mediator.
// - A search or reset requested while a search runs (the mediator turns the event loop while
//   it marks its results) is ignored: the button stays held and the state follows the running
//   search.
// - Without the journal module or the search mediator nothing happens at all.

#include <cstdint>
#include <memory>
#include <string>

namespace search {
class TDravSearchMed;
}

namespace mainapp {

// The search prefixes of the box, in the order the box tries them.
inline constexpr const char* kSearchPrefixes[] = {"theme:", "main:", "sub:", "lucid:", "psi:", "incubated:"};

// What the box needs of the journal module.
class ISearchJournal {
public:
    virtual ~ISearchJournal() = default;
    virtual void SaveAll() = 0;
    // The nearest personal theme at prefix, when its name begins with it (any letter case):
    // rest := the rest of its name.
    virtual bool CompleteThemePrefix(const std::string& prefix, std::string& rest) = 0;
    // The personal theme of that name; 0 when none.
    virtual std::int32_t FindThemeID(const std::string& name) = 0;
    virtual void ApplyListFilter(bool searchResults, bool diary) = 0;
};

// The searches of the search mediator.
class ISearchEngine {
public:
    virtual ~ISearchEngine() = default;
    virtual void Search(const std::string& query, bool diary) = 0;
    virtual void ThemeSearch(std::int32_t labelID) = 0;
    virtual void MainSearch(std::int32_t labelID) = 0;
    virtual void SubSearch(std::int32_t labelID) = 0;
    virtual void LucidSearch(const std::string& value) = 0;
    virtual void PsiSearch() = 0;
    virtual void IncubatedSearch() = 0;
};

// The window around the box: its text, the page shown, the search button and the search-shown
// indication.
class ISearchBoxView {
public:
    virtual ~ISearchBoxView() = default;
    // The box's text as typed.
    virtual std::string SearchText() = 0;
    // True while the Journal page (the diary) shows.
    virtual bool DiaryShown() = 0;
    // Holds the search button down (a search runs) or releases it.
    virtual void SetSearchButtonDown(bool down) = 0;
    // The search image and the reset button: a search result is shown.
    virtual void SetSearchActive(bool active) = 0;
    // The box's own search request, as Enter gives it: back to SearchEditPrefixedSearch or
    // SearchEditSearch.
    virtual void EnterSearch() = 0;
};

class TSearchBox {
public:
    // journal and engine may be null (no journal open): the handlers then do nothing. All three
    // must outlive the box.
    TSearchBox(ISearchJournal* journal, ISearchEngine* engine, ISearchBoxView& view)
        : journal_(journal), engine_(engine), view_(view) {}

    // Completion after a prefix: true, with addedText, for a theme prefix and a stored theme
    // whose name begins with text; false for every other prefix.
    bool SearchEditPrefixComplete(const std::string& prefix, const std::string& text, std::string& addedText);
    // A prefixed text (prefix as registered, mainText trimmed).
    void SearchEditPrefixedSearch(const std::string& prefix, const std::string& mainText);
    // A text without a known prefix: a word search, or the reset for an empty text.
    void SearchEditSearch();
    // The search button: the box's own search request.
    void SearchBtnClick();
    // The full list again (the year filter and the hidden-entry rule still apply).
    void ResetBtnClick();

private:
    // SaveAll, then search with the button held down; search shown once it ended.
    template <class F>
    void RunSearch(F search);

    ISearchJournal* journal_;
    ISearchEngine* engine_;
    ISearchBoxView& view_;
    bool searching_ = false;  // a search runs now
};

// The box's view of the program's search mediator.
std::unique_ptr<ISearchEngine> SearchEngineOf(search::TDravSearchMed& mediator);

}  // namespace mainapp
