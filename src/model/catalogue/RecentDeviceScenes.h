// The device scenes of the catalogue the user opened last, most recent first: the scene pickers
// offer them before the rest. Kept in the user defaults under "rsnms"; no name twice, at most 20.
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace pivora {

class UserDefaults;

inline constexpr const char* kRecentDeviceScenesKey = "rsnms";
inline constexpr size_t kRecentDeviceScenesLimit = 20;

// The stored list (empty when there is none).
std::vector<std::string> recentDeviceScenes(const UserDefaults& defaults);
std::vector<std::string> recentDeviceScenes();
// Puts the name in front, dropping its earlier entry (names compare exactly) and anything past 20.
void recordRecentItem(UserDefaults& defaults, const std::string& name);
void recordRecentItem(const std::string& name);

}  // namespace pivora
