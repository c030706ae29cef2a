/*
 * Keeps a data set's column definitions as an ordered list and turns a definition into a live
 * field object. The list owns the definitions and each one points back to it, so a definition must
 * not be used after its list has dropped it. Names are looked up without regard to case, and Add
 * uses the same lookup to keep them unique. Refilling the list is handed to the data set.
 */
#include "platform/db/FieldDefs.h"

#include "platform/core/CodePage.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/StdFields.h"

namespace platform {

TFieldDef::TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size, bool required,
                     int fieldNo)
    : owner_(owner), name_(name), dataType_(dataType), size_(size), required_(required), fieldNo_(fieldNo) {}

int TFieldDef::Index() const {
    for (int i = 0; i < owner_->Count(); ++i)
        if (owner_->Items(i) == this) return i;
    return -1;
}

TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataSet) const {
    TField* field = CreateFieldOfType(dataType_, owner, size_);
    // Until the field is returned nobody else is known to hold it, so a failing setter must free
    // it here. Joining the data set comes last, when name and required mark are already in place.
    try {
        field->SetFieldName(name_);
        field->SetRequired(required_);
        field->SetDataSet(dataSet);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

TFieldDef* TFieldDefs::Items(int index) const {
    if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError);
    return items_[static_cast<std::size_t>(index)].get();
}

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required, int fieldNo) {
    if (name.empty()) DatabaseError(SFieldNameMissing);
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name});
    // With three definitions present, a fieldNo of 0 becomes 4; a positive number is kept as
    // given.
    if (fieldNo <= 0) fieldNo = Count() + 1;
    items_.push_back(std::make_unique<TFieldDef>(this, name, dataType, size, required, fieldNo));
    return items_.back().get();
}

// Pointers handed out earlier by Add, Items or Find dangle after this.
void TFieldDefs::Clear() {
    while (!items_.empty()) items_.pop_back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
    const std::string upper = AnsiUpperCase(name);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (AnsiUpperCase(items_[i]->Name()) == upper) return static_cast<int>(i);
    return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& name) const {
    const int i = IndexOf(name);
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name});
    return items_[static_cast<std::size_t>(i)].get();
}

void TFieldDefs::Update() {
    if (dataSet_ != nullptr) dataSet_->UpdateFieldDefs();
}

}  // namespace platform
