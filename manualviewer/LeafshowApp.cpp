/*
 * Runs the viewer's window: the constructor builds the widgets, connects them, and LoadState then
 * restores the window and font and fills the tree through TTreeSink. pages_ and nodes_ grow
 * together in that sink, and the router gets its files in the same order, so one index means the
 * same node in all three. Selecting a node leads through TreeViewChange to the page view, while a
 * clicked link goes through the router, which either selects a node, so taking the same path, or
 * acts on the view or desktop directly. Closing the window or choosing a font saves the state.
 */
#include "manualviewer/LeafshowApp.h"

#include <QApplication>

#include <algorithm>

#include <QBitmap>
#include <QCloseEvent>
#include <QFontDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manualviewer/HelpState.h"
#include "manualviewer/ViewerState.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/core/process/Process.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/CurrentPrinter.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace manualviewer {

using platform::ui::FromQString;
using platform::ui::ToQString;

namespace {

// The values are positions in bookPictures_, so they must follow the order in which
// LoadBookPictures loads the names.
enum TBookPicture { kClosedBook = 0, kOpenedBook = 1, kBookPage = 2 };
constexpr int kTreeWidth = 193;  // the tree's designed width, in pixels
// The item data role that holds the address of a node's TPageInfo; AddNode writes it and PageInfo
// reads it back.
constexpr int kPageInfoRole = Qt::UserRole + 1;

}  // namespace

// Puts the nodes THelpState builds into the form's tree view, each carrying its page data.
class TLeafshowApp::TTreeSink : public TNodeSink {
public:
    explicit TTreeSink(TLeafshowApp& form) : form_(form) {}
    void BeginUpdate() override { form_.treeView_->setUpdatesEnabled(false); }
    void EndUpdate() override { form_.treeView_->setUpdatesEnabled(true); }
    TNode AddNode(TNode Parent, const std::string& Text, std::unique_ptr<TPageInfo> Info) override {
        // Parent is a handle this method returned earlier, an item pointer passed as void*, so the
        // cast gives back the same item. The constructor used appends the new item as the last
        // child, or as the last top node.
        auto* item = Parent ? new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(Parent))
                            : new QTreeWidgetItem(form_.treeView_);
        item->setText(0, ToQString(Text));
        // The item stores a bare address and owns nothing. Moving the unique_ptr into pages_ on
        // the next line does not move the TPageInfo itself, so the address stays valid even when
        // the vector grows.
        item->setData(0, kPageInfoRole, QVariant::fromValue(reinterpret_cast<quintptr>(Info.get())));
        form_.pages_.push_back(std::move(Info));
        form_.nodes_.push_back(item);
        return item;
    }

private:
    TLeafshowApp& form_;
};

TLeafshowApp::TLeafshowApp(const std::string& ProgramFile, QWidget* parent)
    : QMainWindow(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName("LeafshowApp");
    setWindowTitle("Leafshow - Dravona Suite Manuals");
    setGeometry(200, 112, 696, 521);
    setWindowIcon(QIcon(QPixmap::fromImage(platform::ui::LoadResourceImage("LEAFSHOW"))));

    auto* notebook = new QWidget(this);
    notebook->setObjectName("Notebook1");
    auto* page = new QVBoxLayout(notebook);
    page->setContentsMargins(0, 0, 0, 0);
    splitter1_ = new QSplitter(Qt::Horizontal, notebook);
    splitter1_->setObjectName("Splitter1");
    splitter1_->setHandleWidth(3);
    splitter1_->setChildrenCollapsible(false);
    page->addWidget(splitter1_);
    setCentralWidget(notebook);

    treeView_ = new QTreeWidget(splitter1_);
    treeView_->setObjectName("TreeView");
    treeView_->setHeaderHidden(true);
    treeView_->setIndentation(19);
    treeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView_->setSelectionMode(QAbstractItemView::SingleSelection);
    treeView_->setUniformRowHeights(true);
    // The selection stays visible while the page view has the focus.
    QPalette treeColours = treeView_->palette();
    treeColours.setColor(QPalette::Inactive, QPalette::Highlight, treeColours.color(QPalette::Active, QPalette::Highlight));
    treeColours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treeColours.color(QPalette::Active, QPalette::HighlightedText));
    treeView_->setPalette(treeColours);

    auto* panel1 = new QFrame(splitter1_);
    panel1->setObjectName("Panel1");
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* panelLayout = new QVBoxLayout(panel1);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    view_ = new platform::ui::THTMLView(panel1);
    view_->setObjectName("HTMLViewer1");
    panelLayout->addWidget(view_);
    // Factors 0 and 1 give extra width to the page panel when the window is resized, and the tree
    // keeps its own.
    splitter1_->setStretchFactor(0, 0);
    splitter1_->setStretchFactor(1, 1);
    // With the 3 pixel handle, the page panel gets 696 - 193 - 3 = 500 pixels.
    splitter1_->setSizes({kTreeWidth, 696 - kTreeWidth - 3});

    statusPanel_ = new QLabel(this);
    statusPanel_->setObjectName("StatusPanel");
    statusPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusPanel_->setFixedHeight(18);
    statusBar()->setObjectName("BottomPanel");
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(statusPanel_, 1);

    QMenu* file1 = menuBar()->addMenu("&File");
    file1->setObjectName("File1");
    QAction* printerSetup1 = file1->addAction("Printer &Setup");
    printerSetup1->setObjectName("PrinterSetup1");
    printPage1_ = file1->addAction("&Print Page");
    printPage1_->setObjectName("PrintPage1");
    printPage1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file1->addSeparator()->setObjectName("FileN1");
    exit1_ = file1->addAction("E&xit");
    exit1_->setObjectName("Exit1");
    exit1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* option1 = menuBar()->addMenu("&Options");
    option1->setObjectName("Option1");
    QAction* font1 = option1->addAction("&Font...");
    font1->setObjectName("Font1");

    using platform::ui::Guarded;
    connect(printerSetup1, &QAction::triggered, this, Guarded([this] { PrinterSetup1Click(); }));
    connect(printPage1_, &QAction::triggered, this, Guarded([this] { PrintPage1Click(); }));
    connect(exit1_, &QAction::triggered, this, Guarded([this] { Exit1Click(); }));
    connect(font1, &QAction::triggered, this, Guarded([this] { Font1Click(); }));
    connect(treeView_, &QTreeWidget::currentItemChanged, this, Guarded([this] { TreeViewChange(); }));
    // The icon is looked up when a node opens, not when the signal is connected, so it does not
    // matter that bookPictures_ is still empty here.
    connect(treeView_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        item->setIcon(0, bookPictures_[kOpenedBook]);
    });
    connect(treeView_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        item->setIcon(0, bookPictures_[kClosedBook]);
    });
    view_->OnHotSpotClick = [this](const std::string& url) { HTMLViewer1HotSpotClick(url); };

    RunDialog = [](QDialog& dialog) { return dialog.exec(); };
    OpenOutside = [](const std::string& url) -> std::string {
        const platform::TOpenDocumentResult result = platform::OpenDocument(url);
        // A refusal's own text goes first; a plain failure to start gets a general message, and
        // the empty string at the end means success.
        if (!result.Refusal.empty()) return result.Refusal;
        if (!result.Started) return "The desktop could not open " + url + ".";
        return {};
    };

    // The order matters: LoadState reads iniFile_ and programFolder_, and the node pictures it
    // sets are taken from bookPictures_ by index.
    LoadBookPictures();
    iniFile_ = ViewerIniFile(ProgramFile);
    programFolder_ = platform::ExtractFilePath(ProgramFile);
    LoadState();
}

TLeafshowApp::~TLeafshowApp() {
    // The nodes go before the page data they point to.
    treeView_->clear();
}

void TLeafshowApp::LoadBookPictures() {
    const QColor mask(255, 0, 255);  // fuchsia: the pictures' transparent colour
    for (const char* name : {"CLOSEDBOOK", "OPENEDBOOK", "BOOKPAGE"}) {
        const QImage image = platform::ui::LoadResourceImage(name);
        QPixmap picture = QPixmap::fromImage(image);
        if (!image.isNull()) picture.setMask(QBitmap::fromImage(image.createMaskFromColor(mask.rgb(), Qt::MaskInColor)));
        // A picture that did not load still adds an empty icon, so the later ones keep their
        // TBookPicture positions and indexing stays in range.
        bookPictures_.push_back(image.isNull() ? QIcon() : QIcon(picture));
    }
}

void TLeafshowApp::LoadState() {
    TViewFont font;
    TRestoreState restore;
    TWindowBounds bounds;
    const QRect g = geometry();
    // The geometry designed in the constructor is the starting value handed to RestoreWindow.
    bounds = {g.x(), g.y(), g.width(), g.height()};
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window's own size stands in for the screen's.
    const QSize screenSize = screen ? screen->availableGeometry().size() : QSize(bounds.Width, bounds.Height);
    restore.RestoreWindow(bounds, screenSize.width(), screenSize.height(), iniFile_);
    setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    restore.RestoreFont(font, iniFile_);
    view_->SetDefaultFontName(font.Name);
    view_->SetDefaultFontSize(font.Size);

    manualFolder_ = ReadManualFolder(programFolder_);
    TTreeSink sink(*this);
    try {
        // The builder can be a temporary, since the items belong to the tree view and the page
        // data to pages_ once Build returns.
        THelpState().Build(manualFolder_, sink);
    } catch (const platform::Exception& e) {
        // The viewer opens with the nodes built so far.
        platform::ui::MessageDlg(e.Message(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
    }
    // Needs the finished tree, because the picture depends on whether a node has children.
    SetNodePictures();
    FitTreeToManuals();
    std::vector<std::string> files;
    // Kept in the order of pages_, so the node index the router answers can be used on nodes_
    // directly.
    for (const auto& info : pages_) files.push_back(info->FileName);
    router_.SetNodeFiles(std::move(files));
}

void TLeafshowApp::SetNodePictures() {
    for (QTreeWidgetItem* node : nodes_) {
        // A manual with linked pages starts as a closed book; a manual without any gets the page
        // picture, like the pages themselves.
        node->setIcon(0, bookPictures_[node->childCount() > 0 ? kClosedBook : kBookPage]);
        node->setToolTip(0, node->text(0));
    }
}

void TLeafshowApp::FitTreeToManuals() {
    // The tree is at least its designed width and wide enough for every manual's title; a page
    // title longer than that scrolls, and its hint shows it whole. It never takes more than
    // half of the window.
    treeView_->header()->setStretchLastSection(false);
    treeView_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The frame counts on both sides, with 4 pixels to spare.
    const int frame = 2 * treeView_->frameWidth() + 4;
    treeView_->resizeColumnToContents(0);
    // In a window 696 wide the limit is 348: a column and frame of 250 give 250, one of 100 gives
    // 193, and one of 400 gives 348. The limit is applied last, so in a window 300 wide the tree
    // gets 150 although that is below kTreeWidth.
    const int wanted = std::min(std::max(kTreeWidth, treeView_->columnWidth(0) + frame), width() / 2);
    splitter1_->setSizes({wanted, std::max(1, width() - wanted - splitter1_->handleWidth())});
}

void TLeafshowApp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window can be shown again after being hidden; the flag keeps later showings from changing
    // the selection.
    if (firstPageShown_) return;
    firstPageShown_ = true;
    // Started from the main program's Help Index, the viewer opens on the first page of the
    // first manual, Dravona's, rather than on an empty view.
    if (!nodes_.empty() && treeView_->currentItem() == nullptr) treeView_->setCurrentItem(nodes_.front());
}

void TLeafshowApp::SaveState() {
    // The same frameless rectangle that LoadState gives to setGeometry, so the window does not
    // drift by its frame between runs.
    const QRect g = geometry();
    TSaveState save;
    save.SaveWindow({g.x(), g.y(), g.width(), g.height()}, iniFile_);
    save.SaveFont({view_->DefaultFontName(), view_->DefaultFontSize()}, iniFile_);
}

const TPageInfo* TLeafshowApp::PageInfo(const QTreeWidgetItem* node) const {
    if (!node) return nullptr;
    // An item without this data yields 0, which becomes nullptr.
    return reinterpret_cast<const TPageInfo*>(node->data(0, kPageInfoRole).value<quintptr>());
}

void TLeafshowApp::ShowStatus(const std::string& Text) {
    // The file as it lies on the disk: the tree keeps the pages' names in capitals, and on a file
    // system where letter case counts any other spelling names no file.
    std::string path;
    if (Text.empty() || platform::ResolveFileName(Text, path).Failed()) {
        statusPanel_->setText(ToQString(Text));
        return;
    }
    // The resolved path is taken as UTF-8, while text that names no file goes through ToQString
    // above.
    statusPanel_->setText(QString::fromStdString(path));
}

void TLeafshowApp::TreeViewChange() {
    const TPageInfo* info = PageInfo(treeView_->currentItem());
    // Without a current item, as when the tree is emptied, the view and status stay as they are.
    if (!info) return;
    ShowStatus(info->FileName);
    view_->LoadFromFile(info->FileName);
    if (PageShown) PageShown(info->FileName);
}

void TLeafshowApp::SelectNode(QTreeWidgetItem* node, const std::string& Anchor) {
    // Opens every ancestor, so that the node is visible in the tree.
    for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent()) parent->setExpanded(true);
    treeView_->scrollToItem(node);
    if (treeView_->currentItem() == node) {
        // Already the page shown: go to the anchor, or to the top of the page.
        if (Anchor.empty()) {
            view_->LoadFromFile(PageInfo(node)->FileName);
            if (PageShown) PageShown(PageInfo(node)->FileName);
        } else
            view_->ScrollToAnchor(Anchor);
        return;
    }
    // The change signal is handled before this call returns, so the node's page is loaded by the
    // time the anchor is looked for.
    treeView_->setCurrentItem(node);
    if (!Anchor.empty()) view_->ScrollToAnchor(Anchor);
}

void TLeafshowApp::HTMLViewer1HotSpotClick(const std::string& Url) {
    // The view's current file, not the selected node's, is the base for relative links, since a
    // followed link changes the view without the tree.
    const TLinkRoute route = router_.Route(Url, view_->CurrentFile());
    switch (route.Action) {
        case TLinkAction::SelectNode:
            // Route answers SelectNode only with an index of 0 or more, which makes the cast
            // valid.
            SelectNode(nodes_[static_cast<std::size_t>(route.Node)], route.Anchor);
            break;
        case TLinkAction::Follow:
            ShowStatus(route.Target);
            view_->LoadFromFile(route.Target, route.Anchor);
            if (PageShown) PageShown(route.Target);
            break;
        case TLinkAction::ScrollToAnchor:
            view_->ScrollToAnchor(route.Anchor);
            break;
        case TLinkAction::OpenOutside:
            if (const std::string error = OpenOutside(route.Target); !error.empty())
                platform::ui::MessageDlg(error, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
            break;
        case TLinkAction::Ignore:
            break;
    }
}

void TLeafshowApp::PrinterSetup1Click() {
    // The dialog works on the form's own printer, so settings accepted here apply to later prints
    // in the same session.
    QPrintDialog dialog(printer_.get(), this);
    platform::ui::PrepareSetupDialog(dialog);
    RunDialog(dialog);
}

void TLeafshowApp::PrintPage1Click() {
    std::string error;
    if (!view_->Print(*printer_, 1, 999, error))
        platform::ui::MessageDlg(error, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
}

void TLeafshowApp::Exit1Click() { close(); }

void TLeafshowApp::Font1Click() {
    QFont current(ToQString(view_->DefaultFontName()));
    current.setPointSize(view_->DefaultFontSize());
    QFontDialog dialog(current, this);
    dialog.setOption(QFontDialog::ScalableFonts);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const QFont chosen = dialog.currentFont();
    view_->SetDefaultFontName(FromQString(chosen.family()));
    // pointSize is -1 for a font sized in pixels; the former size is kept then.
    if (chosen.pointSize() > 0) view_->SetDefaultFontSize(chosen.pointSize());
    view_->Reload();
    // Saved at once, together with the window's place, rather than waiting for the window to
    // close.
    SaveState();
}

void TLeafshowApp::closeEvent(QCloseEvent* event) {
    try {
        SaveState();
    } catch (const platform::Exception& e) {
        // A failed save is reported but does not keep the window open: the event is accepted
        // either way.
        platform::ui::MessageDlg(e.Message(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
    }
    event->accept();
}

}  // namespace manualviewer
