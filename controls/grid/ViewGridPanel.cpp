/*
 * Keeps a header of sections and a grid of columns showing the same fields, in the same order,
 * with the same widths, and saves and loads that layout in an ini file. The section records stay
 * in the order they were given; the display order lives in the header alone, and the grid's
 * columns are numbered by display position. Moves and user resizes start in the header and reach
 * the grid through its signals, while widths set by code go to both directly. A shared flag marks
 * resizes made by code, so that their signals do not overwrite the stored widths.
 */
#include "controls/grid/ViewGridPanel.h"

#include <QEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/grid/DebuggedHeader.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/QtText.h"

namespace controls {

namespace {

// One number of a layout value: the text before the first comma, which must not be the first
// character; -1 (also for text that is no number) fails. The text up to the comma is consumed.
bool TakeNumber(std::string& rest, int& number) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    // -1 is both the default and the failure mark, so a literal "-1" fails too. Other negative
    // numbers pass here and are left for the callers to reject.
    number = platform::StrToIntDef(std::string_view(rest).substr(0, comma), -1);
    if (number == -1) return false;
    rest.erase(0, comma + 1);
    return true;
}

// Sets the flag for a scope and puts back the earlier value rather than false, so scopes can nest
// and an exception cannot leave the flag set.
class TAdjusting {
public:
    explicit TAdjusting(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TAdjusting() { flag_ = old_; }
    TAdjusting(const TAdjusting&) = delete;
    TAdjusting& operator=(const TAdjusting&) = delete;

private:
    bool& flag_;
    bool old_;
};

}  // namespace

// Splits a value such as "3,120,True" into position 3, width 120 and visible. Each number needs a
// comma after it, so "3,120" fails. The outputs are written only on success. Any last part other
// than exactly "False", trailing blanks aside, counts as visible.
bool ParseLayoutValue(const std::string& value, int& position, int& width, bool& visible) {
    std::string rest = value;
    int p = 0;
    int w = 0;
    if (!TakeNumber(rest, p) || !TakeNumber(rest, w)) return false;
    position = p;
    width = w;
    visible = platform::TrimRight(rest) != "False";
    return true;
}

TViewGridPanel::TViewGridPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new TDebuggedHeader(this);
    model_ = new QStandardItemModel(0, 0, this);
    header_->setModel(model_);
    layout->addWidget(header_);
    grid_ = new TViewGrid(this);
    layout->addWidget(grid_, 1);

    connect(header_, &QHeaderView::sectionMoved, this,
            [this](int logical, int oldVisual, int newVisual) { HeaderMoved(logical, oldVisual, newVisual); });
    connect(header_, &QHeaderView::sectionResized, this,
            [this](int logical, int oldSize, int newSize) { HeaderResized(logical, oldSize, newSize); });

    // The count is stored before the handler runs, so a handler that asks the panel sees the new
    // one.
    grid_->OnSelect = [this](QObject*, int count) {
        selectedCount_ = count;
        SelectionChanged();
    };
    // The grid's events are passed on with the panel as sender. The handler is tested at each
    // call, so it can be set or cleared at any time, and handled goes through by reference so that
    // it can stop the grid's own drawing.
    grid_->OnDrawCell = [this](QObject*, platform::TField* field, const QRect& r, const std::string& text, bool& handled) {
        if (OnDrawCell) OnDrawCell(this, field, r, text, handled);
    };
    grid_->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
        if (OnKeyDown) OnKeyDown(this, key, shift);
    };
    grid_->OnPopup = [this](const QPoint& at) {
        if (popupMenu_ != nullptr) popupMenu_->popup(at);
    };
    grid_->OnEnter = [this] {
        if (OnEnter) OnEnter(this);
    };
    grid_->OnDblClick = [this] {
        if (OnDblClick) OnDblClick(this);
    };
}

TViewGridPanel::~TViewGridPanel() {
    // The grid outlives this object's members while Qt frees the children.
    grid_->OnSelect = nullptr;
    grid_->OnDrawCell = nullptr;
    grid_->OnKeyDown = nullptr;
    grid_->OnPopup = nullptr;
    grid_->OnEnter = nullptr;
    grid_->OnDblClick = nullptr;
}

void TViewGridPanel::SetName(const std::string& name) {
    // The name is also the ini section of the layout, so it must be the same when saving and when
    // loading.
    name_ = name;
    setObjectName(platform::ui::ToQString(name));
}

QHeaderView* TViewGridPanel::Header() const noexcept { return header_; }

// Turns a display position into the index of its record; records_ must not be indexed by position
// directly once a section has moved.
int TViewGridPanel::LogicalAt(int position) const { return header_->logicalIndex(position); }

std::vector<TGridSection> TViewGridPanel::Sections() const {
    std::vector<TGridSection> result;
    for (int p = 0; p < SectionCount(); ++p) result.push_back(records_[static_cast<std::size_t>(LogicalAt(p))].Section);
    return result;
}

void TViewGridPanel::SetSections(const std::vector<TGridSection>& sections) {
    {
        // Rebuilding the model and sizing the sections emit resize signals, which would otherwise
        // replace the given widths. Moves are not held back by the flag, but SyncColumns rebuilds
        // the grid's columns afterwards.
        TAdjusting adjusting(adjusting_);
        records_.clear();
        for (const TGridSection& s : sections) records_.push_back(TRecord{s});
        model_->clear();
        model_->setColumnCount(static_cast<int>(records_.size()));
        for (int i = 0; i < SectionCount(); ++i) {
            const TGridSection& s = records_[static_cast<std::size_t>(i)].Section;
            model_->setHorizontalHeaderItem(i, new QStandardItem(platform::ui::ToQString(s.Caption)));
        }
        // Brings section i to position i. Working from the front leaves the positions before i
        // settled.
        for (int i = 0; i < SectionCount(); ++i) {
            const int at = header_->visualIndex(i);
            if (at != i) header_->moveSection(at, i);
        }
        for (int i = 0; i < SectionCount(); ++i) {
            const TGridSection& s = records_[static_cast<std::size_t>(i)].Section;
            header_->resizeSection(i, s.Width);
            header_->setSectionHidden(i, !s.Visible);
        }
    }
    SyncColumns();
}

// Rebuilds the grid's columns in display order. Names go first because widths are accepted only
// when there is one per column. EndUpdate must run on the error path too, or the grid would stay
// in its updating state.
void TViewGridPanel::SyncColumns() {
    grid_->BeginUpdate();
    try {
        std::vector<std::string> names;
        std::vector<int> widths;
        for (const TGridSection& s : Sections()) {
            names.push_back(s.FieldName);
            widths.push_back(s.Width);
        }
        grid_->SetColumnNames(names);
        grid_->SetColumnWidths(widths);
    } catch (...) {
        grid_->EndUpdate();
        throw;
    }
    grid_->EndUpdate();
}

// Both arguments are display positions, which are the grid's column indexes, so no translation is
// needed. The records stay where they are.
void TViewGridPanel::HeaderMoved(int, int oldVisual, int newVisual) { grid_->MoveColumn(oldVisual, newVisual); }

void TViewGridPanel::HeaderResized(int logical, int, int newSize) {
    if (adjusting_ || logical < 0 || logical >= SectionCount()) return;
    TGridSection& s = records_[static_cast<std::size_t>(logical)].Section;
    // A hidden section reports 0; its width stays what it was.
    if (!s.Visible || header_->isSectionHidden(logical)) return;
    // With limits 30 and 200, a drag to 12 ends at 30. The correcting resize signals again, and
    // the flag makes that nested call return at once. MinWidth must not exceed MaxWidth, as
    // std::clamp requires.
    if (newSize < s.MinWidth || newSize > s.MaxWidth) {
        TAdjusting adjusting(adjusting_);
        header_->resizeSection(logical, std::clamp(newSize, s.MinWidth, s.MaxWidth));
        // Read back so that the record and the grid get the size the header really took.
        newSize = header_->sectionSize(logical);
    }
    s.Width = newSize;
    grid_->SetColumnWidth(header_->visualIndex(logical), newSize);
}

// Unlike a drag, a width outside the limits is ignored, not clamped. For a hidden section the
// header is left alone, and SetSectionVisible applies the stored width when the section is shown.
// The caller must pass a valid logical index.
void TViewGridPanel::ApplyWidth(int logical, int width) {
    TGridSection& s = records_[static_cast<std::size_t>(logical)].Section;
    if (width < s.MinWidth || width > s.MaxWidth) return;
    s.Width = width;
    if (s.Visible) {
        TAdjusting adjusting(adjusting_);
        header_->resizeSection(logical, width);
    }
    grid_->SetColumnWidth(header_->visualIndex(logical), width);
}

void TViewGridPanel::SetSectionWidth(int position, int width) {
    if (position < 0 || position >= SectionCount()) return;
    ApplyWidth(LogicalAt(position), width);
}

void TViewGridPanel::SetSectionVisible(int position, bool visible) {
    if (position < 0 || position >= SectionCount()) return;
    const int logical = LogicalAt(position);
    TGridSection& s = records_[static_cast<std::size_t>(logical)].Section;
    // Hiding reports a size of 0 and showing may report an old size; the flag keeps both out of
    // the stored width, which is then applied again.
    TAdjusting adjusting(adjusting_);
    s.Visible = visible;
    header_->setSectionHidden(logical, !visible);
    if (visible) header_->resizeSection(logical, s.Width);
}

void TViewGridPanel::MoveSection(int from, int to) {
    if (from < 0 || to < 0 || from >= SectionCount() || to >= SectionCount() || from == to) return;
    // The header's signal moves the grid's column through HeaderMoved; moving it here as well
    // would do it twice.
    header_->moveSection(from, to);
}

void TViewGridPanel::SaveLayout(const std::string& iniFileName) {
    platform::TIniFile ini(iniFileName);
    const std::vector<TGridSection> sections = Sections();
    // Each key is replaced in place and stale keys go last, so a failing write leaves the
    // layout the file held before.
    for (std::size_t p = 0; p < sections.size(); ++p) {
        const TGridSection& s = sections[p];
        // A hidden section of width 120 at position 2 is stored as "2,120,False", so its width
        // survives hiding.
        const std::string value =
            platform::Format("%d,%d", {static_cast<int>(p), s.Width}) + (s.Visible ? ",True" : ",False");
        ini.WriteString(name_, s.FieldName, value);
    }
    for (const std::string& key : ini.ReadSection(name_)) {
        // The comparison ignores case, so a key that differs from a field name only in case is
        // kept.
        const bool used = std::any_of(sections.begin(), sections.end(),
                                      [&](const TGridSection& s) { return platform::CompareText(s.FieldName, key) == 0; });
        if (!used) ini.DeleteKey(name_, key);
    }
}

void TViewGridPanel::LoadLayout(const std::string& iniFileName) {
    const int n = SectionCount();
    struct TRead {
        bool Ok = false;
        int Position = 0;
        int Width = 0;
        bool Visible = true;
    };
    // A snapshot of the order before anything moves; it decides who wins a contested position and
    // how the remaining sections are placed.
    std::vector<int> order;  // logical indexes in the current order
    for (int p = 0; p < n; ++p) order.push_back(LogicalAt(p));
    std::vector<TRead> read(static_cast<std::size_t>(n));
    {
        platform::TIniFile ini(iniFileName);
        for (int logical : order) {
            TRead& r = read[static_cast<std::size_t>(logical)];
            const std::string value = ini.ReadString(name_, records_[static_cast<std::size_t>(logical)].Section.FieldName, "");
            r.Ok = ParseLayoutValue(value, r.Position, r.Width, r.Visible);
        }
    }
    for (int logical : order) {
        const TRead& r = read[static_cast<std::size_t>(logical)];
        // A section whose value did not parse keeps its width and visibility and later takes a
        // free position.
        if (!r.Ok) continue;
        // A width outside the limits is dropped here, but the visibility and position from the
        // same value still apply.
        ApplyWidth(logical, r.Width);
        SetSectionVisible(header_->visualIndex(logical), r.Visible);
    }
    // Each section with a valid position goes there, the first claimant in the current order
    // winning; the rest fill the free positions in their current order.
    std::vector<int> target(static_cast<std::size_t>(n), -1);
    std::vector<bool> placed(static_cast<std::size_t>(n), false);
    for (int logical : order) {
        const TRead& r = read[static_cast<std::size_t>(logical)];
        // For A, B, C with stored positions 1, 1 and none, A takes 1, B then gets 0 and C gets 2,
        // so the result is B, A, C.
        if (r.Ok && r.Position >= 0 && r.Position < n && target[static_cast<std::size_t>(r.Position)] == -1) {
            target[static_cast<std::size_t>(r.Position)] = logical;
            placed[static_cast<std::size_t>(logical)] = true;
        }
    }
    // The search cannot run past the end: there are as many positions as sections, so an unplaced
    // section means a free position remains.
    std::size_t free = 0;
    for (int logical : order) {
        if (placed[static_cast<std::size_t>(logical)]) continue;
        while (target[free] != -1) ++free;
        target[free] = logical;
    }
    // From the front, through the header's move, so the grid's columns follow.
    for (int p = 0; p < n; ++p) {
        // Positions before p are already final, so the wanted section is at p or behind it, and
        // moving it forward shifts only those in between.
        const int at = header_->visualIndex(target[static_cast<std::size_t>(p)]);
        if (at != p) header_->moveSection(at, p);
    }
    for (int p = 0; p < n; ++p)
        grid_->SetColumnWidth(p, records_[static_cast<std::size_t>(LogicalAt(p))].Section.Width);
}

void TViewGridPanel::SelectionChanged() {
    if (OnSelectionChange) OnSelectionChange(this);
}

// Hands the panel's font to both children, so captions and rows match; the grid's row height
// depends on its font.
void TViewGridPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        header_->setFont(font());
        grid_->setFont(font());
    }
}

}  // namespace controls
