#include "search/ui/MakeProgress.h"

#include "search/index/MakeDictionary.h"

namespace search::ui {

TMakeProgress::TMakeProgress(platform::TComponent* owner) : platform::TComponent(owner) {}

TMakeProgress::~TMakeProgress() {
    Destroying();
    SetMaker(nullptr);
    delete form_.data();
}

void TMakeProgress::SetMaker(TMakeDictionary* maker) {
    if (maker == maker_) return;
    if (maker_ != nullptr) {
        maker_->OnReading = nullptr;
        maker_->OnWriting = nullptr;
        maker_->RemoveFreeNotification(this);
    }
    maker_ = maker;
    if (maker_ != nullptr) {
        maker_->FreeNotification(this);
        maker_->OnReading = [this](TAbstractDictionary* sender) { Reading(sender); };
        maker_->OnWriting = [this](TAbstractDictionary* sender) { Writing(sender); };
    }
}

void TMakeProgress::Notification(platform::TComponent* component, platform::TOperation operation) {
    if (operation == platform::opRemove && component != nullptr && component == maker_) maker_ = nullptr;
    platform::TComponent::Notification(component, operation);
}

void TMakeProgress::Reading(TAbstractDictionary* sender) {
    if (form_.isNull()) {
        // Only the start of a build opens a window: the end of a cancelled reading phase must
        // not open another.
        if (sender->Status() != (stReading | stPhaseStart)) return;
        form_ = new TPhaseForm;
        form_->SetAutoClose(autoClose_);
        form_->SetExpanded(expanded_);
        form_->SetRefreshInterval(refreshInterval_);
        if (Clock) form_->Clock = Clock;
        if (ProcessMessages) form_->ProcessMessages = ProcessMessages;
        form_->OnClose = [this](TPhaseForm* form) { FormClosed(form); };
        form_->ReadingStep(sender);
        if (OnFormCreate) OnFormCreate(this);
        return;
    }
    form_->ReadingStep(sender);
}

void TMakeProgress::Writing(TAbstractDictionary* sender) {
    if (!form_.isNull()) form_->WritingStep(sender);
}

void TMakeProgress::FormClosed(TPhaseForm* form) {
    // Called inside the maker's notification: the window goes away once control is back in the
    // event loop, and the next build creates a fresh one.
    form->OnClose = nullptr;
    form->hide();
    if (form_.data() == form) form_.clear();
    form->deleteLater();
}

}  // namespace search::ui
