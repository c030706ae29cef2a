#pragma once
// TEntryIcons: the icons the journal draws into the main window's lists: the Lucid, Incubated
// and Psi cells of the dream grid (the other cells are the grid's own), and the check beside a
// table-of-contents line whose chapter holds text for the entry. Installed on the form's grid and
// tables of contents; nothing is drawn while the journal is not open.

#include <functional>
#include <memory>

class QPainter;
class QRect;
class QWidget;

namespace journal {
class TDreamModule;
class TGridCanvas;
}  // namespace journal
namespace platform {
class TField;
}

namespace mainapp {

class TMainForm;

class TEntryIcons {
public:
    // journal answers the journal data module (nullptr while it is not open). REQUIRES: the
    // form's widgets exist and outlive this object's use by them.
    TEntryIcons(TMainForm& form, std::function<journal::TDreamModule*()> journal);
    ~TEntryIcons();
    TEntryIcons(const TEntryIcons&) = delete;
    TEntryIcons& operator=(const TEntryIcons&) = delete;

private:
    void DrawDreamCell(platform::TField* field, const QRect& rect, bool& handled);
    void PaintTocIcon(QWidget* sender, const QRect& rect, QPainter& painter, int chapterNo, int count);
    journal::TGridCanvas& Canvas();

    TMainForm& form_;
    std::function<journal::TDreamModule*()> journal_;
    std::unique_ptr<journal::TGridCanvas> canvas_;  // made at the first icon
};

}  // namespace mainapp
