/*
 * Routes a typed query to one of the mediator's searches and keeps the button and the search-shown
 * state in step with it. Prefixed texts and plain words arrive through separate handlers, and both
 * run their search through RunSearch, which takes the engine call as a function. The searching_
 * flag is shared with the reset, so neither a second search nor a reset gets in while the engine
 * works.
 */
#include "mainapp/commands/SearchBox.h"

#include "platform/core/ScopeExit.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/program/TestDriverLink.h"
#include "search/DravSearchMed.h"

namespace mainapp {

namespace {

bool IsThemePrefix(const std::string& prefix) { return prefix == "theme:" || prefix == "main:" || prefix == "sub:"; }

class TSearchMedEngine final : public ISearchEngine {
public:
    explicit TSearchMedEngine(search::TDravSearchMed& mediator) : mediator_(mediator) {}
    void Search(const std::string& query, bool diary) override { mediator_.Search(query, diary); }
    void ThemeSearch(std::int32_t labelID) override { mediator_.ThemeSearch(labelID); }
    void MainSearch(std::int32_t labelID) override { mediator_.MainSearch(labelID); }
    void SubSearch(std::int32_t labelID) override { mediator_.SubSearch(labelID); }
    void LucidSearch(const std::string& value) override { mediator_.LucidSearch(value); }
    void PsiSearch() override { mediator_.PsiSearch(); }
    void IncubatedSearch() override { mediator_.IncubatedSearch(); }

private:
    search::TDravSearchMed& mediator_;
};

}  // namespace

template <class F>
void TSearchBox::RunSearch(F search) {
    if (searching_) return;
    platform::ui::TTestDriverLink::Mark("search start");
    journal_->SaveAll();
    platform::ui::TTestDriverLink::Mark("search saved");
    {
        searching_ = true;
        view_.SetSearchButtonDown(true);
        // The button comes up and the box takes searches again however the search ends.
        platform::TScopeExit end{[this] {
            searching_ = false;
            view_.SetSearchButtonDown(false);
        }};
        // An exception here still runs the guard but skips the lines after the block, so the
        // search-shown state stays as it was.
        search();
    }
    view_.SetSearchActive(true);
    platform::ui::TTestDriverLink::Mark("search end");
}

bool TSearchBox::SearchEditPrefixComplete(const std::string& prefix, const std::string& text, std::string& addedText) {
    if (journal_ == nullptr || !IsThemePrefix(prefix)) return false;
    return journal_->CompleteThemePrefix(text, addedText);
}

void TSearchBox::SearchEditPrefixedSearch(const std::string& prefix, const std::string& mainText) {
    if (journal_ == nullptr || engine_ == nullptr) return;
    if (prefix == "lucid:") {
        RunSearch([&] { engine_->LucidSearch(mainText); });
    } else if (prefix == "psi:") {
        RunSearch([&] { engine_->PsiSearch(); });
    } else if (prefix == "incubated:") {
        RunSearch([&] { engine_->IncubatedSearch(); });
    } else if (IsThemePrefix(prefix) && !mainText.empty()) {
        // An unknown name gives 0 and returns before RunSearch, so nothing is saved and the button
        // does not move.
        const std::int32_t id = journal_->FindThemeID(mainText);
        if (id <= 0) return;
        if (prefix == "theme:")
            RunSearch([&] { engine_->ThemeSearch(id); });
        else if (prefix == "main:")
            RunSearch([&] { engine_->MainSearch(id); });
        else
            RunSearch([&] { engine_->SubSearch(id); });
    }
}

void TSearchBox::SearchEditSearch() {
    if (journal_ == nullptr || engine_ == nullptr) return;
    // Read before the search starts, so a page change during the search cannot alter which entries
    // it covers.
    const bool diary = view_.DiaryShown();
    const std::string query = platform::Trim(view_.SearchText());
    // The text is already trimmed, so a box holding only spaces resets the list too.
    if (query.empty()) {
        ResetBtnClick();
        return;
    }
    RunSearch([&] { engine_->Search(query, diary); });
}

void TSearchBox::SearchBtnClick() { view_.EnterSearch(); }

void TSearchBox::ResetBtnClick() {
    if (journal_ == nullptr || searching_) return;
    // The filter goes first: if it raises, the window still shows the search as active.
    journal_->ApplyListFilter(false, view_.DiaryShown());
    view_.SetSearchActive(false);
}

std::unique_ptr<ISearchEngine> SearchEngineOf(search::TDravSearchMed& mediator) {
    // The adapter keeps only a reference, so the mediator must outlive the returned engine.
    return std::make_unique<TSearchMedEngine>(mediator);
}

}  // namespace mainapp
