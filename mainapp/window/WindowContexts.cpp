#include "mainapp/window/WindowContexts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <map>

#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/shared/Folders.h"
#include "mainapp/startup/AppState.h"
#include "mainapp/window/DravonaApp.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/program/Application.h"

namespace mainapp {

namespace {

using P = TLayoutPart;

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

int Extent(const QSplitter* s) {
    const QRect r = s->contentsRect();
    return s->orientation() == Qt::Horizontal ? r.width() : r.height();
}

// The room of a two-pane splitter without its handle (while both panes are shown).
int Room(const QSplitter* s) {
    int room = Extent(s);
    if (s->count() == 2 && !s->widget(0)->isHidden() && !s->widget(1)->isHidden()) room -= s->handleWidth();
    return std::max(room, 0);
}

int Pane(const QSplitter* s, int index) {
    const QList<int> sizes = s->sizes();
    return index < sizes.size() ? sizes[index] : 0;
}

// Gives the pane at index the value, clamped to the splitter's room; the other pane the rest.
void SetPane(QSplitter* s, int index, int value) {
    const int room = Room(s);
    const int v = std::clamp(value, 0, room);
    QList<int> sizes{0, 0};
    sizes[index] = v;
    sizes[1 - index] = room - v;
    s->setSizes(sizes);
}

// Lays out a splitter that is not on the screen (a notebook page not shown) at its geometry, so
// that its panes have their real sizes.
void LayOutHidden(QSplitter* s) {
    if (s == nullptr || s->isVisible()) return;
    QResizeEvent resize(s->size(), s->size());
    QCoreApplication::sendEvent(s, &resize);
}

}  // namespace

bool TWidgetPanel::Visible() const { return widget_ && !widget_->isHidden(); }

// A menu action as the switcher sees it: its own visible and enabled state. It has no sub-items
// of its own to offer; the journal's menus are filled through the window's menu adapter.
class TWindowContexts::TActionItem : public journal::IMenuItem {
public:
    explicit TActionItem(QAction* action) : action_(action) {}
    std::string Name() const override { return action_ ? action_->objectName().toStdString() : std::string(); }
    std::string Caption() const override { return action_ ? action_->text().toStdString() : std::string(); }
    bool IsSeparator() const override { return action_ && action_->isSeparator(); }
    std::int32_t Tag() const override { return action_ ? action_->data().toInt() : 0; }
    journal::TMenuClick Click() const override { return journal::TMenuClick::None; }
    bool Visible() const override { return action_ && action_->isVisible(); }
    void SetVisible(bool visible) override {
        if (action_) action_->setVisible(visible);
    }
    bool Enabled() const override { return action_ && action_->isEnabled(); }
    void SetEnabled(bool enabled) override {
        if (action_) action_->setEnabled(enabled);
    }
    int Count() const override { return 0; }
    IMenuItem* Items(int) override { return nullptr; }
    IMenuItem* InsertItem(int, const std::string&, std::int32_t, journal::TMenuClick) override { return nullptr; }
    IMenuItem* InsertSeparator(int) override { return nullptr; }
    void FreeItem(int) override {}

private:
    QPointer<QAction> action_;
};

// The tool-bar buttons and menu actions of the clipboard and format commands.
class TWindowContexts::TCommands : public IEditCommands {
public:
    explicit TCommands(TDravonaApp& window) : window_(window) {
        const std::pair<TEditCommand, const char*> buttons[] = {
            {TEditCommand::CutBtn, "CutBtn"},       {TEditCommand::CopyBtn, "CopyBtn"},
            {TEditCommand::PasteBtn, "PasteBtn"},   {TEditCommand::NormalBtn, "NormalBtn"},
            {TEditCommand::BoldBtn, "BoldBtn"},     {TEditCommand::ItalicBtn, "ItalicBtn"},
            {TEditCommand::UnderlineBtn, "UnderlineBtn"}};
        for (const auto& [command, name] : buttons) buttons_[command] = window.findChild<QWidget*>(name);
        const std::pair<TEditCommand, const char*> actions[] = {
            {TEditCommand::Cut1, "Cut1"},     {TEditCommand::Copy1, "Copy1"},     {TEditCommand::Paste1, "Paste1"},
            {TEditCommand::SelectAll1, "SelectAll1"}, {TEditCommand::Normal1, "Normal1"}, {TEditCommand::Bold1, "Bold1"},
            {TEditCommand::Italic1, "Italic1"}, {TEditCommand::Underline1, "Underline1"}};
        for (const auto& [command, name] : actions) actions_[command] = window.Action(name);
    }
    void SetEnabled(TEditCommand command, bool enabled) override {
        if (auto b = buttons_.find(command); b != buttons_.end() && b->second) b->second->setEnabled(enabled);
        if (auto a = actions_.find(command); a != actions_.end() && a->second) a->second->setEnabled(enabled);
    }
    bool Enabled(TEditCommand command) const override {
        if (auto b = buttons_.find(command); b != buttons_.end()) return b->second && b->second->isEnabled();
        if (auto a = actions_.find(command); a != actions_.end()) return a->second && a->second->isEnabled();
        return false;
    }
    std::optional<bool> DreamTableEmpty() const override {
        journal::TDreamModule* module = window_.DreamModule();
        if (module == nullptr) return std::nullopt;
        return module->DreamTable().IsEmpty();
    }

private:
    TDravonaApp& window_;
    std::map<TEditCommand, QPointer<QWidget>> buttons_;
    std::map<TEditCommand, QPointer<QAction>> actions_;
};

// The main window's splitters and panels as the layout keeper measures and sizes them.
class TWindowContexts::TGeometry : public ILayoutGeometry {
public:
    explicit TGeometry(TDravonaApp& window) : window_(window) {
        for (const char* name : {"HorzDescriptionSplitter", "VertDescriptionSplitter", "AnalysisSplitter", "TocSplitter",
                                 "DictSplitter", "DaySplitter", "DiaryTocSplitter"}) {
            auto* handle = window.findChild<QSplitterHandle*>(name);
            splitters_[name] = handle != nullptr ? handle->splitter() : nullptr;
        }
    }

    QSplitter* Splitter(const char* name) const { return splitters_.at(name); }

    // Lays out the notebook pages that are not shown, then the splitters inside them, so every
    // splitter's panes have their sizes before they are read or set.
    void LayOutPages() const {
        for (const char* name : {"MainNotebook", "DreamNotebook"}) {
            auto* notebook = window_.findChild<QStackedWidget*>(name);
            if (notebook == nullptr) continue;
            for (int i = 0; i < notebook->count(); ++i) {
                QWidget* page = notebook->widget(i);
                if (page == notebook->currentWidget() && page->isVisible()) continue;
                page->setGeometry(notebook->contentsRect());
                LayOutHidden(qobject_cast<QSplitter*>(page));
            }
        }
        for (const char* name : {"TocSplitter", "DiaryTocSplitter"}) LayOutHidden(Splitter(name));
    }

    TLayoutWindowState WindowState() const override {
        const Qt::WindowStates state = window_.windowState();
        if (state & Qt::WindowMinimized) return TLayoutWindowState::Minimized;
        if (state & Qt::WindowMaximized) return TLayoutWindowState::Maximized;
        return TLayoutWindowState::Normal;
    }
    int ClientHeight() const override {
        return window_.centralWidget() != nullptr ? window_.centralWidget()->height() : window_.height();
    }
    int ScreenHeight() const override {
        const QScreen* screen = window_.screen() != nullptr ? window_.screen() : QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->geometry().height() : 0;
    }
    int Top(TLayoutPart part) const override {
        switch (part) {
            case P::HorzDescriptionSplitter: return Pane(Splitter("HorzDescriptionSplitter"), 0);
            case P::TocSplitter: return Pane(Splitter("TocSplitter"), 0);
            case P::DictSplitter: return Pane(Splitter("DictSplitter"), 0);
            case P::DaySplitter: return Pane(Splitter("DaySplitter"), 0);
            default: return Widget(part) != nullptr ? Widget(part)->y() : 0;
        }
    }
    int Left(TLayoutPart part) const override {
        switch (part) {
            case P::AnalysisSplitter: return Pane(Splitter("AnalysisSplitter"), 0);
            case P::DiaryTocSplitter: return Pane(Splitter("DiaryTocSplitter"), 0);
            default: return Widget(part) != nullptr ? Widget(part)->x() : 0;
        }
    }
    int Width(TLayoutPart part) const override {
        switch (part) {
            case P::DescriptionListsPanel: return Pane(Splitter("VertDescriptionSplitter"), 1);
            case P::NotesListPanel: return Pane(Splitter("AnalysisSplitter"), 0);
            case P::DiaryPanel: return Pane(Splitter("DiaryTocSplitter"), 0);
            default: return Widget(part) != nullptr ? Widget(part)->width() : 0;
        }
    }
    int Height(TLayoutPart part) const override {
        switch (part) {
            case P::DreamTitlePanel: return Pane(Splitter("HorzDescriptionSplitter"), 0);
            case P::ExcercisePanel: return Pane(Splitter("TocSplitter"), 1);
            case P::MorveViewer: return Pane(Splitter("DictSplitter"), 1);
            case P::DiaryGrid: return Pane(Splitter("DaySplitter"), 0);
            case P::HorzDescriptionSplitter: return Splitter("HorzDescriptionSplitter")->handleWidth();
            case P::TocSplitter: return Splitter("TocSplitter")->handleWidth();
            case P::DictSplitter: return Splitter("DictSplitter")->handleWidth();
            case P::DaySplitter: return Splitter("DaySplitter")->handleWidth();
            default: return Widget(part) != nullptr ? Widget(part)->height() : 0;
        }
    }
    // Each change lays out the pages not shown again, so the splitters inside them see their
    // panes' new room at once, as aligned panels do.
    void SetWidth(TLayoutPart part, int value) override {
        switch (part) {
            case P::DescriptionListsPanel: SetPane(Splitter("VertDescriptionSplitter"), 1, value); break;
            case P::NotesListPanel: SetPane(Splitter("AnalysisSplitter"), 0, value); break;
            case P::DiaryPanel: SetPane(Splitter("DiaryTocSplitter"), 0, value); break;
            default: return;
        }
        LayOutPages();
    }
    void SetHeight(TLayoutPart part, int value) override {
        switch (part) {
            case P::DreamTitlePanel: SetPane(Splitter("HorzDescriptionSplitter"), 0, value); break;
            case P::ExcercisePanel: SetPane(Splitter("TocSplitter"), 1, value); break;
            case P::MorveViewer: SetPane(Splitter("DictSplitter"), 1, value); break;
            case P::DiaryGrid: SetPane(Splitter("DaySplitter"), 0, value); break;
            default: return;
        }
        LayOutPages();
    }

private:
    QWidget* Widget(TLayoutPart part) const {
        switch (part) {
            case P::Toolbar: return window_.findChild<QWidget*>("Toolbar");
            case P::StatusPanel: return window_.findChild<QWidget*>("StatusPanel");
            case P::MainNotebook: return window_.findChild<QWidget*>("MainNotebook");
            case P::DreamNotebook: return window_.findChild<QWidget*>("DreamNotebook");
            default: return nullptr;
        }
    }

    TDravonaApp& window_;
    std::map<std::string, QSplitter*> splitters_;
};

TWindowContexts::TWindowContexts(TDravonaApp& window) : QObject(&window), window_(window) {
    setObjectName("WindowContexts");
    for (const char* name : {"DescriptionListsPanel", "NotesListPanel", "DiaryPanel"})
        panels_.push_back(std::make_unique<TWidgetPanel>(window.findChild<QWidget*>(name)));
    for (const char* name : {"Context1", "Label1", "AnalysisField1", "DiaryField1"})
        items_.push_back(std::make_unique<TActionItem>(window.Action(name)));
    commands_ = std::make_unique<TCommands>(window);
    geometry_ = std::make_unique<TGeometry>(window);
    keeper_ = std::make_unique<TLayOutManager>(*geometry_, window.PondLog(), std::string());

    // The client pane of each splitter takes every resize; the remembered pane keeps its size.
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
    // The designed positions.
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

    keeper_->ScalesListWidth = kDesignedScalesListWidth;
    keeper_->AnalysisListWidth = kDesignedAnalysisListWidth;
    keeper_->SetLastHorzDescSplitt(kDesignedDreamTitleHeight);

    // The page commands switch this window's Context menu while it lives.
    window.Commands().Pages().ContextSwitchPage = [this](int fromIndex, int toIndex) {
        mainapp::ContextSwitchPage(center_, fromIndex, toIndex);
    };
    WireSplitters();
    clipboardKeys_ = new TClipboardKeyFilter(window.Action("Cut1"), window.Action("Copy1"), window.Action("Paste1"),
                                             window.Action("SelectAll1"), this);
    for (const char* name : {"DBMemo1a", "DBMemo2a", "DBMemo3", "SearchEdit", "DreamViewer", "MorveViewer"})
        clipboardKeys_->Install(window.findChild<QWidget*>(name));
    window.installEventFilter(this);
}

TWindowContexts::~TWindowContexts() { window_.Commands().Pages().ContextSwitchPage = nullptr; }

IEditCommands& TWindowContexts::Commands() noexcept { return *commands_; }

ILayoutGeometry& TWindowContexts::Geometry() noexcept { return *geometry_; }

const IContextControl* TWindowContexts::Panel(const QWidget* widget) const {
    for (const auto& panel : panels_)
        if (panel->Widget() == widget) return panel.get();
    return nullptr;
}

void TWindowContexts::PanelChanged(const QWidget* widget) {
    if (const IContextControl* panel = Panel(widget)) ContextControlChanged(center_, panel);
}

void TWindowContexts::FlipDescriptionLists() {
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
    PanelChanged(lists);
}

void TWindowContexts::SetUpMenuContexts() {
    TMenuContextParts parts;
    parts.Context1 = items_[0].get();
    parts.Label1 = items_[1].get();
    parts.AnalysisField1 = items_[2].get();
    parts.DiaryField1 = items_[3].get();
    parts.DescriptionListsPanel = panels_[0].get();
    parts.NotesListPanel = panels_[1].get();
    parts.DiaryPanel = panels_[2].get();
    mainapp::SetUpMenuContexts(center_, parts);
}

void TWindowContexts::RememberWindowState() { keeper_->SetWindowState(geometry_->WindowState()); }

void TWindowContexts::SaveLayout() {
    if (!layoutRestored_ || window_.LocalFolder().MainIniFile().empty()) return;
    keeper_->SetIniFile(window_.LocalFolder().MainIniFile());
    geometry_->LayOutPages();
    keeper_->SaveSplitters();
}

void TWindowContexts::RestoreLayout() {
    if (layoutRestored_) return;
    startingUp_ = true;
    try {
        const std::string& ini = window_.LocalFolder().MainIniFile();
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

void TWindowContexts::FormResize() {
    if (startingUp_ || window_.StartingUp() || !layoutRestored_ || window_.LocalFolder().MainIniFile().empty()) return;
    if (keeper_->StateChanged()) {
        keeper_->SetIniFile(window_.LocalFolder().MainIniFile());
        geometry_->LayOutPages();
        keeper_->SwitchNormalMaximized();
        roomsSwitched_ = true;
    }
    // The splitters take their new room only after this handler: the lists follow once they have.
    if (sharePending_) return;
    sharePending_ = true;
    QTimer::singleShot(0, this, platform::ui::Guarded([this] { ShareListRooms(); }));
}

void TWindowContexts::ShareListRooms() {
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

void TWindowContexts::ScaleList(QSplitter* splitter, int roomBefore) {
    const int list = Pane(splitter, 0);
    const std::int64_t scaled = (std::int64_t{list} * Room(splitter) + roomBefore / 2) / roomBefore;
    SetPane(splitter, 0, static_cast<int>(scaled));
    geometry_->LayOutPages();
    // The dream list's height is the one the keeper remembers (the moved splitter's rule).
    const QWidget* notebook = window_.findChild<QWidget*>("DreamNotebook");
    if (splitter == geometry_->Splitter("HorzDescriptionSplitter") && notebook != nullptr && notebook->height() > 0)
        keeper_->SetLastHorzDescSplitt(Pane(splitter, 0));
}

bool TWindowContexts::eventFilter(QObject* watched, QEvent* event) {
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

void TWindowContexts::WireSplitters() {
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
