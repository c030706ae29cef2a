#pragma once
// A data link that records what it hears, and helpers to read what a link's window shows.

#include <string>
#include <vector>

#include "platform/db/DataLink.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace dbtest {

class TRecordingLink : public platform::TDataLink {
public:
    std::vector<std::string> Log;
    std::vector<int> Distances;
    std::function<void()> OnDataSetChanged;

protected:
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override {
        Log.push_back("changed");
        if (OnDataSetChanged) OnDataSetChanged();
    }
    void DataSetScrolled(int distance) override {
        Distances.push_back(distance);
        Log.push_back("scrolled");
    }
    void LayoutChanged() override { Log.push_back("layout"); }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
    void RecordChanged(platform::TField* field) override {
        Log.push_back(field == nullptr ? "record" : "field " + field->FieldName());
    }
    void UpdateData() override { Log.push_back("update"); }
    void CheckBrowseMode() override { Log.push_back("check"); }
};

// The values of one field in every buffer of the link's window, read as a grid paints: by moving
// the link's active record and putting it back.
inline std::vector<int> WindowIds(platform::TDataLink& link, platform::TField* idField) {
    std::vector<int> ids;
    const int saved = link.ActiveRecord();
    for (int i = 0; i < link.RecordCount(); ++i) {
        link.SetActiveRecord(i);
        ids.push_back(idField->AsInteger());
    }
    link.SetActiveRecord(saved);
    return ids;
}

}  // namespace dbtest
