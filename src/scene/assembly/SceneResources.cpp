#include "scene/assembly/SceneResources.h"

#include <cstdlib>

namespace pivora {

std::filesystem::path sceneResourcesDirectory() {
    if (const char* dir = std::getenv("PIVORA_RESOURCES_DIR"); dir && *dir) return dir;
#ifdef PIVORA_BUILT_ASSETS_DIR
    return PIVORA_BUILT_ASSETS_DIR;
#else
    return {};
#endif
}

}  // namespace pivora
