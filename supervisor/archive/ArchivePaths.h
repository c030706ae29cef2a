#pragma once
// A small family of functions on the paths inside an archive and a user's folder ("/" between
// the levels): joining, splitting, and the names of the staging folders a restore may have left.

#include <string>
#include <vector>

namespace supervisor::archive {

// folder + "/" + name (name may be empty).
std::string Join(const std::string& folder, const std::string& name);
// The parts of a path between its "/".
std::vector<std::string> Split(const std::string& path);

// True for the name of a staging folder that a restore unpacking inside a user's folder made
// (".unzip-<pid>-<n>", as restores did before they built the new folder beside the old one),
// never the user's own data.
bool IsOldStagingName(const std::string& name);

}  // namespace supervisor::archive
