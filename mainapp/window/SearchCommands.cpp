// The main window's search box: the box's events, the search and reset buttons and the
// search-shown indication, over TSearchBox.
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>

#include "controls/HintEdit.h"
#include "journal/DreamModule.h"
#include "mainapp/commands/SearchBox.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/ui/Application.h"
#include "search/SearchMediators.h"

namespace mainapp {

using platform::ui::Guarded;

// The window's widgets as the search box sees them.
class TDravonaApp::TSearchBoxView final : public ISearchBoxView {
public:
    explicit TSearchBoxView(TDravonaApp& window) : window_(window) {}
    std::string SearchText() override { return window_.form_.SearchEdit->Text(); }
    bool DiaryShown() override { return window_.form_.MainNotebook->currentIndex() == 2; }
    void SetSearchButtonDown(bool down) override {
        auto* button = window_.findChild<QAbstractButton*>("SearchBtn");
        button->setChecked(down);
        // Drawn at once: a search that does not turn the event loop shows it too.
        button->repaint();
    }
    void SetSearchActive(bool active) override { window_.SetSearchActive(active); }
    void EnterSearch() override { window_.form_.SearchEdit->EnterSearch(); }

private:
    TDravonaApp& window_;
};

void TDravonaApp::WireSearchBox() {
    for (const char* prefix : kSearchPrefixes) form_.SearchEdit->Prefixes().Add(prefix);
    searchView_ = std::make_unique<TSearchBoxView>(*this);
    searchBox_ = std::make_unique<TSearchBox>(nullptr, nullptr, *searchView_);
    form_.SearchEdit->OnPrefixComplete = Guarded([this](QObject*, const std::string& prefix, const std::string& text,
                                                   std::string& addedText, bool& doComplete) {
        doComplete = searchBox_->SearchEditPrefixComplete(prefix, text, addedText);
    });
    form_.SearchEdit->OnPrefixedSearch = Guarded([this](QObject*, const std::string& prefix, const std::string& mainText) {
        searchBox_->SearchEditPrefixedSearch(prefix, mainText);
    });
    form_.SearchEdit->OnSearch = Guarded([this](QObject*) { searchBox_->SearchEditSearch(); });
    auto* searchBtn = findChild<QAbstractButton*>("SearchBtn");
    QObject::connect(searchBtn, &QAbstractButton::clicked, this, Guarded([this, searchBtn] {
                         // The click latched the button; only a running search holds it down.
                         searchBtn->setChecked(false);
                         searchBox_->SearchBtnClick();
                     }));
    QObject::connect(findChild<QAbstractButton*>("ResetBtn"), &QAbstractButton::clicked, this,
                     Guarded([this] { searchBox_->ResetBtnClick(); }));
}

void TDravonaApp::ConnectSearchBox() {
    searchBox_.reset();
    searchJournal_.reset();
    searchEngine_.reset();
    if (modules_.DreamModule) searchJournal_ = SearchJournalOf(*modules_.DreamModule);
    if (modules_.SearchMediator) searchEngine_ = SearchEngineOf(*modules_.SearchMediator);
    searchBox_ = std::make_unique<TSearchBox>(searchJournal_.get(), searchEngine_.get(), *searchView_);
}

void TDravonaApp::DisconnectSearchBox() {
    if (!searchView_) return;
    searchBox_ = std::make_unique<TSearchBox>(nullptr, nullptr, *searchView_);
    searchJournal_.reset();
    searchEngine_.reset();
}

void TDravonaApp::SetSearchActive(bool active) {
    findChild<QWidget*>("SearchImage")->setVisible(active);
    findChild<QWidget*>("ResetBtn")->setEnabled(active);
}

}  // namespace mainapp
