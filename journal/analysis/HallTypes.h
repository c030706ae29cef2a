#pragma once
// The fixed category tables of the content-analysis register (the Hall scales). Each filler
// clears the list and adds the texts in order: a text's position is the code stored in
// Name2Type.DAT. The texts are the register's own, spelling included.

#include <string>

#include "platform/core/text/StringList.h"

namespace journal {

// Indexed by a character's GenderID (0 to 3).
inline constexpr const char* GenderNames[4] = {"male", "female", "indefinite", "joint"};

// Relation of a character (0 to 14; 0 to 8 are family).
void FillRelationTypes(platform::TStrings& list);
// Emotion types (0 to 4).
void FillEmotionTypes(platform::TStrings& list);
// Architecture types; a location code 11 to 15 is 11 plus the position.
void FillLocationTypes(platform::TStrings& list);
// The levels of the three kinds of social interaction (8, 7 and 5 levels).
void FillAggressionTypes(platform::TStrings& list);
void FillFriendlinessTypes(platform::TStrings& list);
void FillSexTypes(platform::TStrings& list);

// The kinds of a register name (Name2Type.DAT HallID).
inline constexpr int kHallCharacter = 1;
inline constexpr int kHallEmotion = 2;
inline constexpr int kHallLocation = 3;
inline constexpr int kHallInteraction = 4;

// The location codes beside the architecture types.
inline constexpr int kLocationArchitecture = 11;  // 11 to 15
inline constexpr int kLocationTravel = 20;
inline constexpr int kLocationStreets = 30;
inline constexpr int kLocationRegions = 40;
inline constexpr int kLocationNature = 50;

}  // namespace journal
