/*
 * Keeps the lines in the widget's own items, the caller's object pointer stored beside the text as
 * an integer, so both move together. Sorting happens at insertion: AddItem searches for the place
 * while sorted_ is set, and SetSorted reorders existing lines by clearing and adding them again.
 * MoveUp and MoveDown check the bounds and leave the work to Exchange.
 */
#include "controls/lists/BaseListBox.h"

#include <QVariant>

#include "platform/core/text/SysUtils.h"
#include "platform/ui/QtText.h"

namespace controls {

namespace {
constexpr int ObjectRole = Qt::UserRole + 1;
}

TBaseListBox::TBaseListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int TBaseListBox::AddItem(const std::string& text, void* object) {
    int at = count();
    if (sorted_) {
        // Equal texts are passed over, so a new line lands after the lines it ties with.
        at = 0;
        while (at < count() && platform::AnsiCompareText(Item(at), text) <= 0) ++at;
    }
    auto* item = new QListWidgetItem(platform::ui::ToQString(text));
    item->setData(ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    insertItem(at, item);
    return at;
}

std::string TBaseListBox::Item(int index) const {
    const QListWidgetItem* line = item(index);
    return line ? platform::ui::FromQString(line->text()) : std::string();
}

void* TBaseListBox::Object(int index) const {
    const QListWidgetItem* line = item(index);
    return line ? reinterpret_cast<void*>(line->data(ObjectRole).value<quintptr>()) : nullptr;
}

void TBaseListBox::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    sorted_ = sorted;
    if (!sorted) return;
    std::vector<std::pair<std::string, void*>> lines;
    for (int i = 0; i < count(); ++i) lines.emplace_back(Item(i), Object(i));
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return platform::AnsiCompareText(a.first, b.first) < 0;
    });
    clear();
    // With sorted_ off, AddItem appends, which keeps the order of the stable sort without
    // searching again.
    sorted_ = false;
    for (const auto& [text, object] : lines) AddItem(text, object);
    sorted_ = true;
}

void TBaseListBox::SelectText(const std::string& text) {
    for (int i = 0; i < count(); ++i)
        if (Item(i) == text) {
            setCurrentRow(i);
            return;
        }
}

void TBaseListBox::MoveUp() {
    const int old = currentRow();
    if (old >= 1) Exchange(old, old - 1);
}

void TBaseListBox::MoveDown() {
    const int old = currentRow();
    if (old >= 0 && old < count() - 1) Exchange(old, old + 1);
}

// Taking a line out and putting it back one place away swaps it with its neighbour. The current
// row is set before OnSwitched, so the handler finds the line at its new place.
void TBaseListBox::Exchange(int from, int to) {
    QListWidgetItem* line = takeItem(from);
    insertItem(to, line);
    setCurrentRow(to);
    if (OnSwitched) OnSwitched(this, from, to);
}

}  // namespace controls
