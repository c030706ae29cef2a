// The main program's own answers on the test-driver link (platform/ui/TestDriverLink.h). They
// read what the window shows and never move a table's cursor, change a selection or repaint:
//   status             "<help panel>" "<scales panel>" (the status line, as shown)
//   shown dreams|diary per row the list shows, top to bottom, "<JournalID>", with " marked"
//                      when its SearchResult is set; "none" for a list that is not open
//   search             "<box text>" "<tab>" "<search shown 0/1>" "<dream list's search text>"
//                      "<diary list's search text>" "<found words, blank-separated>"
//   tabs               "<current tab>" then per tab of the page strip "<caption> <x> <y> <width>
//                      <height>" (screen position), for a test that clicks a page's tab
//   symbol             "<shown symbol>" "<symbols of the dream page, blank-separated>"
//                      "<bold words of the dream page, blank-separated>"
// Texts are UTF-8; the journal's own strings are converted from the code page they are kept in.
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <string>

#include "controls/HintEdit.h"
#include "controls/TextureTabSet.h"
#include "controls/ViewGrid.h"
#include "controls/ViewGridPanel.h"
#include "journal/DreamModule.h"
#include "journal/dictionary/SymbolModule.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/HTMLView.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TestDriverLink.h"
#include "search/SearchMediators.h"

namespace mainapp {

namespace {

std::string Utf8(const std::string& codePageText) { return platform::ui::ToQString(codePageText).toStdString(); }

std::string Joined(const platform::TStrings& items) {
    std::string joined;
    for (int i = 0; i < items.Count(); ++i) joined += (i > 0 ? " " : "") + Utf8(items.Strings(i));
    return joined;
}

// The rows of a journal list as the grid shows them, read the way its paint reads them: through
// the link's window of buffered rows, which the grid restores afterwards. The row of an entry
// being inserted is not shown, so it is not answered either.
std::string ShownRows(controls::TViewGridPanel* panel) {
    if (panel == nullptr) return "none";
    controls::TUniversalGridLink& link = panel->Grid()->Link();
    if (!link.Active() || link.DataSet() == nullptr) return "none";
    platform::TDataSet* rows = link.DataSet();
    platform::TField* key = rows->FindField("JournalID");
    platform::TField* mark = rows->FindField("SearchResult");
    if (key == nullptr) return "none";
    const bool inserting = rows->State() == platform::dsInsert;
    const int active = link.ActiveRecord();
    std::string answer;
    for (int row = 0; row < link.RecordCount(); ++row) {
        if (inserting && row == active) continue;
        link.SetActiveRecord(row);
        answer += "\t" + std::to_string(key->IsNull() ? 0 : key->AsInteger());
        if (mark != nullptr && !mark->IsNull() && mark->AsInteger() != 0) answer += " marked";
    }
    link.SetActiveRecord(active);
    return answer.empty() ? std::string() : answer.substr(1);
}

// The words drawn bold in the body of a page (its headings left out), in their order.
std::string BoldWords(const QTextDocument& page) {
    std::string words;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().fontWeight() < QFont::Bold) continue;
            const QString text = fragment.text().simplified();
            if (!text.isEmpty()) words += (words.empty() ? "" : " ") + text.toStdString();
        }
    }
    return words;
}

}  // namespace

void TDravonaApp::AddLinkAnswers(platform::ui::TTestDriverLink& link) {
    const auto currentTab = [this] {
        const int index = form_.MainTabSet->TabIndex();
        return index >= 0 && index < form_.MainTabSet->Tabs().Count() ? Utf8(form_.MainTabSet->Tabs().GetItem(index)->Caption)
                                                                : std::string();
    };
    link.AddAnswer("status", [this](const std::string&) {
        return form_.HelpPanel->text().toStdString() + "\t" + form_.ScalesPanel->text().toStdString();
    });
    link.AddAnswer("shown", [this](const std::string& list) -> std::string {
        if (list == "dreams") return ShownRows(form_.DreamGrid);
        if (list == "diary") return ShownRows(form_.DiaryGrid);
        return "none";
    });
    link.AddAnswer("search", [this, currentTab](const std::string&) {
        const bool shown = findChild<QWidget*>("ResetBtn")->isEnabled();
        std::string dreams, diary, found;
        if (modules_.DreamModule) {
            dreams = Utf8(modules_.DreamModule->DreamStatus().SearchText);
            diary = Utf8(modules_.DreamModule->DiaryStatus().SearchText);
        }
        if (modules_.SearchMediator) found = Joined(modules_.SearchMediator->FoundWords());
        return form_.SearchEdit->text().toStdString() + "\t" + currentTab() + "\t" + (shown ? "1" : "0") + "\t" + dreams +
               "\t" + diary + "\t" + found;
    });
    link.AddAnswer("tabs", [this, currentTab](const std::string&) {
        std::string answer = currentTab();
        for (int i = 0; i < form_.MainTabSet->Tabs().Count(); ++i) {
            const QRect r = form_.MainTabSet->TabRect(i);
            const QPoint at = form_.MainTabSet->mapToGlobal(r.topLeft());
            answer += "\t" + Utf8(form_.MainTabSet->Tabs().GetItem(i)->Caption) + " " + std::to_string(at.x()) + " " +
                      std::to_string(at.y()) + " " + std::to_string(r.width()) + " " + std::to_string(r.height());
        }
        return answer;
    });
    link.AddAnswer("symbol", [this](const std::string&) {
        std::string word, symbols;
        if (modules_.SymbolModule) {
            word = Utf8(modules_.SymbolModule->CurrentWord());
            symbols = Joined(modules_.SymbolModule->SymbolWords());
        }
        return word + "\t" + symbols + "\t" + BoldWords(*form_.DreamViewer->document());
    });
}

}  // namespace mainapp
