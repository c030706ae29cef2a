#pragma once
// TComponent: the owner tree that data modules, data sets, fields and data sources live in.
//
// An owner frees what it owns when it is destroyed, last first. Whenever a component joins or
// leaves an owner, the owner tells every component it owns (Notification with opInsert or
// opRemove), so that siblings can react to each other (a session hears of a table placed on the
// same data module). Components owned elsewhere can ask to hear of each other's destruction with
// FreeNotification. A component read "from a form" is marked loading until Loaded() runs;
// here code calls BeginLoading() and Loaded() explicitly.

#include <string>
#include <vector>

#include "platform/core/Exceptions.h"

namespace platform {

PLATFORM_EXCEPTION(EComponentError, Exception);

enum TOperation { opInsert, opRemove };

class TComponent {
public:
    // Joins the owner's list when an owner is given.
    explicit TComponent(TComponent* owner);
    // Tells everyone who asked (FreeNotification) and the owner's other components, frees the
    // owned components last first, then leaves the owner.
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return owner_; }

    const std::string& Name() const noexcept { return name_; }
    // Renames the component. A non-empty name must be unique (ignoring case) among the owner's
    // components: EComponentError otherwise.
    virtual void SetName(const std::string& name);

    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    // The owned component of that name (ignoring case), nullptr when none.
    TComponent* FindComponent(const std::string& name) const;

    // Takes a component into this owner's list (leaving its former owner first) and tells every
    // owned component with Notification(component, opInsert).
    void InsertComponent(TComponent* component);
    // Tells every owned component with Notification(component, opRemove), then drops it from the
    // list without freeing it.
    void RemoveComponent(TComponent* component);

    // When this component is destroyed, `other` hears Notification(this, opRemove); and the other
    // way round. Pairs are remembered once.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    // Loading: between BeginLoading() and Loaded() a component only records property values;
    // Loaded() applies them. Loaded() of an owner does not call Loaded() of what it owns.
    void BeginLoading() noexcept { loading_ = true; }  // test hook
    virtual void Loaded();
    bool IsLoading() const noexcept { return loading_; }

    // Marks the component as being destroyed. The destructor does it; a descendant calls it first
    // thing in its own destructor so that notifications during its tear-down see the flag.
    void Destroying() noexcept { destroying_ = true; }
    bool IsDestroying() const noexcept { return destroying_; }

protected:
    // Hears that `component` joined (opInsert) or is leaving (opRemove) this component's owner
    // tree, or that a component this one asked about is being destroyed. The default forgets a
    // removed component's free notification and passes the news on to every owned component.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void InsertIntoList(TComponent* component);
    void RemoveFromList(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;   // owned, in insertion order
    std::vector<TComponent*> freeNotifies_; // both sides of each FreeNotification pair
    bool loading_ = false;
    bool destroying_ = false;
};

}  // namespace platform
