#pragma once
// TLabelValues: the values of one label category as the label values dialog lists and changes
// them: the rows of the user's "Labels.DAT" whose LabelID lies in the range the dialog was
// opened on, in the order of the table's primary index (LabelID, Name). The table is this
// class's own component (15 lock retries, 100 ms apart), apart from the label module's, since
// the range limits every read through it.
//
// Guarantees:
// - Every change is posted at once or not at all: a value that cannot be stored (a name the
//   category holds already, a lock another program keeps) raises the engine's error and leaves
//   the table in browse mode, with nothing of the change stored and the next change possible.
// - A new value gets the first LabelID of the range, and its name is stored trimmed; a blank
//   name changes nothing.

#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class TStrataTable;
}

namespace journal {

class TLabelValues {
public:
    TLabelValues();
    ~TLabelValues();
    TLabelValues(const TLabelValues&) = delete;
    TLabelValues& operator=(const TLabelValues&) = delete;

    // Opens Labels.DAT in labelsFolder limited to the LabelIDs firstLabelID..lastLabelID on the
    // primary index, on the last row. An open failure raises the engine's error.
    void Open(const std::string& labelsFolder, std::int32_t firstLabelID, std::int32_t lastLabelID);
    // The table the dialog's grid shows; closed before Open.
    engine::TStrataTable& Table() const noexcept { return *table_; }

    // True when no row is in range, or before Open.
    bool IsEmpty() const;
    // The current row's OwnID and Name; 0 and "" when no row is in range.
    std::int32_t CurrentID() const;
    std::string CurrentName() const;

    // Appends a value of the range's first LabelID named name, trimmed, and stands on it. False,
    // with nothing changed, for a blank name.
    bool AddValue(const std::string& name);
    // The current row takes name, trimmed. False, with nothing changed, for a blank name or
    // when no row is in range.
    bool RenameValue(const std::string& name);
    // Deletes the current row; nothing when no row is in range.
    void DeleteValue();

private:
    std::unique_ptr<engine::TStrataTable> table_;
    std::int32_t labelID_ = 0;  // the first LabelID of the range: the category of new values
};

}  // namespace journal
