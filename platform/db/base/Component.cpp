/*
 * Keeps a tree of owned components and carries news of joining and leaving through it. Insertion
 * and removal both run through the owner, which updates its list and the component's back pointer
 * together and calls Notification. Free-notification pairs link components across owners and are
 * stored on both sides, so whichever dies first can unhook itself from the other. The destructor
 * depends on its order: pairs first, then owned components, then the owner.
 */
#include "platform/db/base/Component.h"

#include <algorithm>

#include "platform/core/CodePage.h"

namespace platform {

namespace {
bool SameName(const std::string& a, const std::string& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

// Does nothing when the pointer is absent, so callers need not check first.
void Erase(std::vector<TComponent*>& list, TComponent* c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}
}  // namespace

TComponent::TComponent(TComponent* owner) {
    // Runs before any derived constructor, so a Notification reaching the newcomer itself uses the
    // TComponent version, and its name is still empty.
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    // Those who asked hear of the end first, while the owner tree is still whole.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        // Unhooks the other side before telling it, so it keeps no pointer to this dying
        // component.
        Erase(other->freeNotifies_, this);
        other->Notification(this, opRemove);
    }
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Detaching first clears the child's owner, so its destructor does not call back into this
        // list, and the loop shrinks on each pass.
        RemoveComponent(last);
        delete last;
    }
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && owner_ != nullptr) {
        TComponent* existing = owner_->FindComponent(name);
        // Finding itself is allowed, so a change of letter case alone, such as "table" to "Table",
        // passes.
        if (existing != nullptr && existing != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameName(c->name_, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component == nullptr || component->owner_ == this) return;
    // The name is checked before the former owner lets go, so a clash throws with both trees
    // unchanged.
    if (!component->name_.empty()) {
        TComponent* existing = FindComponent(component->name_);
        if (existing != nullptr)
            throw EComponentError("A component named " + component->name_ + " already exists");
    }
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    InsertIntoList(component);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component == nullptr || component->owner_ != this) return;
    // The news goes out while the component is still listed and owned, so it hears of its own
    // removal too.
    Notification(component, opRemove);
    RemoveFromList(component);
}

void TComponent::InsertIntoList(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveFromList(TComponent* component) {
    Erase(components_, component);
    component->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* other) {
    if (other == nullptr || other == this) return;
    // Each side is checked separately, which keeps a pointer from being listed twice; Erase
    // removes only the first match.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
        freeNotifies_.push_back(other);
    if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) ==
        other->freeNotifies_.end())
        other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (other == nullptr) return;
    Erase(freeNotifies_, other);
    Erase(other->freeNotifies_, this);
}

void TComponent::Loaded() { loading_ = false; }

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component != nullptr) RemoveFreeNotification(component);
    // A dying component still drops its pair above but no longer passes news to what it owns.
    if (destroying_) return;
    // A component may leave the list while hearing the news: walk a copy.
    const std::vector<TComponent*> owned = components_;
    // The copy keeps the loop valid while the list changes, and looking each pointer up again
    // skips components that have left and may already be freed. Ones added during the walk are not
    // told.
    for (TComponent* c : owned)
        if (std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(component, operation);
}

}  // namespace platform
