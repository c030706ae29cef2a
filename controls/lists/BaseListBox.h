#pragma once
// A plain list box with an object per line: it selects a line by its text, can keep its lines
// sorted (in the user's order of texts, letter case ignored) and moves the current line up or
// down, reporting the exchange.

#include <QListWidget>

#include <functional>
#include <string>

namespace controls {

using TSwitchEvent = std::function<void(QObject* sender, int oldItemIndex, int newItemIndex)>;

class TBaseListBox : public QListWidget {
public:
    explicit TBaseListBox(QWidget* parent = nullptr);

    // Appends the line (a sorted list puts it in its place) and answers its index.
    int AddItem(const std::string& text, void* object = nullptr);
    std::string Item(int index) const;
    void* Object(int index) const;
    int Count() const { return count(); }
    void Clear() { clear(); }

    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index) { setCurrentRow(index); }

    bool Sorted() const noexcept { return sorted_; }
    // Switching sorting on sorts the lines.
    void SetSorted(bool sorted);

    // The first line equal to text (letter case counts) becomes current; nothing changes when
    // there is none.
    void SelectText(const std::string& text);
    // The current line (when it is not the first) changes place with the one above, stays
    // current, and OnSwitched reports both places.
    void MoveUp();
    // The current line (when there is one and it is not the last) changes place with the one
    // below, stays current, and OnSwitched reports both places.
    void MoveDown();

    TSwitchEvent OnSwitched;

private:
    void Exchange(int from, int to);
    bool sorted_ = false;
};

}  // namespace controls
