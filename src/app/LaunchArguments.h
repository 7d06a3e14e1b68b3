// What a launch's command line asks for before any window exists: the usage text for "--help", and the
// files and links to open, with relative paths made absolute against the folder the command was run
// from (the running instance they may be handed to works from another folder).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivora {

// The usage text when the arguments ask for help ("--help" or "-h"), else none.
std::optional<std::string> launchUsage(const std::vector<std::string>& arguments);

// The arguments that are not flags (arguments[0], the program, excluded). "pivora:" and "file:" links
// stay as they are; everything else is a path, resolved against workingFolder when relative.
std::vector<std::string> launchURLs(const std::vector<std::string>& arguments, const std::string& workingFolder);

}  // namespace pivora
