// A window with every control of the library, for the end-to-end test on a real X server:
//   controls_gallery <Resources folder>
// It prints where things are ("geometry NAME x y w h", "point NAME x y" in screen
// coordinates), the system colours as drawn ("color NAME #rrggbb"), then "ready", and then one
// line per event the controls report. A line "paint" on its input makes it paint the window
// at once, wait until the X server has drawn it, and answer "painted": the test reads the
// screen only then.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "controls/HintEdit.h"
#include "controls/lists/BaseListBox.h"
#include "controls/lists/DreamList.h"
#include "controls/lists/IntelliList.h"
#include "controls/tabs/TextureTabSet.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/Palette.h"
#include "platform/ui/Resources.h"

using namespace controls;

namespace {

// Flushed after each line, because standard output to a pipe is buffered in blocks and the test
// would otherwise wait for lines that are still held here.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The position is that of the widget's top left corner on the screen, so it means something only
// after the window has been placed.
void SayGeometry(const std::string& name, QWidget* w) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    Say("geometry " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
        std::to_string(w->width()) + " " + std::to_string(w->height()));
}

// A rectangle given in W's own coordinates, on the screen.
void SayArea(const std::string& name, QWidget* w, const QRect& r) {
    // The rectangle has to be in the coordinates of the widget passed in; for a list row that is
    // the viewport, not the list.
    const QPoint at = w->mapToGlobal(r.topLeft());
    Say("geometry " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
        std::to_string(r.width()) + " " + std::to_string(r.height()));
}

void SayPoint(const std::string& name, QWidget* w, QPoint local) {
    const QPoint at = w->mapToGlobal(local);
    Say("point " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()));
}

// Goes through the same conversion as the drawing, so a system colour is printed as the RGB value
// it stands for here.
void SayColor(const std::string& name, platform::TColor color) {
    Say("color " + name + " " + platform::ui::ToQColor(color).name().toStdString());
}

// Gives both tab sets the same four tabs, so that they differ only in how they are drawn. The
// order matters: main() assigns the textures by index.
void AddTabs(TTextureTabSet* tabs) {
    tabs->SetTabHeight(22);
    tabs->SetTabDistance(5);
    tabs->SetWallColor(platform::clSilver);
    const std::pair<const char*, platform::TColor> captions[] = {
        {"Dream", platform::clNavy}, {"Analysis", platform::clGreen}, {"Symbol", platform::clPurple},
        {"Journal", platform::clTeal}};
    for (const auto& [caption, colour] : captions) {
        TTabItem* tab = tabs->Tabs().Add();
        tab->Caption = caption;
        tab->BgColor = colour;
    }
    // Moves Journal 15 pixels further down than the normal distance. The index needs all four tabs
    // to exist already.
    tabs->Tabs().GetItem(3)->SetJump(15);
}

// Fills the model only; deriving the rows is left to the list or to the caller. An empty member
// list gives a chapter with just its title.
void AddChapter(TChapterList& list, const std::string& title, std::initializer_list<const char*> members) {
    TChapter* chapter = list.AddChapter(title);
    for (const char* m : members) chapter->Members.Add(m);
}

// The HTML row style, which no list of the program chooses.
class THTMLList : public TListsListbox {
public:
    explicit THTMLList(QWidget* parent) : TListsListbox(parent) { SetPainterKind(TPainterKind::HTML); }
};

}  // namespace

// Builds the window, hooks each control's events to Say, and then lets the event loop do the rest:
// a timer prints the positions and a notifier answers the requests on standard input.
int main(int argc, char** argv) {
    // Must exist before the first widget is created.
    platform::ui::TApplication app(argc, argv);
    // Set before any picture is loaded below. The slash is appended here, so the argument can be
    // given without one.
    if (argc > 1) platform::ui::SetResourceFolder(std::string(argv[1]) + "/");

    // The controls are created with new but belong to this window, which deletes them. It is
    // declared after the application and so goes away before it.
    QWidget window;
    window.setWindowTitle("Controls gallery");
    window.setGeometry(0, 0, 780, 560);

    auto* textured = new TTextureTabSet(&window);
    textured->setGeometry(10, 10, 30, 320);
    AddTabs(textured);
    const char* textures[] = {"HERFST", "MAGICBLUE", "MOS", "PURPLE"};
    // Texture i goes to tab i, so Dream gets HERFST and Journal gets PURPLE.
    for (int i = 0; i < 4; ++i) textured->Tabs().GetItem(i)->SetBackground(platform::ui::LoadResourceImage(textures[i]));
    textured->SetBookShadow(platform::ui::LoadResourceImage("SHADOW"));
    textured->SetWallPaper(platform::ui::LoadResourceImage("GRIJSVLECHTWERK"));
    textured->Loaded();
    // Selected before OnTabSwitch is set, so the starting position does not appear among the
    // printed events.
    textured->SetTabIndex(0);
    textured->OnTabSwitch = [](QObject*, int from, int to) {
        Say("TabSwitch " + std::to_string(from) + ">" + std::to_string(to));
    };

    auto* plain = new TTextureTabSet(&window);
    plain->setGeometry(50, 10, 30, 320);
    AddTabs(plain);
    plain->Loaded();
    // The second set has the same tabs but no pictures, and is switched to plain drawing. It has
    // no handler, so its tab switches print nothing.
    plain->SetTextured(false);
    plain->SetTabIndex(1);

    auto* edit = new THintEdit(&window);
    edit->setGeometry(100, 10, 300, 26);
    for (const char* p : {"theme:", "main:", "sub:", "lucid:", "psi:", "incubated:"}) edit->Prefixes().Add(p);
    edit->OnPrefixComplete = [](QObject*, const std::string& prefix, const std::string& text, std::string& added,
                                bool& done) {
        // For the other three prefixes added and done stay as they came in, which means no
        // completion.
        if (prefix != "theme:" && prefix != "main:" && prefix != "sub:") return;
        // The first match in this order wins: "F" completes to Flying, and it takes "Fa" to reach
        // Falling. A word typed in full is no longer shorter than the theme and is not completed.
        for (const std::string theme : {"Flying", "Falling", "Water"})
            if (text.size() < theme.size() && platform::SameText(theme.substr(0, text.size()), text)) {
                // Only the missing end is handed back: for "Fa" that is "lling".
                added = theme.substr(text.size());
                done = true;
                return;
            }
    };
    edit->OnPrefixedSearch = [](QObject*, const std::string& prefix, const std::string& text) {
        Say("PrefixedSearch " + prefix + "|" + text);
    };
    edit->OnSearch = [edit](QObject*) { Say("Search " + edit->Text()); };

    auto* dream = new TDreamList(&window);
    dream->setGeometry(100, 50, 200, 340);
    AddChapter(dream->ChapterModel(), "Characters:", {"Mother", "A stranger"});
    AddChapter(dream->ChapterModel(), "Own emotions:", {"Joy"});
    // A chapter without members, so that a title with nothing under it is on show too.
    AddChapter(dream->ChapterModel(), "Witnessed emotions:", {});
    AddChapter(dream->ChapterModel(), "Objects (locations):", {"Lighthouse", "Beach"});
    AddChapter(dream->ChapterModel(), "Social interactions:", {"Friendly: Mother"});
    dream->OnRMouseUp = [](QObject*, TChapter* chapter) { Say("RMouseUp " + chapter->Title); };
    dream->OnDblClick = [dream](QObject*) {
        // Prints the number of rows and the flag of the first chapter, where 1 means that its
        // members are listed.
        Say("DblClick rows=" + std::to_string(dream->ItemCount()) +
            " open=" + std::to_string(dream->Chapters().GetItem(0)->Collapsed));
    };

    auto* toc = new TIntelliList(&window);
    toc->setGeometry(310, 50, 200, 340);
    AddChapter(toc->ChapterModel(), "Analysis chapters", {"Description", "Associations", "Interpretation"});
    // The index counts within the chapter and is -1 for the chapter's title.
    toc->OnSelChanged = [](QObject*, TChapter* chapter, int index) {
        Say("SelChanged " + chapter->Title + " " + std::to_string(index));
    };

    auto* html = new THTMLList(&window);
    html->setGeometry(520, 50, 240, 340);
    AddChapter(html->ChapterModel(), "Tagged <B>rows</B>", {"plain line", "<U>underlined</U> and <I>grey</I>"});
    // Derives the rows from the model filled just above, before the window is shown.
    html->RebuildItems();

    auto* base = new TBaseListBox(&window);
    base->setGeometry(100, 400, 200, 140);
    for (const char* line : {"Date", "Title", "Description", "Notes"}) base->AddItem(line);
    base->SetItemIndex(1);

    window.show();
    window.activateWindow();
    // Asked for after the window is activated, so that typed keys go to the edit from the start.
    edit->setFocus();

    // The test's requests: "paint" for a screen it can read.
    QSocketNotifier input(0, QSocketNotifier::Read);
    // Lives outside the handler because a read may end in the middle of a line; the rest is kept
    // for the next call.
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        // Called only when the descriptor is readable, so it does not hold up the event loop.
        // Input beyond 256 bytes makes the notifier fire again.
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) {
            // At the end of the input the descriptor stays readable and the notifier would fire
            // without pause. The window itself keeps running.
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, static_cast<size_t>(n));
        // Handles all complete lines received so far: "paint\npa" gives one request and leaves
        // "pa" waiting.
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string request = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            // Other lines are dropped without an answer.
            if (request != "paint") continue;
            // repaint() paints before it returns, where update() would only schedule it. The
            // answer has to come after both this and the sync.
            window.repaint();
            QGuiApplication::sync();
            Say("painted");
        }
    });

    // Positions are known once the window is on the screen.
    QTimer::singleShot(300, [&] {
        // Runs from the event loop, after the window has had time to appear. Printed any earlier,
        // the screen positions could still change.
        SayGeometry("textured", textured);
        SayGeometry("plain", plain);
        SayGeometry("dreamlist", dream);
        SayGeometry("intellilist", toc);
        SayGeometry("htmllist", html);
        SayGeometry("baselist", base);
        SayGeometry("edit", edit);
        // Areas whose colour the test reads: the tabs Dream and Analysis, the first title row of
        // the dream list and the first line of the table of contents.
        SayArea("textured-dream", textured, textured->TabRect(0));
        SayArea("plain-analysis", plain, plain->TabRect(1));
        // ItemRect is in viewport coordinates; passing the list itself would leave out its frame.
        SayArea("dreamlist-title", dream->viewport(), dream->ItemRect(0));
        SayArea("intellilist-line", toc->viewport(), toc->ItemRect(1));
        SayPoint("symbol", textured, textured->TabRect(2).center());
        SayPoint("dream-tab", textured, textured->TabRect(0).center());
        SayPoint("characters", dream->viewport(), dream->ItemRect(0).center());
        // Taken from the rows as they are now. The point lies 30 pixels below the last one, where
        // there is no row to hit; opening a chapter later moves the rows but not the printed
        // point.
        const QRect last = dream->ItemRect(dream->ItemCount() - 1);
        SayPoint("below-last", dream->viewport(), QPoint(20, last.bottom() + 30));
        SayPoint("edit-centre", edit, edit->rect().center());
        SayColor("menu", platform::clMenu);
        SayColor("window", platform::clWindow);
        SayColor("btnface", platform::clBtnFace);
        // Comes last, so a reader that has seen it holds all positions and colours.
        Say("ready");
    });
    // The handlers refer to local variables of main(), which stay alive until the loop ends.
    return app.exec();
}
