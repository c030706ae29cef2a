#pragma once
// TMakeProgress: hooks itself into a full build (its Maker) and shows the "Building" window
// (TPhaseForm) while the build runs. A window exists from the first reading notification of a
// build until it closes; closing it frees it, so the next build shows a new one.
//
// The maker's two notifications always point at this component, which hands them to the window
// while one exists; without a window, the notification that starts a build ({reading, start})
// creates one, and every other notification does nothing.

#include <QPointer>

#include <cstdint>
#include <functional>

#include "platform/db/base/Component.h"
#include "search/ui/PhaseForm.h"

namespace search {
class TMakeDictionary;
}

namespace search::ui {

class TMakeProgress : public platform::TComponent {
public:
    explicit TMakeProgress(platform::TComponent* owner);
    ~TMakeProgress() override;

    TMakeDictionary* Maker() const noexcept { return maker_; }
    // Unhooks the old maker's notifications and hooks the new maker's.
    void SetMaker(TMakeDictionary* maker);
    bool AutoClose() const noexcept { return autoClose_; }
    void SetAutoClose(bool value) noexcept { autoClose_ = value; }
    bool Expanded() const noexcept { return expanded_; }
    void SetExpanded(bool value) noexcept { expanded_ = value; }
    int RefreshInterval() const noexcept { return refreshInterval_; }
    void SetRefreshInterval(int milliseconds) noexcept { refreshInterval_ = milliseconds; }
    // Fired after a window was created and hooked in (sender: this component).
    std::function<void(TMakeProgress*)> OnFormCreate;
    // When set, given to every window this component creates (tests inject their own time and
    // event loop); else the window's own.
    std::function<std::int64_t()> Clock;
    std::function<void()> ProcessMessages;

    // The current window; null when none.
    TPhaseForm* Form() const noexcept { return form_.data(); }

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    void Reading(TAbstractDictionary* sender);
    void Writing(TAbstractDictionary* sender);
    void FormClosed(TPhaseForm* form);

    TMakeDictionary* maker_ = nullptr;
    bool autoClose_ = true;
    bool expanded_ = false;
    int refreshInterval_ = 500;
    QPointer<TPhaseForm> form_;
};

}  // namespace search::ui
