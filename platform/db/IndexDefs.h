#pragma once
// TIndexDefs: the indexes a data set offers (name, key fields "A;B", options), read through the
// data set's UpdateIndexDefs, also on a closed data set without owner. Searching by fields:
// FindIndexForFields raises when no index fits, GetIndexForFields answers nullptr.

#include <memory>
#include <string>
#include <vector>

#include "platform/db/base/DBTypes.h"

namespace platform {

class TDataSet;
class TIndexDefs;

class TIndexDef {
public:
    TIndexDef(TIndexDefs* owner, const std::string& name, const std::string& fields, TIndexOptions options);

    const std::string& Name() const noexcept { return name_; }
    // Key field names separated by ";", in key order.
    const std::string& Fields() const noexcept { return fields_; }
    TIndexOptions Options() const noexcept { return options_; }
    int Index() const;

private:
    TIndexDefs* owner_;
    std::string name_;
    std::string fields_;
    TIndexOptions options_;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    TDataSet* DataSet() const noexcept { return dataSet_; }
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TIndexDef* Items(int index) const;
    TIndexDef* operator[](int index) const { return Items(index); }

    // Appends a definition; a name already present (ignoring case) gives SDuplicateIndexName.
    TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options);
    void Clear();
    int IndexOf(const std::string& name) const;
    // The definition of that name (ignoring case); SIndexNotFound when none.
    TIndexDef* Find(const std::string& name) const;

    // The index whose key fields are `fields` (names compared ignoring case): first one whose
    // list is exactly the same, then one whose list starts with them at a ";" boundary. A
    // descending index never fits; a case-insensitive one fits only when caseInsensitive is asked,
    // and then only a case-insensitive one. nullptr when none fits.
    TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
    // The same for a case-sensitive index; SNoIndexForFields when none fits.
    TIndexDef* FindIndexForFields(const std::string& fields) const;

    bool Updated() const noexcept { return updated_; }
    void SetUpdated(bool v) noexcept { updated_ = v; }
    // Has the data set read its indexes (TDataSet::UpdateIndexDefs).
    void Update();

private:
    TDataSet* dataSet_;
    std::vector<std::unique_ptr<TIndexDef>> items_;
    bool updated_ = false;
};

}  // namespace platform
