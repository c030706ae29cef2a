#include "platform/db/DataSource.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataLink.h"
#include "platform/db/base/ListSnapshot.h"
#include "platform/db/DataSet.h"

namespace platform {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    Destroying();
    SetDataSet(nullptr);
    // Links owned elsewhere outlive the source: they are left without one.
    while (!links_.empty()) links_.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet != nullptr && dataSet->IsLinkedTo(this)) DatabaseError(SCircularDataLink);
    if (dataSet_ != nullptr) {
        dataSet_->RemoveDataSource(this);
        RemoveFreeNotification(dataSet_);
    }
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) {
        dataSet_->AddDataSource(this);
        FreeNotification(dataSet_);
        dataSet_->UpdateBufferCount();
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    UpdateState();
}

void TDataSource::Edit() {
    if (autoEdit_ && state_ == dsBrowse && dataSet_ != nullptr) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    const TDataSource* source = this;
    for (int depth = 0; source != nullptr && depth < 1000; ++depth) {
        const TDataSet* ds = source->dataSet_;
        if (ds == nullptr) return false;
        if (ds == dataSet) return true;
        source = ds->GetDataSource();
        if (source == this) return true;
    }
    return false;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == dataSet_ && dataSet_ != nullptr) SetDataSet(nullptr);
}

void TDataSource::AddLink(TDataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it != links_.end()) links_.erase(it);
    if (dataSet_ != nullptr && !dataSet_->IsDestroying()) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() {
    const TDataSetState state = (enabled_ && dataSet_ != nullptr) ? dataSet_->State() : dsInactive;
    const bool changed = state != state_;
    state_ = state;
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* l : links) {
        if (std::find(links_.begin(), links_.end(), l) == links_.end()) continue;
        try {
            l->UpdateState();
        } catch (...) {
            HandleCurrentException();
        }
    }
    // A source being freed tells its links, not its own handlers (their owner may be going).
    if (changed && OnStateChange && !IsDestroying()) {
        try {
            OnStateChange(this);
        } catch (...) {
            HandleCurrentException();
        }
    }
}

// Defined inline here, its one caller below: the one-link case goes into DataEvent.
inline void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info) {
    const bool request = event == deUpdateRecord || event == deCheckBrowseMode;
    auto tell = [&](TDataLink* link) {
        if (request) {
            link->DataEvent(event, info);
            return;
        }
        try {
            link->DataEvent(event, info);
        } catch (...) {
            HandleCurrentException();
        }
    };
    // One link, the common case, and told of every move of a walk: nothing runs between taking
    // the list and telling the link, so it is told without a copy of the list.
    if (links_.size() == 1) {
        tell(links_.front());
        return;
    }
    // Any other number is told from a copy of the list, a link that a handler took away meanwhile
    // passed over; apart, so that the one-link case stays small and sets up no copy.
    [&]() __attribute__((noinline)) {
        for (TDataLink* l : TListSnapshot(links_))
            if (std::find(links_.begin(), links_.end(), l) != links_.end()) tell(l);
    }();
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive && event != deLayoutChange && event != deFieldListChange) return;
    NotifyLinks(event, info);
    try {
        switch (event) {
        case deFieldChange:
            if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
            break;
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange) OnDataChange(this, nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) {
                OnUpdateData(this);
            }
            break;
        default: break;
        }
    } catch (...) {
        if (event == deUpdateRecord) throw;
        HandleCurrentException();
    }
}

}  // namespace platform
