#include "mainapp/window/WindowLayout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QSplitter>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "mainapp/startup/AppState.h"
#include "mainapp/window/LayOutManager.h"
#include "mainapp/window/SplitterGeometry.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/program/Application.h"

namespace mainapp {

namespace {

// The designed layout of the 567 x 441 window: what stays where the user's file has nothing.
// Each number sizes the pane the file remembers (the exercises and the dictionary viewer are the
// lower panes); given to the client pane above them instead, the lower pane kept the rest of
// the designed room and left the table of contents one line high.
constexpr int kDesignedDreamTitleHeight = 140;
constexpr int kDesignedScalesListWidth = 150;
constexpr int kDesignedAnalysisListWidth = 124;
constexpr int kDesignedExerciseHeight = 100;
constexpr int kDesignedMorveViewerHeight = 140;
constexpr int kDesignedDiaryGridHeight = 140;
constexpr int kDesignedDiaryListWidth = 124;
// The rest of a designed splitter: the client pane takes what is left at the first layout.
constexpr int kDesignedClientPane = 300;

// A splitter moved this close to the left edge leaves the remembered width alone.
constexpr int kLowestSideListLeft = 30;
// No pane of a splitter can be made smaller than this.
constexpr int kSplitterMinSize = 30;
// Both dictionary-page viewers must stay taller than this for a move to count.
constexpr int kLowestViewerHeight = 20;

// The lists that share the room of a resize: the splitter above each editor, the list its first
// pane, and the layout key that stores its height.
const std::pair<const char*, const char*> kListSplitters[] = {{"HorzDescriptionSplitter", "HorzDescriptionSplitter"},
                                                              {"DaySplitter", "HorzDiarySplitter"}};

// When a maximised window shows without a window manager, no resize may come: the first restore
// waits this long for one.
constexpr int kMaximisedShowWaitMs = 1000;

int Room(const QSplitter* s) { return TSplitterGeometry::Room(s); }
int Pane(const QSplitter* s, int index) { return TSplitterGeometry::Pane(s, index); }

}  // namespace

TWindowLayout::TWindowLayout(QMainWindow& window, ILayoutWindow& owner, journal::TPondLog& log)
    : QObject(&window), window_(window), owner_(owner) {
    setObjectName("WindowLayout");
    geometry_ = std::make_unique<TSplitterGeometry>(window);
    keeper_ = std::make_unique<TLayOutManager>(*geometry_, log, std::string());
    SetUpSplitters();
    keeper_->ScalesListWidth = kDesignedScalesListWidth;
    keeper_->AnalysisListWidth = kDesignedAnalysisListWidth;
    keeper_->SetLastHorzDescSplitt(kDesignedDreamTitleHeight);
    WireSplitters();
    window.installEventFilter(this);
}

TWindowLayout::~TWindowLayout() = default;

void TWindowLayout::SetUpSplitters() {
    const std::pair<const char*, int> clientPane[] = {
        {"HorzDescriptionSplitter", 1}, {"VertDescriptionSplitter", 0}, {"AnalysisSplitter", 1}, {"TocSplitter", 0},
        {"DictSplitter", 0}, {"DaySplitter", 1}, {"DiaryTocSplitter", 1}};
    for (const auto& [name, client] : clientPane) {
        QSplitter* s = geometry_->Splitter(name);
        if (s == nullptr) continue;
        s->setStretchFactor(client, 1);
        s->setStretchFactor(1 - client, 0);
        s->setChildrenCollapsible(false);
        for (int i = 0; i < s->count(); ++i) {
            if (s->orientation() == Qt::Horizontal)
                s->widget(i)->setMinimumWidth(kSplitterMinSize);
            else
                s->widget(i)->setMinimumHeight(kSplitterMinSize);
        }
    }
    const std::pair<const char*, QList<int>> designed[] = {
        {"HorzDescriptionSplitter", {kDesignedDreamTitleHeight, kDesignedClientPane}},
        {"VertDescriptionSplitter", {kDesignedClientPane, kDesignedScalesListWidth}},
        {"AnalysisSplitter", {kDesignedAnalysisListWidth, kDesignedClientPane}},
        {"TocSplitter", {kDesignedClientPane, kDesignedExerciseHeight}},
        {"DictSplitter", {kDesignedClientPane, kDesignedMorveViewerHeight}},
        {"DaySplitter", {kDesignedDiaryGridHeight, kDesignedClientPane}},
        {"DiaryTocSplitter", {kDesignedDiaryListWidth, kDesignedClientPane}}};
    for (const auto& [name, sizes] : designed)
        if (QSplitter* s = geometry_->Splitter(name)) s->setSizes(sizes);
}

void TWindowLayout::FlipDescriptionLists() {
    auto* splitter = window_.findChild<QSplitter*>("DreamEntering");
    auto* lists = window_.findChild<QWidget*>("DescriptionListsPanel");
    if (!lists->isHidden()) {
        lists->setVisible(false);
    } else {
        // The lists come back at their remembered width; the editor gives up that and the handle.
        const int editor = splitter->sizes().value(0);
        int width = keeper_->ScalesListWidth;
        if (width <= 0) width = lists->sizeHint().width();
        lists->setVisible(true);
        splitter->setSizes({editor - width - splitter->handleWidth(), width});
    }
}

void TWindowLayout::RememberWindowState() { keeper_->SetWindowState(geometry_->WindowState()); }

void TWindowLayout::SaveLayout() {
    if (!layoutRestored_ || owner_.LayoutIniFile().empty()) return;
    keeper_->SetIniFile(owner_.LayoutIniFile());
    geometry_->LayOutPages();
    keeper_->SaveSplitters();
}

void TWindowLayout::RestoreLayout() {
    if (layoutRestored_) return;
    startingUp_ = true;
    try {
        const std::string& ini = owner_.LayoutIniFile();
        if (!ini.empty()) {
            keeper_->SetIniFile(ini);
            std::vector<QSplitter*> designed;  // the lists whose height the file does not hold
            {
                platform::TIniFile file(ini);
                for (const auto& [name, key] : kListSplitters)
                    if (!file.ValueExists(keeper_->SectionName(), key)) designed.push_back(geometry_->Splitter(name));
            }
            geometry_->LayOutPages();
            // The window's height beyond the designed one went to the client panes alone; the
            // lists take their share before the keeper reads them and sizes the panes below.
            const int grown = window_.height() - kDesignedWindowHeight;
            for (QSplitter* s : designed)
                if (s != nullptr && grown > 0 && Room(s) > grown) ScaleList(s, Room(s) - grown);
            keeper_->RestoreSplitters();
            for (const auto& [name, key] : kListSplitters)
                if (QSplitter* s = geometry_->Splitter(name)) listRooms_[s] = Room(s);
        }
    } catch (...) {
        startingUp_ = false;
        layoutRestored_ = true;
        throw;
    }
    startingUp_ = false;
    layoutRestored_ = true;
    if (OnLayoutRestored) OnLayoutRestored();
}

void TWindowLayout::FormResize() {
    if (startingUp_ || owner_.StartingUp() || !layoutRestored_ || owner_.LayoutIniFile().empty()) return;
    if (keeper_->StateChanged()) {
        keeper_->SetIniFile(owner_.LayoutIniFile());
        geometry_->LayOutPages();
        keeper_->SwitchNormalMaximized();
        roomsSwitched_ = true;
    }
    // The splitters take their new room only after this handler: the lists follow once they have.
    if (sharePending_) return;
    sharePending_ = true;
    QTimer::singleShot(0, this, platform::ui::Guarded([this] { ShareListRooms(); }));
}

void TWindowLayout::ShareListRooms() {
    sharePending_ = false;
    if (startingUp_ || !layoutRestored_) return;
    geometry_->LayOutPages();
    for (const auto& [name, key] : kListSplitters) {
        QSplitter* s = geometry_->Splitter(name);
        if (s == nullptr) continue;
        const auto before = listRooms_.find(s);
        if (!roomsSwitched_ && before != listRooms_.end() && before->second > 0 && before->second != Room(s))
            ScaleList(s, before->second);
        listRooms_[s] = Room(s);
    }
    roomsSwitched_ = false;
}

void TWindowLayout::ScaleList(QSplitter* splitter, int roomBefore) {
    const int list = Pane(splitter, 0);
    const std::int64_t scaled = (std::int64_t{list} * Room(splitter) + roomBefore / 2) / roomBefore;
    TSplitterGeometry::SetPane(splitter, 0, static_cast<int>(scaled));
    geometry_->LayOutPages();
    // The dream list's height is the one the keeper remembers (the moved splitter's rule).
    const QWidget* notebook = window_.findChild<QWidget*>("DreamNotebook");
    if (splitter == geometry_->Splitter("HorzDescriptionSplitter") && notebook != nullptr && notebook->height() > 0)
        keeper_->SetLastHorzDescSplitt(Pane(splitter, 0));
}

bool TWindowLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    const auto restore = platform::ui::Guarded([this] { RestoreLayout(); });
    switch (event->type()) {
        case QEvent::Show:
            if (!shown_) {
                shown_ = true;
                if (window_.windowState() & Qt::WindowMaximized) {
                    waitingForMaximised_ = true;
                    QTimer::singleShot(kMaximisedShowWaitMs, this, restore);
                } else {
                    QTimer::singleShot(0, this, restore);
                }
            }
            break;
        case QEvent::Resize:
            if (waitingForMaximised_) {
                waitingForMaximised_ = false;
                QTimer::singleShot(0, this, restore);
            }
            platform::ui::Guarded([this] { FormResize(); })();
            break;
        case QEvent::WindowStateChange:
            platform::ui::Guarded([this] { FormResize(); })();
            break;
        default:
            break;
    }
    return false;
}

void TWindowLayout::WireSplitters() {
    auto visible = [this](const char* name) {
        const QWidget* w = window_.findChild<QWidget*>(name);
        return w != nullptr && !w->isHidden();
    };
    auto height = [this](const char* name) {
        const QWidget* w = window_.findChild<QWidget*>(name);
        return w != nullptr ? w->height() : 0;
    };
    auto on = [this](const char* name, std::function<void(QSplitter*)> moved) {
        QSplitter* s = geometry_->Splitter(name);
        if (s == nullptr) return;
        QObject::connect(s, &QSplitter::splitterMoved, this,
                         platform::ui::Guarded([s, moved = std::move(moved)] { moved(s); }));
    };
    on("VertDescriptionSplitter", [this, visible](QSplitter* s) {
        if (visible("VertDescriptionSplitter") && visible("DescriptionListsPanel") && Pane(s, 0) > kLowestSideListLeft)
            keeper_->ScalesListWidth = Pane(s, 1);
    });
    on("AnalysisSplitter", [this, visible](QSplitter* s) {
        if (visible("AnalysisSplitter") && visible("NotesListPanel") && Pane(s, 0) > kLowestSideListLeft)
            keeper_->AnalysisListWidth = Pane(s, 0);
    });
    on("HorzDescriptionSplitter", [this, height](QSplitter* s) {
        if (height("DreamNotebook") > 0) keeper_->SetLastHorzDescSplitt(Pane(s, 0));
    });
    on("TocSplitter", [this, height](QSplitter* s) {
        if (height("ExcercisePanel") > 0) keeper_->SetLastExerciseSplitt(Pane(s, 0));
    });
    on("DictSplitter", [this, height](QSplitter* s) {
        if (height("DreamViewer") > kLowestViewerHeight && height("MorveViewer") > kLowestViewerHeight)
            keeper_->SetLastDictSplitt(Pane(s, 0));
    });
}

}  // namespace mainapp
