// Letters beyond ASCII that the journey types get keys of their own on its private screen.
#pragma once

#include <string>

namespace e2etest {

// xdotool types a letter the keyboard map lacks by putting it on a spare key for a moment and
// taking it away again; a program busy at that moment reads the key after it is gone and loses
// the letter ("café" arrives as "caf"). Mapping the journey's letters onto unused keys for the
// whole run lets xdotool press a key the map already holds. False when the screen cannot be
// reached or has too few unused keys.
bool MapExtraLetters(const std::string& display);

}  // namespace e2etest
