#pragma once
// The register overviews, without widgets: a family of two overviews over one name table, kept
// together because they share the table's layout and the coding texts.
//
// TScalesOverview lists the names of one kind (characters, emotions, objects) through the flag
// index of Name.DAT and makes the readable coding of each; TInteractionOverview does the same for
// the social interactions. THallRebuild (HallRebuild.h) fills the flags they list by. All tables
// lie in the user's Hall folder, opened shared with 15 lock retries 100 ms apart. Codes outside
// the category tables give empty or partial texts, never a read outside a table.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "journal/analysis/HallRegister.h"
#include "platform/core/text/StringList.h"

namespace engine {
class TStrataTable;
}

namespace journal {

// The coding texts of one Name2Type.DAT row.
std::string CharacterCodingText(const THallCoding& coding);
std::string EmotionCodingText(const THallCoding& coding);
std::string ObjectCodingText(const THallCoding& coding);
std::string InteractionCodingText(const THallCoding& coding);

// The four kind flags of a Name.DAT row, in kind order (kHallCharacter first).
inline constexpr const char* kHallFlagFields[4] = {"IsCharacter", "IsEmotion", "IsLocation", "IsInteraction"};

// Name.DAT with the fields the overviews show: Name, NameID, the calculated Coding (40
// characters, never computed: the grid draws it) and the four flags.
std::unique_ptr<engine::TStrataTable> MakeOverviewNameTable();

class TScalesOverview {
public:
    TScalesOverview();
    ~TScalesOverview();
    TScalesOverview(const TScalesOverview&) = delete;
    TScalesOverview& operator=(const TScalesOverview&) = delete;

    // Points both tables at hallFolder and opens Name2Type.DAT (ShowOverview opens Name.DAT).
    void OpenTables(const std::string& hallFolder);
    // A guest's overview: only the names given are listed and counted (GuestRegister.h).
    // REQUIRES: before ShowOverview.
    void ShowOnly(std::set<std::int32_t> names);
    // Kind 1, 2, 3: the names of that kind in name order, caption "<title> - <count> Items";
    // another kind leaves the caption empty. The kind already shown changes nothing.
    void ShowOverview(int kind);
    int Kind() const noexcept { return kind_; }
    const std::string& Caption() const noexcept { return caption_; }
    // The coding of name nameID for the kind shown; empty without its coding row.
    std::string CodingText(std::int32_t nameID);

    engine::TStrataTable& NameTable() noexcept { return *nameTable_; }

private:
    std::unique_ptr<engine::TStrataTable> nameTable_;
    std::unique_ptr<engine::TStrataTable> name2TypeTable_;
    int kind_ = 0;
    std::string caption_;
};

class TInteractionOverview {
public:
    static constexpr const char* kCaption = "Social Interactions Overview";

    TInteractionOverview();
    ~TInteractionOverview();
    TInteractionOverview(const TInteractionOverview&) = delete;
    TInteractionOverview& operator=(const TInteractionOverview&) = delete;

    // Opens both tables, Name.DAT restricted to the interactions; caption "<designed>: <count>
    // Items".
    void OpenTables(const std::string& hallFolder);
    // A guest's overview: only the names given are listed and counted (GuestRegister.h).
    // REQUIRES: before OpenTables.
    void ShowOnly(std::set<std::int32_t> names);
    const std::string& Caption() const noexcept { return caption_; }
    std::string CodingText(std::int32_t nameID);

    engine::TStrataTable& NameTable() noexcept { return *nameTable_; }

private:
    std::unique_ptr<engine::TStrataTable> nameTable_;
    std::unique_ptr<engine::TStrataTable> name2TypeTable_;
    std::string caption_ = kCaption;
};

}  // namespace journal
