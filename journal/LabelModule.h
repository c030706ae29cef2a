#pragma once
// TLabelModule: the labels a user attaches to dreams ("Labels.DAT") and the attachments
// ("Dream2Label.DAT"), both in the user's Labels folder, and the display of one dream's labels
// in the main window's analysis list (Services().DreamList), grouped by the main window's
// category list (Services().LabelHolder).
//
// Guarantees:
// - A (DreamID, TypeID, LabelID) triple is stored at most once.
// - A display operation first removes what it shows, so showing a dream twice leaves no chapter
//   of the dream shown before; an attachment whose label row has vanished is not shown.
// - A dream's attachments of a kind are walked in key order from the first one, whatever order
//   they were appended in.
// - Without an analysis list the display operations read nothing and show nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/text/StringList.h"

namespace engine {
class TStrataTable;
}

namespace journal {

class TLabelModule {
public:
    // Label groups (Labels.DAT LabelID) and attachment kinds (Dream2Label.DAT TypeID).
    static constexpr std::int32_t kPersonalTheme = -20;
    static constexpr std::int32_t kUsedAnchor = -50;  // also the group of every anchor label
    static constexpr std::int32_t kMissedAnchor = -51;

    TLabelModule();
    ~TLabelModule();
    TLabelModule(const TLabelModule&) = delete;
    TLabelModule& operator=(const TLabelModule&) = delete;

    // Makes the journal module's label hook (Services().ShowDreamLabels) show through this
    // module; the destructor empties the hook again.
    void InstallLabelHook();

    // Opens both tables in labelsFolder; a missing or locked table raises the engine's error.
    void OpenTables(const std::string& labelsFolder);

    // ---- attachments ----
    // Adds the attachment (time stamp now) unless the triple is stored.
    void AttachLabel(std::int32_t dreamID, std::int32_t labelID, std::int32_t typeID);
    // Deletes the attachment when it is stored. Mind the argument orders: DetachLabel takes the
    // label before the kind, RemoveDreamLabel the kind before the label.
    void DetachLabel(std::int32_t dreamID, std::int32_t labelID, std::int32_t typeID);
    void RemoveDreamLabel(std::int32_t dreamID, std::int32_t typeID, std::int32_t labelID);
    void RemovePersonalTheme(std::int32_t dreamID, std::int32_t labelID);
    void AddUsedAnchor(std::int32_t dreamID, std::int32_t labelID);
    void AddMissedAnchor(std::int32_t dreamID, std::int32_t labelID);
    void RemoveUsedAnchor(std::int32_t dreamID, std::int32_t labelID);
    void RemoveMissedAnchor(std::int32_t dreamID, std::int32_t labelID);

    // ---- labels ----
    // The OwnID of the anchor (group -50) called name, else 0. Both look in the one anchor group:
    // whether an anchor was used or missed lies only in the attachment.
    std::int32_t FindUsedAnchorID(const std::string& name);
    std::int32_t FindMissedAnchorID(const std::string& name);
    // The OwnID of the label of that group and name, else 0.
    std::int32_t FindLabelID(std::int32_t category, const std::string& name);
    // The name of the label with that group and OwnID, else "".
    std::string GetLabelName(std::int32_t labelID, std::int32_t ownID);
    // True when no label of that group exists.
    bool CategoryIsEmpty(std::int32_t labelID);

    // ---- display in the analysis list ----
    // The dream's labels of kind typeID as the members (sorted) of the chapter titled caption
    // with that chapter ID; no attachment: the chapter is removed.
    void ShowLabelsOfType(std::int32_t dreamID, std::int32_t typeID, const std::string& caption);
    // "Used anchors:" / "Missed anchors:", chapters without ID.
    void ShowUsedAnchors(std::int32_t dreamID);
    void ShowMissedAnchors(std::int32_t dreamID);
    // One chapter per label category of the dream, in the category list's order, titled with
    // the category's name and carrying its ID; categories not in the list are not shown.
    void ShowCategoryLabels(std::int32_t dreamID);
    // All of the above; rebuild: the list's visible lines are derived again.
    void ShowDreamLabels(std::int32_t dreamID, bool rebuild);

    engine::TStrataTable& LabelTable() noexcept { return *labelTable_; }
    engine::TStrataTable& Drm2LabelTable() noexcept { return *drm2LabelTable_; }

private:
    // Moves Dream2Label.DAT to the first row at or after the key (dreamID[, typeID]); true when
    // that row has this dream (and kind).
    bool FirstAttachment(std::int32_t dreamID, const std::int32_t* typeID);
    bool LocateAttachment(std::int32_t dreamID, std::int32_t typeID, std::int32_t labelID);
    std::int32_t FindInGroup(std::int32_t group, const std::string& name);
    // ShowLabelsOfType with the names looked up in group nameGroup and an optional chapter ID.
    void ShowAttachments(std::int32_t dreamID, std::int32_t typeID, std::int32_t nameGroup,
                         const std::string& caption, bool withID);

    std::unique_ptr<engine::TStrataTable> labelTable_;
    std::unique_ptr<engine::TStrataTable> drm2LabelTable_;
    platform::TStringList names_;  // the lines of the chapter being built
    bool hookInstalled_ = false;   // Services().ShowDreamLabels calls this module
    // The dream's category labels not yet shown: (name, category ID).
    std::vector<std::pair<std::string, std::int32_t>> pending_;
};

}  // namespace journal
