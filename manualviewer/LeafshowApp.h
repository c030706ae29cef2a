#pragma once
// Leafshow's main form: the contents tree of the suite's manuals on the left, the page view on
// the right and the file of the page shown in the status panel. It opens on the first page of the
// first manual, Dravona's. Selecting a node shows its page;
// a link to a page of the tree selects that node, other links are followed by the view, and web
// and mail addresses go to the desktop. "&File" prints the page shown; "&Options" sets the
// view's font. The window's place and the font are kept in the viewer's ini file.

#include <QIcon>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manualviewer/LinkRouter.h"
#include "manualviewer/PageInfo.h"

class QAction;
class QDialog;
class QLabel;
class QPrinter;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::ui {
class THTMLView;
}

namespace manualviewer {

class TLeafshowApp : public QMainWindow {
public:
    // ProgramFile is the executable's full path: the ini file lies beside it and "Dravona.cfg" in
    // its folder names the manuals. The tree is built here, once.
    explicit TLeafshowApp(const std::string& ProgramFile, QWidget* parent = nullptr);
    ~TLeafshowApp() override;

    void TreeViewChange();
    void HTMLViewer1HotSpotClick(const std::string& Url);
    void PrinterSetup1Click();
    void PrintPage1Click();
    void Exit1Click();
    void Font1Click();

    const std::string& IniFile() const { return iniFile_; }
    const std::string& ManualFolder() const { return manualFolder_; }
    QTreeWidget* TreeView() const { return treeView_; }
    platform::ui::THTMLView* HTMLViewer1() const { return view_; }
    QLabel* StatusPanel() const { return statusPanel_; }
    QPrinter& Printer() { return *printer_; }
    // The tree's nodes in index order (each manual followed by its pages).
    const std::vector<QTreeWidgetItem*>& Nodes() const { return nodes_; }
    // The page data of a node, nullptr for an item that is not a node of the tree.
    const TPageInfo* PageInfo(const QTreeWidgetItem* node) const;

    // Runs a modal dialog and answers its result; tests replace it.
    std::function<int(QDialog&)> RunDialog;
    // Opens a web or mail address on the desktop; tests replace it. Returns an error text, empty
    // on success.
    std::function<std::string(const std::string& Url)> OpenOutside;
    // Told the file of every page the view loads, from the tree or along a link; a test driver
    // listens here to know the viewer has handled a key.
    std::function<void(const std::string& File)> PageShown;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first showing selects the first manual, so its first page is what the user sees.
    void showEvent(QShowEvent* event) override;

private:
    class TTreeSink;
    void LoadBookPictures();
    void LoadState();
    void SaveState();
    void ShowStatus(const std::string& Text);
    void SetNodePictures();
    void FitTreeToManuals();
    void SelectNode(QTreeWidgetItem* node, const std::string& Anchor);

    std::string iniFile_;
    std::string programFolder_;
    std::string manualFolder_;
    QTreeWidget* treeView_;
    QSplitter* splitter1_;
    platform::ui::THTMLView* view_;
    QLabel* statusPanel_;
    QAction* printPage1_;
    QAction* exit1_;
    std::unique_ptr<QPrinter> printer_;
    std::vector<QIcon> bookPictures_;  // CLOSEDBOOK, OPENEDBOOK, BOOKPAGE
    std::vector<std::unique_ptr<TPageInfo>> pages_;  // the data of every node, owned here
    std::vector<QTreeWidgetItem*> nodes_;
    TLinkRouter router_;
    bool firstPageShown_ = false;  // the first showing has selected the first manual
};

}  // namespace manualviewer
