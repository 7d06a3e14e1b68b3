// Keyed archives of scenes, as documents carry them: any bytes either give a scene or throw
// pivora::Error.
#include "platform/foundation/Error.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        pivora::unarchiveScene(std::vector<uint8_t>(data, data + size));
    } catch (const pivora::Error&) {
    }
    return 0;
}
