// Throws the downloaded catalogue scenes away once after each update of the application, so that
// they are downloaded fresh: the version the scenes were last cleared for is kept in the user
// defaults under "sceneRefresh" and stored only after a complete refresh.
#pragma once

#include <string>

namespace pivora {

class UserDefaults;

class SceneRefresher {
public:
    // Refreshes when the stored version differs from `appVersion` ("0" when unknown).
    static void refreshIfNeeded(const std::string& appVersion, UserDefaults& defaults);
    // Removes every ".pivora" file of the scenes folder, then the folder; errors are logged with
    // "sr: " and leave the stored version alone.
    static void refresh(const std::string& appVersion, UserDefaults& defaults);
};

}  // namespace pivora
