#pragma once
// Replacing a whole output folder so that a failure keeps the old one: the new folder is built
// beside the target under a temporary name and then moved in.

#include <functional>
#include <string>

namespace datagen {

// Calls build with an empty temporary folder beside target (same parent, so the move is a
// rename); when it returns, target is replaced by that folder. When build raises, the temporary
// folder is removed and target stays as it was.
void BuildAndReplace(const std::string& target, const std::function<void(const std::string& folder)>& build);

}  // namespace datagen
