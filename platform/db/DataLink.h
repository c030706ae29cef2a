#pragma once
// TDataLink: what a control (or a detail table) holds to follow a data source: whether the data
// set is active and being edited, a window of BufferCount ring buffers around the active record,
// and virtual notifications for every change. TFieldDataLink follows one field.
//
// A link's window: ActiveRecord is the active record's position inside it; RecordCount the
// filled buffers in it. A grid may set ActiveRecord to paint each row and then restores it.
// A notification that raises is handed to the application's exception handler, and the
// operation that caused it completes; only UpdateData and CheckBrowseMode, which are requests,
// let their failures through.

#include <functional>
#include <string>

#include "platform/db/base/DBTypes.h"

namespace platform {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const noexcept { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const noexcept;
    // The source is enabled and its data set open.
    bool Active() const noexcept { return active_; }
    // The data set is in edit, insert or key editing state and the link is not read-only.
    bool Editing() const noexcept { return editing_; }
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool v);

    // The window. BufferCount 0 is taken as 1.
    int BufferCount() const noexcept { return bufferCount_; }
    void SetBufferCount(int count);
    int ActiveRecord() const noexcept;
    // Makes another buffer of the window the data set's active one (painting); no event.
    void SetActiveRecord(int value);
    int RecordCount() const noexcept;

    // Puts the data set into edit state through the source (AutoEdit); answers Editing.
    bool Edit();
    // Has the control write its pending edit (UpdateData).
    void UpdateRecord();

    // A detail data set this link drives (a master link), for the circular-link check.
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // The window moved `distance` records toward the end (negative: toward the start).
    virtual void DataSetScrolled(int distance);
    virtual void EditingChanged() {}
    virtual void FocusControl(TField** field);
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field);
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, std::intptr_t info);
    void UpdateState();
    // Keeps the active record inside the window after the ring moved `ringShift` records off
    // its front; answers how far the window moved in records.
    int UpdateRange(int ringShift);
    void SetActive(bool v);
    void SetEditing(bool v);

    TDataSource* dataSource_ = nullptr;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

// Follows one field of the data source's data set (found by name while active).
class TFieldDataLink : public TDataLink {
public:
    const std::string& FieldName() const noexcept { return fieldName_; }
    void SetFieldName(const std::string& name);
    TField* Field() const noexcept { return field_; }
    // The control's text differs from the field: set by the control, cleared by Reset.
    bool Modified() const noexcept { return modified_; }
    void SetModified() noexcept { modified_ = true; }
    // Tells the control to show the field's value again.
    void Reset();
    // The field can be edited through this link.
    bool CanModify() const;

    std::function<void(TFieldDataLink*)> OnDataChange;
    std::function<void(TFieldDataLink*)> OnEditingChange;
    std::function<void(TFieldDataLink*)> OnUpdateData;
    std::function<void(TFieldDataLink*)> OnActiveChange;
    // The field's control should take the focus.
    std::function<void(TFieldDataLink*)> OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField** field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    std::string fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};

}  // namespace platform
