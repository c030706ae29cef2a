#pragma once
// TTypeModule: attaches the names of the user's content-analysis register (Name.DAT) to dreams
// as characters, own or witnessed emotions, objects (locations) and social interactions
// (Drm2Type.DAT), detaches them, and shows a dream's coded names in the main window's analysis
// list (Services().DreamList), one chapter per kind.
//
// Tables, all in the user's Hall folder, opened shared with 15 lock retries 100 ms apart:
// Drm2Type.DAT (primary index DreamID, TypeID, ValueID: a combination is stored once) and
// Name.DAT (on ndxNameID); Name2Type.DAT is opened beside them as the register's coding.
//
// Engine failures reach the caller as EStrataEngineError; the module shows no messages.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/text/StringList.h"

namespace engine {
class TStrataTable;
}

namespace journal {

// What a name is in one dream (Drm2Type.DAT TypeID).
inline constexpr int kTypeCharacter = 1;
inline constexpr int kTypeOwnEmotion = 2;
inline constexpr int kTypeWitnessedEmotion = 3;
inline constexpr int kTypeObject = 4;
inline constexpr int kTypeInteraction = 5;

// The analysis list's chapter of a TypeID (1 to 5); empty for any other.
std::string HallChapterTitle(int typeID);

class TTypeModule {
public:
    TTypeModule();
    ~TTypeModule();
    TTypeModule(const TTypeModule&) = delete;
    TTypeModule& operator=(const TTypeModule&) = delete;

    // Opens Drm2Type.DAT, Name.DAT and Name2Type.DAT of hallFolder, in this order.
    void OpenTables(const std::string& hallFolder);
    void CloseTables();

    // Attaches name valueID to the dream as typeID unless it is attached so already (also when
    // another program attached it meanwhile).
    void AddValue(std::int32_t dreamID, std::int32_t valueID, int typeID);
    void AddCharacter(std::int32_t dreamID, std::int32_t valueID) { AddValue(dreamID, valueID, kTypeCharacter); }
    void AddOwnEmotion(std::int32_t dreamID, std::int32_t valueID) { AddValue(dreamID, valueID, kTypeOwnEmotion); }
    void AddWitnessedEmotion(std::int32_t dreamID, std::int32_t valueID) {
        AddValue(dreamID, valueID, kTypeWitnessedEmotion);
    }
    void AddObject(std::int32_t dreamID, std::int32_t valueID) { AddValue(dreamID, valueID, kTypeObject); }
    void AddInteraction(std::int32_t dreamID, std::int32_t valueID) { AddValue(dreamID, valueID, kTypeInteraction); }

    // Detaches it; a name not attached (and ValueID 0) changes nothing.
    void RemoveValue(std::int32_t dreamID, std::int32_t valueID, int typeID);
    void RemoveCharacter(std::int32_t dreamID, std::int32_t valueID) { RemoveValue(dreamID, valueID, kTypeCharacter); }
    void RemoveOwnEmotion(std::int32_t dreamID, std::int32_t valueID) {
        RemoveValue(dreamID, valueID, kTypeOwnEmotion);
    }
    void RemoveWitnessedEmotion(std::int32_t dreamID, std::int32_t valueID) {
        RemoveValue(dreamID, valueID, kTypeWitnessedEmotion);
    }
    void RemoveObject(std::int32_t dreamID, std::int32_t valueID) { RemoveValue(dreamID, valueID, kTypeObject); }
    void RemoveInteraction(std::int32_t dreamID, std::int32_t valueID) {
        RemoveValue(dreamID, valueID, kTypeInteraction);
    }

    // Replaces the lines of the kind's chapter of the analysis list with the names of that type
    // attached to the dream, sorted ignoring case; the chapter is appended when missing and is
    // there also when empty. A coding row whose name is gone is skipped. Other TypeIDs show
    // nothing. The visible lines change at the list's next RebuildItems.
    void ShowValues(std::int32_t dreamID, int typeID);
    void ShowCharacters(std::int32_t dreamID) { ShowValues(dreamID, kTypeCharacter); }
    void ShowOwnEmotions(std::int32_t dreamID) { ShowValues(dreamID, kTypeOwnEmotion); }
    void ShowWitnessedEmotions(std::int32_t dreamID) { ShowValues(dreamID, kTypeWitnessedEmotion); }
    void ShowObjects(std::int32_t dreamID) { ShowValues(dreamID, kTypeObject); }
    void ShowInteractions(std::int32_t dreamID) { ShowValues(dreamID, kTypeInteraction); }
    // The five kinds in the list's order; with rebuild the list derives its lines afterwards.
    void ShowAllValues(std::int32_t dreamID, bool rebuild);

    engine::TStrataTable& Drm2TypeTable() noexcept { return *drm2TypeTable_; }
    engine::TStrataTable& NameTable() noexcept { return *nameTable_; }
    engine::TStrataTable& Name2TypeTable() noexcept { return *name2TypeTable_; }

private:
    std::unique_ptr<engine::TStrataTable> drm2TypeTable_;
    std::unique_ptr<engine::TStrataTable> nameTable_;
    std::unique_ptr<engine::TStrataTable> name2TypeTable_;
    platform::TStringList values_;  // the names ShowValues collects
};

// Points the journal module's refresh of the current dream (Services().ShowAllValues) at
// module; Unbind clears it when the hook still points there.
void BindTypeModule(TTypeModule& module);
void UnbindTypeModule();

}  // namespace journal
