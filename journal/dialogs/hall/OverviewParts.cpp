#include "journal/dialogs/hall/OverviewParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <exception>

#include "controls/grid/ViewGridPanel.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/QtText.h"

namespace journal {

namespace {

constexpr int kTextInset = 2;  // the coding text starts this far right of and below the cell's corner

}  // namespace

controls::TViewGridPanel* MakeOverviewGrid(QWidget* parent, int nameWidth, int codingWidth) {
    auto* grid = new controls::TViewGridPanel(parent);
    grid->SetName("SmoothScroller1");
    grid->SetSections({{"Name", "Name", nameWidth}, {"Coding", "Coding", codingWidth}});
    return grid;
}

void DrawCodingCell(controls::TViewGridPanel& grid, platform::TField* field, const QRect& rect, bool& handled,
                    const std::function<std::string(std::int32_t nameID)>& codingText) {
    if (field == nullptr || field->FieldName() != "Coding") return;
    handled = true;
    std::string text;
    try {
        // The grid has made the painted row the data set's active one.
        text = codingText(field->DataSet()->FieldByName("NameID")->AsInteger());
    } catch (const std::exception&) {
        // A row that cannot be read now is drawn empty; the next paint tries again.
    }
    QPainter* canvas = grid.GetCanvas();
    if (canvas == nullptr) return;
    canvas->save();
    canvas->setClipRect(rect);
    canvas->fillRect(rect, canvas->brush());  // the grid has set the colours of the row (current, selected)
    const QRect inner = rect.adjusted(kTextInset, kTextInset, 0, 0);
    canvas->drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, platform::ui::ToQString(text));
    canvas->restore();
}

TOverviewButtons MakeOverviewButtons(QDialog& form) {
    TOverviewButtons buttons{};
    buttons.New = new QPushButton("&New...", &form);
    buttons.Edit = new QPushButton("Edit...", &form);
    buttons.Close = new QPushButton("Close", &form);
    buttons.Close->setDefault(true);
    QObject::connect(buttons.Close, &QPushButton::clicked, &form, &QDialog::accept);
    buttons.Row = new QHBoxLayout;
    buttons.Row->addWidget(buttons.New);
    buttons.Row->addWidget(buttons.Edit);
    buttons.Row->addStretch();
    buttons.Row->addWidget(buttons.Close);
    return buttons;
}

}  // namespace journal
