// Where the application's built-in scene files are: the folder that holds the stage scene
// ("scenes/Custom Model.glb", with "scenes/Thumbnails/") and the generated device models
// ("devices/<name>.glb"). $PIVORA_RESOURCES_DIR when set, else the build's generated assets.
#pragma once

#include <filesystem>

namespace pivora {

std::filesystem::path sceneResourcesDirectory();

}  // namespace pivora
