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

std::string TDravonaApp::SearchText() { return form_.SearchEdit->Text(); }

bool TDravonaApp::DiaryShown() { return NotebookPage() == TNotebookPage::Diary; }

void TDravonaApp::SetSearchButtonDown(bool down) {
    auto* button = findChild<QAbstractButton*>("SearchBtn");
    button->setChecked(down);
    // Drawn at once: a search that does not turn the event loop shows it too.
    button->repaint();
}

void TDravonaApp::EnterSearch() { form_.SearchEdit->EnterSearch(); }

void TDravonaApp::WireSearchBox() {
    for (const char* prefix : kSearchPrefixes) form_.SearchEdit->Prefixes().Add(prefix);
    form_.SearchEdit->OnPrefixComplete = Guarded([this](QObject*, const std::string& prefix, const std::string& text,
                                                   std::string& addedText, bool& doComplete) {
        doComplete = commands_->SearchBox().SearchEditPrefixComplete(prefix, text, addedText);
    });
    form_.SearchEdit->OnPrefixedSearch = Guarded([this](QObject*, const std::string& prefix, const std::string& mainText) {
        commands_->SearchBox().SearchEditPrefixedSearch(prefix, mainText);
    });
    form_.SearchEdit->OnSearch = Guarded([this](QObject*) { commands_->SearchBox().SearchEditSearch(); });
    auto* searchBtn = findChild<QAbstractButton*>("SearchBtn");
    QObject::connect(searchBtn, &QAbstractButton::clicked, this, Guarded([this, searchBtn] {
                         // The click latched the button; only a running search holds it down.
                         searchBtn->setChecked(false);
                         commands_->SearchBox().SearchBtnClick();
                     }));
    QObject::connect(findChild<QAbstractButton*>("ResetBtn"), &QAbstractButton::clicked, this,
                     Guarded([this] { commands_->SearchBox().ResetBtnClick(); }));
}

void TDravonaApp::SetSearchActive(bool active) {
    findChild<QWidget*>("SearchImage")->setVisible(active);
    findChild<QWidget*>("ResetBtn")->setEnabled(active);
}

}  // namespace mainapp
