// Headless rendering in the scene tests: the small renderer they share and pixel reads of its
// pictures.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/ImageData.h"

#include <glm/vec3.hpp>

#include <memory>
#include <string>

namespace pivora::rendertest {

// A renderer with small shadow maps and environment, or null with `failure` saying why no headless
// GL context could be made.
inline std::unique_ptr<OffscreenRenderer> makeRenderer(std::string& failure) {
    try {
        RendererSettings s;
        s.defaultShadowMapSize = 256;
        s.environmentWidth = 32;
        s.environmentSampleCount = 8;
        return std::make_unique<OffscreenRenderer>(s);
    } catch (const Error& e) {
        failure = e.what();
        return nullptr;
    }
}

// The red, green and blue of an RGBA8 picture's pixel; rows top to bottom.
inline glm::ivec3 pixelAt(const ImageData& image, int x, int y) {
    const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {image.bytes[i], image.bytes[i + 1], image.bytes[i + 2]};
}

}  // namespace pivora::rendertest
