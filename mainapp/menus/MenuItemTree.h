#pragma once
// The main window's menus as the journal sees them (journal::IMenuItem): one wrapper per Qt
// action, made when first asked for and kept until its action goes. A submenu's or a popup's
// items are the actions of its QMenu, in display order.
//
// Items the journal inserts carry their click kind and Tag; a click goes to the handler the tree
// was made with, which receives the kind, the Tag and the caption.

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "journal/JournalServices.h"

class QAction;
class QMenu;

namespace mainapp {

class TMenuItemTree;

class TQtMenuItem final : public journal::IMenuItem {
public:
    TMenuItemTree& Tree() const noexcept { return tree_; }
    QAction* Action() const noexcept { return action_; }

    std::string Name() const override;
    std::string Caption() const override;
    bool IsSeparator() const override;
    std::int32_t Tag() const override;
    journal::TMenuClick Click() const override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    int Count() const override;
    journal::IMenuItem* Items(int index) override;
    journal::IMenuItem* InsertItem(int index, const std::string& caption, std::int32_t tag,
                                   journal::TMenuClick click) override;
    journal::IMenuItem* InsertSeparator(int index) override;
    void FreeItem(int index) override;

private:
    friend class TMenuItemTree;
    TQtMenuItem(TMenuItemTree& tree, QAction* action, QMenu* menu) : tree_(tree), action_(action), menu_(menu) {}
    // The action before which an item inserted at index goes; null to append.
    QAction* ActionBefore(int index) const;

    TMenuItemTree& tree_;
    QAction* action_;
    QPointer<QMenu> menu_;
};

class TMenuItemTree {
public:
    using TClickHandler = std::function<void(journal::TMenuClick click, std::int32_t tag, const std::string& caption)>;

    explicit TMenuItemTree(TClickHandler onClick);
    ~TMenuItemTree();
    TMenuItemTree(const TMenuItemTree&) = delete;
    TMenuItemTree& operator=(const TMenuItemTree&) = delete;

    // The wrapper of an item of the main menu (its action) or of a popup (its QMenu).
    TQtMenuItem* Wrap(QAction* action);
    TQtMenuItem* Wrap(QMenu* popup);

private:
    friend class TQtMenuItem;
    void Forget(QAction* action);

    TClickHandler onClick_;
    // Context of the actions' destroyed connections: they end with the tree.
    std::unique_ptr<QObject> guard_;
    std::map<QAction*, std::unique_ptr<TQtMenuItem>> items_;
};

}  // namespace mainapp
