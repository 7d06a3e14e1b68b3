// Model files, text and binary glTF, read from memory (no folder: external files are refused).
#include "platform/foundation/Error.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        pivora::loadSceneFromMemory(std::vector<uint8_t>(data, data + size), {}, "fuzz.gltf");
    } catch (const pivora::Error&) {
    }
    return 0;
}
