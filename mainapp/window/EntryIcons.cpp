/*
 * Hooks the dream grid's cell event and the line-icon event of the two tables of contents, and
 * passes each paint on to a drawing method of the journal data module. Both paths ask for the
 * module anew at each paint and draw nothing when there is none. They share one canvas, which is
 * lent the widget's painter for a single icon and cleared afterwards, so no painter is kept
 * between paints.
 */
#include "mainapp/window/EntryIcons.h"

#include <string>

#include "controls/grid/ViewGridPanel.h"
#include "controls/lists/Chapter.h"
#include "controls/lists/IntelliList.h"
#include "controls/tags/RowCanvas.h"
#include "journal/CustomSerialDBControl.h"
#include "journal/DreamModule.h"
#include "journal/dialogs/GridCanvas.h"
#include "mainapp/window/MainForm.h"
#include "platform/db/Field.h"

namespace mainapp {

TEntryIcons::TEntryIcons(TMainForm& form, std::function<journal::TDreamModule*()> journal)
    : form_(form), journal_(std::move(journal)) {
    form_.DreamGrid->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& rect, const std::string&,
                                         bool& handled) { DrawDreamCell(field, rect, handled); };
    for (controls::TIntelliList* toc : {form_.DreamToc, form_.DiaryToc})
        toc->OnPaintLineIcon = [this](QWidget* sender, const QRect& rect, controls::TRowCanvas& canvas, int chapterNo,
                                      int count) { PaintTocIcon(sender, rect, canvas.Painter(), chapterNo, count); };
}

// Defaulted here because the header only forward declares TGridCanvas, and unique_ptr needs the
// complete type to delete it.
TEntryIcons::~TEntryIcons() = default;

journal::TGridCanvas& TEntryIcons::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<journal::TGridCanvas>();
    return *canvas_;
}

void TEntryIcons::DrawDreamCell(platform::TField* field, const QRect& rect, bool& handled) {
    journal::TDreamModule* module = journal_();
    if (module == nullptr || field == nullptr) return;
    const std::string name = field->FieldName();
    using TDraw = void (journal::TDreamModule::*)(journal::ICellCanvas&, const journal::TCellRect&);
    // The match is exact, case included; a field with another name leaves draw null and returns
    // below.
    TDraw draw = name == "Lucid"       ? &journal::TDreamModule::DrawLucidityCell
                 : name == "Incubated" ? &journal::TDreamModule::DrawIncubatedCell
                 : name == "Psi"       ? &journal::TDreamModule::DrawPsiCell
                                       : nullptr;
    if (draw == nullptr || form_.DreamGrid->GetCanvas() == nullptr) return;
    journal::TGridCanvas& canvas = Canvas();
    canvas.SetPainter(form_.DreamGrid->GetCanvas());
    (module->*draw)(canvas, journal::TGridCanvas::ToCellRect(rect));
    canvas.SetPainter(nullptr);
    // Set only after a draw: the early returns leave the flag as the grid passed it.
    handled = true;
}

void TEntryIcons::PaintTocIcon(QWidget* sender, const QRect& rect, QPainter& painter, int chapterNo, int count) {
    journal::TDreamModule* module = journal_();
    if (module == nullptr || (sender != form_.DreamToc && sender != form_.DiaryToc)) return;
    // The cast holds because sender was just matched with one of the form's two lists.
    auto* toc = static_cast<controls::TIntelliList*>(sender);
    if (chapterNo < 0 || chapterNo >= toc->Chapters().Count()) return;
    const platform::TStringList& members = toc->Chapters().GetItem(chapterNo)->Members;
    // count is a zero-based index into Members: with 3 members, 0 to 2 pass and 3 returns.
    if (count < 0 || count >= members.Count()) return;
    const auto* data = static_cast<const journal::TDetailData*>(members.Objects(count));
    // The check only beside a chapter that holds text for the entry.
    if (data == nullptr || data->Empty) return;
    journal::TGridCanvas& canvas = Canvas();
    canvas.SetPainter(&painter);
    module->DrawTocIcon(canvas, journal::TGridCanvas::ToCellRect(rect));
    canvas.SetPainter(nullptr);
}

}  // namespace mainapp
