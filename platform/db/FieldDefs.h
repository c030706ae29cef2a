#pragma once
// TFieldDefs: the data set's description of its stored columns (name, type, size, required,
// field number), from which default fields are made and against which persistent fields are
// bound. A data set fills it in InitFieldDefs; Update() refills it when it is not up to date,
// also while the data set is closed.

#include <memory>
#include <string>
#include <vector>

#include "platform/db/base/DBTypes.h"

namespace platform {

class TComponent;
class TDataSet;
class TField;
class TFieldDefs;

class TFieldDef {
public:
    TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size, bool required,
              int fieldNo);

    const std::string& Name() const noexcept { return name_; }
    TFieldType DataType() const noexcept { return dataType_; }
    // Declared size: characters of a string, bytes of a byte field, decimals of a BCD field.
    int Size() const noexcept { return size_; }
    bool Required() const noexcept { return required_; }
    void SetRequired(bool v) noexcept { required_ = v; }
    // The stored column's number (above 0; numbers may have gaps).
    int FieldNo() const noexcept { return fieldNo_; }
    // Test hook: the digits of a BCD value (20 for the engine's).
    int Precision() const noexcept { return precision_; }
    void SetPrecision(int v) noexcept { precision_ = v; }
    int Index() const;

    // A field object of the matching class, named, sized and marked required as this
    // definition, joined to the data set's fields.
    TField* CreateField(TComponent* owner, TDataSet* dataSet) const;

private:
    TFieldDefs* owner_;
    std::string name_;
    TFieldType dataType_;
    int size_;
    bool required_;
    int fieldNo_;
    int precision_ = 0;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TDataSet* DataSet() const noexcept { return dataSet_; }
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TFieldDef* Items(int index) const;
    TFieldDef* operator[](int index) const { return Items(index); }

    // Appends a definition. An empty name gives SFieldNameMissing, a name already present
    // (ignoring case) SDuplicateFieldName. fieldNo 0 means "the next position".
    TFieldDef* Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false,
                   int fieldNo = 0);
    void Clear();
    // Position of the definition of that name ignoring case; -1 when none.
    int IndexOf(const std::string& name) const;
    // The definition of that name, SFieldNotFound when none.
    TFieldDef* Find(const std::string& name) const;

    // False after a change of the data set's properties: the next Update reads them anew.
    bool Updated() const noexcept { return updated_; }
    void SetUpdated(bool v) noexcept { updated_ = v; }
    // Reads the definitions through the data set (InitFieldDefs) unless they are up to date.
    void Update();

private:
    TDataSet* dataSet_;
    std::vector<std::unique_ptr<TFieldDef>> items_;
    bool updated_ = false;
};

}  // namespace platform
