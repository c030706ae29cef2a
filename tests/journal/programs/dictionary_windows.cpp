// The dictionary windows as the main window opens them, for the end-to-end test on a real
// X server:
//   dictionary_windows <program folder> <user folder> browse|titles
// browse: "Browse Dictionary" on the user's titles (the one remembered in the user's ini file);
// titles: "Dictionary Titles". Both use the suite's real message boxes and input box.
// It prints "at NAME x y" (screen coordinates of a control's centre) for the window's controls
// and "ready"; in the browse window "row WORD" whenever the grid's row changes and, whenever the
// page changes, "page FIRST-LINE", "link WORD x y" per link on it and "pageend". Whenever another modal
// window comes up it prints "modal CAPTION" and "at NAME x y" for its named controls. Closing
// prints "closed".
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "controls/grid/ViewGridPanel.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/dialogs/dictionary/AuthorDlg.h"
#include "journal/dialogs/dictionary/DictBrowseDlg.h"
#include "journal/dialogs/InstallUiHooks.h"
#include "journal/dictionary/DictBrowseModule.h"
#include "journal/dictionary/TitleModule.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/QtText.h"
#include "tests/journal/programs/ProgramDriver.h"

namespace {

using programdriver::Say;

void SayAt(const std::string& name, QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) return;
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    Say("at " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()));
}

// The named controls of a window, each once.
void SayControls(QWidget* window) {
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const std::string name = child->objectName().toStdString();
        if (!name.empty() && name.rfind("qt_", 0) != 0) SayAt(name, child);
    }
}

// "link WORD x y" for every link of the page the viewer shows.
void SayLinks(platform::ui::THTMLView* viewer) {
    QTextDocument* document = viewer->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            const QRect rect = viewer->cursorRect(cursor);
            const QPoint at = viewer->viewport()->mapToGlobal(rect.center());
            Say("link " + platform::ui::FromQString(fragment.text()) + " " + std::to_string(at.x()) + " " +
                std::to_string(at.y()));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[3] : "";
    if (mode != "browse" && mode != "titles") {
        std::fprintf(stderr, "usage: dictionary_windows PROGRAM-FOLDER USER-FOLDER browse|titles\n");
        return 2;
    }
    const std::string dist = std::string(argv[1]) + "/";
    const std::string user = std::string(argv[2]) + "/";
    platform::ui::TApplication app(argc, argv);
    engine::TStrataEngine engine;
    journal::InstallUiHooks();

    journal::TTitleModule titles(dist + "Database/Template/", user + "Dravona.ini");
    titles.OpenTables(user + "Dictionary/", dist + "Database/Codes", dist + "Database/Members");
    titles.InstallWordLists();
    titles.ReadDefaultLanguage(user + "Dravona.ini");

    std::unique_ptr<journal::TDictBrowseModule> browse;
    std::unique_ptr<QDialog> window;
    if (mode == "browse") {
        browse = std::make_unique<journal::TDictBrowseModule>(titles);
        browse->OpenTables(user + "Dictionary/", dist + "Database/Symbols", titles.DefaultLanguage());
        browse->WordSource().SetEnabled(true);
        auto dialog = std::make_unique<journal::TDictBrowseDlg>(*browse, titles, user + "Dravona.ini");
        journal::TDictBrowseDlg* d = dialog.get();
        // The window shows each page; the test hears of it after the window has it.
        browse->OnWordChange = [d] {
            d->ShowPage();
            QTimer::singleShot(0, d, [d] {
                const QString text = d->MorveViewer()->toPlainText();
                Say("page " + platform::ui::FromQString(text.section('\n', 0, 0)));
                SayLinks(d->MorveViewer());
                Say("pageend");
            });
        };
        auto sayRow = [b = browse.get()] {
            engine::TStrataTable& words = b->AWTable();
            Say("row " + (words.IsEmpty() ? std::string() : words.FieldByName("Name")->AsString()));
        };
        browse->WordSource().OnDataChange = [sayRow, own = browse->WordSource().OnDataChange](
                                                platform::TDataSource* source, platform::TField* field) {
            if (field == nullptr) sayRow();
            own(source, field);
        };
        d->TitleComboChange();
        window = std::move(dialog);
    } else {
        auto dialog = std::make_unique<journal::TAuthorDlg>(titles, user + "Dictionary/", dist + "Database/Codes",
                                                            user + "Dravona.ini", user);
        dialog->Prepare();
        journal::TAuthorDlg* d = dialog.get();
        auto sayTitles = [d, &titles] {
            std::string rows;
            engine::TStrataTable& table = titles.TitleTable();
            const std::string current = table.IsEmpty() ? "" : table.FieldByName("Title")->AsString();
            for (table.First(); !table.Eof(); table.Next())
                rows += (rows.empty() ? "" : ",") + table.FieldByName("Author")->AsString() + "/" +
                        table.FieldByName("Title")->AsString();
            if (!current.empty()) table.Locate("Title", platform::Variant(current), 0);
            Say("titles " + rows);
        };
        QObject::connect(d->AddBtn(), &QAbstractButton::clicked, d, [sayTitles] { QTimer::singleShot(0, sayTitles); });
        window = std::move(dialog);
    }

    // Modal windows opened from the window: named once each time one comes up.
    QPointer<QWidget> lastModal;
    QTimer modalWatch;
    modalWatch.setInterval(50);
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == window.get() || modal == lastModal || !modal->isVisible()) return;
        lastModal = modal;
        Say("modal " + platform::ui::FromQString(modal->windowTitle()));
        SayControls(modal);
        Say("shown");
    });
    modalWatch.start();

    QObject::connect(window.get(), &QDialog::finished, [&](int) {
        Say("closed");
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    programdriver::TPaintWatch watch(50);
    watch.OnPainted = [&] {
        SayControls(window.get());
        Say("ready");
    };
    window->installEventFilter(&watch);
    window->show();
    const int result = app.exec();
    modalWatch.stop();
    window.reset();
    browse.reset();
    return result;
}
