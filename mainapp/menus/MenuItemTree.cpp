/*
 * Lets the journal read and change Qt menus through wrappers that hold no state of their own:
 * captions, tags and click kinds are stored in the QAction and read back on demand. TMenuItemTree
 * owns the wrappers, keyed by action, and Wrap makes one at the first request, so repeated
 * requests give the same pointer. Inserted items report clicks back through the tree's handler.
 */
#include "mainapp/menus/MenuItemTree.h"

#include <QAction>
#include <QMenu>

#include "platform/ui/QtText.h"

namespace mainapp {

namespace {

constexpr const char* kClickProperty = "MenuClick";

}  // namespace

std::string TQtMenuItem::Name() const {
    // A popup menu has no item of its own: it goes by the menu's name.
    if (action_->objectName().isEmpty() && menu_) return menu_->objectName().toStdString();
    return action_->objectName().toStdString();
}

std::string TQtMenuItem::Caption() const { return platform::ui::FromQString(action_->text()); }

bool TQtMenuItem::IsSeparator() const { return action_->isSeparator(); }

std::int32_t TQtMenuItem::Tag() const { return action_->data().toInt(); }

// Only InsertItem sets this property, so an item built from the menu table reads as None.
journal::TMenuClick TQtMenuItem::Click() const {
    const QVariant click = action_->property(kClickProperty);
    return click.isValid() ? static_cast<journal::TMenuClick>(click.toInt()) : journal::TMenuClick::None;
}

bool TQtMenuItem::Visible() const { return action_->isVisible(); }

void TQtMenuItem::SetVisible(bool visible) { action_->setVisible(visible); }

bool TQtMenuItem::Enabled() const { return action_->isEnabled(); }

void TQtMenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }

int TQtMenuItem::Count() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

journal::IMenuItem* TQtMenuItem::Items(int index) {
    if (!menu_ || index < 0 || index >= Count()) return nullptr;
    return tree_.Wrap(menu_->actions().at(index));
}

// In a menu of three items, indexes 0 to 2 give an action; 3 or -1 give null, which insertAction
// takes as "append".
QAction* TQtMenuItem::ActionBefore(int index) const {
    if (!menu_) return nullptr;
    const QList<QAction*> actions = menu_->actions();
    return index >= 0 && index < actions.size() ? actions.at(index) : nullptr;
}

journal::IMenuItem* TQtMenuItem::InsertItem(int index, const std::string& caption, std::int32_t tag,
                                            journal::TMenuClick click) {
    if (!menu_) return nullptr;
    auto* action = new QAction(platform::ui::ToQString(caption), menu_);
    action->setData(tag);
    action->setProperty(kClickProperty, static_cast<int>(click));
    // The handler reads the item as it is when clicked: the journal may rename or re-tag it.
    TMenuItemTree* tree = &tree_;
    // With guard_ as context the connection ends with the tree, so the captured tree pointer is
    // not used after that.
    QObject::connect(action, &QAction::triggered, tree->guard_.get(), [tree, action] {
        if (tree->onClick_) {
            const TQtMenuItem* item = tree->Wrap(action);
            tree->onClick_(item->Click(), item->Tag(), item->Caption());
        }
    });
    menu_->insertAction(ActionBefore(index), action);
    return tree_.Wrap(action);
}

journal::IMenuItem* TQtMenuItem::InsertSeparator(int index) {
    if (!menu_) return nullptr;
    auto* action = new QAction(menu_);
    action->setSeparator(true);
    menu_->insertAction(ActionBefore(index), action);
    return tree_.Wrap(action);
}

void TQtMenuItem::FreeItem(int index) {
    QAction* action = ActionBefore(index);
    // An index out of range, or an item without a menu, frees nothing; beyond this check menu_ is
    // known to be set.
    if (action == nullptr) return;
    menu_->removeAction(action);
    // A submenu goes with its item.
    if (QMenu* sub = action->menu<QMenu*>(); sub != nullptr && sub->parent() == menu_) delete sub;
    tree_.Forget(action);
    delete action;
}

TMenuItemTree::TMenuItemTree(TClickHandler onClick) : onClick_(std::move(onClick)), guard_(std::make_unique<QObject>()) {}

// Drops the wrappers but deletes no action: those belong to their Qt parents.
TMenuItemTree::~TMenuItemTree() = default;

TQtMenuItem* TMenuItemTree::Wrap(QAction* action) {
    if (action == nullptr) return nullptr;
    auto it = items_.find(action);
    if (it == items_.end()) {
        // Plain new, because the private constructor is open to this friend class but not to
        // make_unique.
        auto item = std::unique_ptr<TQtMenuItem>(new TQtMenuItem(*this, action, action->menu<QMenu*>()));
        QObject::connect(action, &QObject::destroyed, guard_.get(), [this, action] { Forget(action); });
        it = items_.emplace(action, std::move(item)).first;
    }
    return it->second.get();
}

TQtMenuItem* TMenuItemTree::Wrap(QMenu* popup) {
    if (popup == nullptr) return nullptr;
    TQtMenuItem* item = Wrap(popup->menuAction());
    // Whether the wrapper is new or was made earlier from the action, it ends up holding this
    // popup.
    item->menu_ = popup;
    return item;
}

// Uses the pointer only as a key, since the action may already be in destruction. A second call
// for the same action erases nothing.
void TMenuItemTree::Forget(QAction* action) { items_.erase(action); }

}  // namespace mainapp
