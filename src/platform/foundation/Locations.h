// The folders the application reads and writes, resolved the XDG way.
//
// Application Support is "$XDG_DATA_HOME/pivora", Caches "$XDG_CACHE_HOME/pivora" and the config
// folder (user defaults) "$XDG_CONFIG_HOME/pivora", each with the usual fallbacks under the home
// folder; these three are created on request. Downloads, Movies, Pictures and Desktop are the
// desktop's standard folders, or the home folder where the desktop names none. The command-socket
// folder is $XDG_RUNTIME_DIR when it is a real folder of the user's with mode 0700, else a folder of
// our own in the temporary folder that only the user may enter. Folders are read from the environment at each call, so tests can point them elsewhere.
#pragma once

#include <filesystem>
#include <string>

namespace pivora::Locations {

std::filesystem::path homeDirectory();
std::filesystem::path temporaryDirectory();

// Created when missing; throw pivora::Error when they cannot be made.
std::filesystem::path applicationSupportDirectory();
std::filesystem::path cachesDirectory();
std::filesystem::path configDirectory();
// The file of a user-defaults domain in the config folder ("defaults" for the standard domain).
std::filesystem::path userDefaultsFile(const std::string& domain);

std::filesystem::path downloadsDirectory();
std::filesystem::path moviesDirectory();
std::filesystem::path picturesDirectory();
std::filesystem::path desktopDirectory();

// Where the command socket lives. The per-user temporary folder is made with mode 0700 and checked to
// be a real folder owned by this user; otherwise pivora::Error is thrown.
std::filesystem::path commandSocketDirectory();

}  // namespace pivora::Locations
