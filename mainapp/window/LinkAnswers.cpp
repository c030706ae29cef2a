/*
 * Registers the handlers that let a test ask what the main window shows. Each handler reads the
 * form and the modules when its question comes and returns one line of fields separated by tabs; a
 * module that is not open leaves its fields empty, so the number of fields stays the same. The
 * list rows are read by moving the grid link's active record over its buffer and putting it back,
 * which leaves the table's own cursor alone. The helpers above the registration turn rows, string
 * lists and page text into such fields.
 */
#include "mainapp/window/LinkAnswers.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <string>

#include "controls/HintEdit.h"
#include "controls/grid/ViewGrid.h"
#include "controls/grid/ViewGridPanel.h"
#include "controls/tabs/TextureTabSet.h"
#include "journal/DreamModule.h"
#include "journal/dictionary/SymbolModule.h"
#include "journal/shared/Mediators.h"
#include "mainapp/window/JournalModules.h"
#include "mainapp/window/MainForm.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/QtText.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/program/TestDriverLink.h"
#include "search/DravSearchMed.h"

namespace mainapp {

namespace {

// For the journal's own strings, which are in the code page. Text taken from a Qt widget is
// converted by toStdString alone and must not pass through here a second time.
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
    // "none" means that there is no open list to read; an open list without rows answers with an
    // empty string.
    if (panel == nullptr) return "none";
    controls::TUniversalGridLink& link = panel->Grid()->Link();
    if (!link.Active() || link.DataSet() == nullptr) return "none";
    platform::TDataSet* rows = link.DataSet();
    platform::TField* key = rows->FindField("JournalID");
    platform::TField* mark = rows->FindField("SearchResult");
    platform::TField* type = rows->FindField("JournalType");
    if (key == nullptr) return "none";
    // A guest's marks are the search mediator's, in memory.
    const journal::ISearchMediator* search = journal::SearchMediator();
    const bool inMemory = search != nullptr && search->ResultsInMemory();
    // Judges the row the link currently stands on, so SetActiveRecord has to come before each
    // call. Without a SearchResult field, or with a null in it, the row counts as not marked.
    const auto marked = [&] {
        if (inMemory) return type != nullptr && search->Found(type->AsInteger(), key->AsInteger());
        return mark != nullptr && !mark->IsNull() && mark->AsInteger() != 0;
    };
    const bool inserting = rows->State() == platform::dsInsert;
    const int active = link.ActiveRecord();
    std::string answer;
    for (int row = 0; row < link.RecordCount(); ++row) {
        if (inserting && row == active) continue;
        // From here the fields deliver the values of this buffered row.
        link.SetActiveRecord(row);
        answer += "\t" + std::to_string(key->IsNull() ? 0 : key->AsInteger());
        if (marked()) answer += " marked";
    }
    // Put back before returning, because the grid and the fields share this position.
    link.SetActiveRecord(active);
    // Each row added a leading tab, and the first one is cut off: rows 12 (marked) and 15 give "12
    // marked", a tab, "15". The empty case is kept apart because substr(1) on an empty string
    // throws.
    return answer.empty() ? std::string() : answer.substr(1);
}

// The words drawn bold in the body of a page (its headings left out), in their order.
std::string BoldWords(const QTextDocument& page) {
    std::string words;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) continue;
        // A fragment is a run of characters with one format. Neighbouring bold words therefore
        // arrive together, and of a word that is only partly bold just the bold part is taken.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().fontWeight() < QFont::Bold) continue;
            // Line breaks and repeated blanks inside the run shrink to one blank, and a run of
            // blanks alone is dropped.
            const QString text = fragment.text().simplified();
            if (!text.isEmpty()) words += (words.empty() ? "" : " ") + text.toStdString();
        }
    }
    return words;
}

}  // namespace

void AddLinkAnswers(platform::ui::TTestDriverLink& link, const TMainForm& form, const TJournalModules& modules) {
    // The pointer is taken once, at registration, so the form must already be built. The handlers
    // copy it, and currentTab with it, because both locals are gone when a question comes.
    controls::TTextureTabSet* tabs = form.MainTabSet;
    const auto currentTab = [tabs] {
        const int index = tabs->TabIndex();
        // No current tab, or an index outside the strip, gives an empty caption.
        return index >= 0 && index < tabs->Tabs().Count() ? Utf8(tabs->Tabs().GetItem(index)->Caption) : std::string();
    };
    link.AddAnswer("status", [&form](const std::string&) {
        return form.HelpPanel->text().toStdString() + "\t" + form.ScalesPanel->text().toStdString();
    });
    link.AddAnswer("shown", [&form](const std::string& list) -> std::string {
        if (list == "dreams") return ShownRows(form.DreamGrid);
        if (list == "diary") return ShownRows(form.DiaryGrid);
        return "none";
    });
    link.AddAnswer("search", [&form, &modules, currentTab](const std::string&) {
        // The reset button is enabled while a search result is shown, so its state serves as the
        // flag.
        const bool shown = form.Toolbar->findChild<QWidget*>("ResetBtn")->isEnabled();
        std::string dreams, diary, found;
        if (modules.DreamModule) {
            dreams = Utf8(modules.DreamModule->DreamStatus().SearchText);
            diary = Utf8(modules.DreamModule->DiaryStatus().SearchText);
        }
        if (modules.SearchMediator) found = Joined(modules.SearchMediator->FoundWords());
        return form.SearchEdit->text().toStdString() + "\t" + currentTab() + "\t" + (shown ? "1" : "0") + "\t" + dreams +
               "\t" + diary + "\t" + found;
    });
    link.AddAnswer("tabs", [tabs, currentTab](const std::string&) {
        std::string answer = currentTab();
        for (int i = 0; i < tabs->Tabs().Count(); ++i) {
            const QRect r = tabs->TabRect(i);
            // The rectangle is relative to the strip: a tab at (0, 40) in a strip at screen
            // position (500, 100) is answered as 500 140. The caption comes first, so the last
            // four words of a field are its numbers.
            const QPoint at = tabs->mapToGlobal(r.topLeft());
            answer += "\t" + Utf8(tabs->Tabs().GetItem(i)->Caption) + " " + std::to_string(at.x()) + " " +
                      std::to_string(at.y()) + " " + std::to_string(r.width()) + " " + std::to_string(r.height());
        }
        return answer;
    });
    link.AddAnswer("symbol", [&form, &modules](const std::string&) {
        std::string word, symbols;
        if (modules.SymbolModule) {
            word = Utf8(modules.SymbolModule->CurrentWord());
            symbols = Joined(modules.SymbolModule->SymbolWords());
        }
        return word + "\t" + symbols + "\t" + BoldWords(*form.DreamViewer->document());
    });
}

}  // namespace mainapp
