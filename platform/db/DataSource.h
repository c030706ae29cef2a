#pragma once
// TDataSource: the connector between one data set and the data links of the controls that show
// it. It passes the data set's events on to its links (adjusting each link's window of the ring)
// and offers AutoEdit: a control that starts typing puts the data set into edit state.
//
// Freeing a data source detaches every link still attached (their data source becomes nullptr),
// wherever those links are owned.

#include <functional>
#include <vector>

#include "platform/db/base/Component.h"
#include "platform/db/base/DBTypes.h"

namespace platform {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const noexcept { return dataSet_; }
    // Connects to a data set (nullptr: none). SCircularDataLink when the data set is linked,
    // directly or through masters, to this source.
    void SetDataSet(TDataSet* dataSet);
    bool AutoEdit() const noexcept { return autoEdit_; }
    void SetAutoEdit(bool v) noexcept { autoEdit_ = v; }
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool v);
    // The data set's state; dsInactive without a data set or while disabled.
    TDataSetState State() const noexcept { return state_; }
    // With AutoEdit in browse state: puts the data set into edit state.
    void Edit();
    // True when `dataSet` is the data set of this source, or, going up through master sources,
    // of one of them.
    bool IsLinkedTo(const TDataSet* dataSet) const;

    // Field nullptr: the whole record or the data set changed.
    std::function<void(TDataSource*, TField*)> OnDataChange;
    std::function<void(TDataSource*)> OnStateChange;
    std::function<void(TDataSource*)> OnUpdateData;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    // From the data set.
    void DataEvent(TDataEvent event, std::intptr_t info);
    void NotifyLinks(TDataEvent event, std::intptr_t info);
    void UpdateState();

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
    bool autoEdit_ = true;
    bool enabled_ = true;
    TDataSetState state_ = dsInactive;
};

}  // namespace platform
