/*
 * Keeps the index definitions of a data set and picks one that can serve a given list of key
 * fields. Definitions are owned by the list and looked up by name ignoring case, as Add does to
 * refuse duplicates. The search by fields splits and upper-cases both lists, then compares them
 * name by name in key order. Reading the indexes is left to the data set, through Update.
 */
#include "platform/db/IndexDefs.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"

namespace platform {

namespace {
// The names of a field list, upper-cased, without blanks.
std::vector<std::string> KeyNames(const std::string& fields) {
    std::vector<std::string> names = SplitFieldNames(fields);
    for (std::string& n : names) n = AnsiUpperCase(n);
    return names;
}
}  // namespace

TIndexDef::TIndexDef(TIndexDefs* owner, const std::string& name, const std::string& fields, TIndexOptions options)
    : owner_(owner), name_(name), fields_(fields), options_(options) {}

int TIndexDef::Index() const {
    for (int i = 0; i < owner_->Count(); ++i)
        if (owner_->Items(i) == this) return i;
    return -1;
}

TIndexDef* TIndexDefs::Items(int index) const {
    if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError);
    return items_[static_cast<std::size_t>(index)].get();
}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
    // Unlike a field definition, an index may have an empty name; only duplicates are refused.
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {name});
    items_.push_back(std::make_unique<TIndexDef>(this, name, fields, options));
    return items_.back().get();
}

void TIndexDefs::Clear() { items_.clear(); }

int TIndexDefs::IndexOf(const std::string& name) const {
    const std::string upper = AnsiUpperCase(name);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (AnsiUpperCase(items_[i]->Name()) == upper) return static_cast<int>(i);
    return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
    const int i = IndexOf(name);
    if (i < 0) DatabaseErrorFmt(SIndexNotFound, {name});
    return items_[static_cast<std::size_t>(i)].get();
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) const {
    const std::vector<std::string> wanted = KeyNames(fields);
    // An empty list would count as the start of every index, so it is answered before the search.
    if (wanted.empty()) return nullptr;
    // Case sensitivity must match exactly in both directions: a case-insensitive index does not
    // serve a case-sensitive request, nor the reverse.
    auto fits = [&](const TIndexDef& def) {
        if (def.Options() & ixDescending) return false;
        return ((def.Options() & ixCaseInsensitive) != 0) == caseInsensitive;
    };
    // An index with exactly these key fields is the better choice; one that starts with them
    // serves too.
    for (const auto& def : items_)
        if (fits(*def) && KeyNames(def->Fields()) == wanted) return def.get();
    for (const auto& def : items_) {
        if (!fits(*def)) continue;
        const std::vector<std::string> keys = KeyNames(def->Fields());
        // The size test must come first, because std::equal reads as many names from keys as
        // wanted holds. Whole names are compared: "A;B" is served by "A;B;C" but not by "A;BC;D".
        if (keys.size() > wanted.size() && std::equal(wanted.begin(), wanted.end(), keys.begin())) return def.get();
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const std::string& fields) const {
    // Only case-sensitive indexes are considered here, so a case-insensitive one on the same
    // fields still ends in the error.
    TIndexDef* def = GetIndexForFields(fields, false);
    if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, {fields});
    return def;
}

void TIndexDefs::Update() {
    if (dataSet_ != nullptr) dataSet_->UpdateIndexDefs();
}

}  // namespace platform
