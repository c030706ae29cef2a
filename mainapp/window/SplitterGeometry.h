#pragma once
// TSplitterGeometry: the main window's splitters and panels as the layout keeper measures and
// sizes them (ILayoutGeometry of LayOutManager.h).
//
// Each splitter the layout names is the handle (objectName = that name) of a two-pane QSplitter;
// its top or left is the size of the pane before it. A remembered panel's width or height is the
// size of its pane. A splitter on a notebook page that is not shown has no real pane sizes until
// it is laid out: LayOutPages lays out every such page first, and each size set lays them out
// again, so the splitters inside them see their panes' new room at once.
//
// The static helpers measure and size one splitter's two panes; the window's layout uses them too.

#include <map>
#include <string>

#include "mainapp/window/LayOutManager.h"

class QMainWindow;
class QSplitter;
class QWidget;

namespace mainapp {

class TSplitterGeometry : public ILayoutGeometry {
public:
    // Finds the seven splitters of the window by their handles' names. REQUIRES: the window's
    // widgets exist and outlive this object.
    explicit TSplitterGeometry(QMainWindow& window);

    // The splitter whose handle has that name (HorzDescriptionSplitter, VertDescriptionSplitter,
    // AnalysisSplitter, TocSplitter, DictSplitter, DaySplitter, DiaryTocSplitter); nullptr when
    // the window has none.
    QSplitter* Splitter(const char* name) const;
    // Lays out the notebook pages that are not shown, then the splitters inside them, so every
    // splitter's panes have their sizes before they are read or set.
    void LayOutPages() const;

    // The room of a two-pane splitter without its handle (while both panes are shown).
    static int Room(const QSplitter* splitter);
    // The size of the pane at index; 0 when there is none.
    static int Pane(const QSplitter* splitter, int index);
    // Gives the pane at index the value, clamped to the splitter's room; the other pane the rest.
    static void SetPane(QSplitter* splitter, int index, int value);

    TLayoutWindowState WindowState() const override;
    int ClientHeight() const override;
    int ScreenHeight() const override;
    int Top(TLayoutPart part) const override;
    int Left(TLayoutPart part) const override;
    int Width(TLayoutPart part) const override;
    int Height(TLayoutPart part) const override;
    void SetWidth(TLayoutPart part, int value) override;
    void SetHeight(TLayoutPart part, int value) override;

private:
    // The window's own widget of a part that is no splitter pane; nullptr for the others.
    QWidget* Widget(TLayoutPart part) const;

    QMainWindow& window_;
    std::map<std::string, QSplitter*> splitters_;
};

}  // namespace mainapp
