#include "platform/gpu/detail/EnvironmentSH.h"

#include "platform/scenegraph/ImageData.h"

#include <algorithm>
#include <cmath>

namespace pivora::gpu {

float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

glm::vec3 linearPixel(const ImageData& image, int x, int y) {
    const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    if (image.format == ImageData::Format::RGBA32F) return {image.floats[i], image.floats[i + 1], image.floats[i + 2]};
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int k = 0; k < 256; ++k) t[size_t(k)] = srgbToLinear(float(k) / 255.0f);
        return t;
    }();
    return {table[image.bytes[i]], table[image.bytes[i + 1]], table[image.bytes[i + 2]]};
}

std::array<glm::vec3, 9> environmentSH(const ImageData& image) {
    std::array<glm::vec3, 9> sh{};
    if (!image.isValid()) return sh;
    // A few thousand samples are plenty for the lowest three bands.
    const int sw = std::min(image.width, 128);
    const int shh = std::max(std::min(image.height, 64), 1);
    const double pi = 3.14159265358979323846;
    double totalWeight = 0;
    for (int j = 0; j < shh; ++j) {
        const double theta = (j + 0.5) / shh * pi;
        const double sinTheta = std::sin(theta);
        const int y = std::min(int((j + 0.5) / shh * image.height), image.height - 1);
        for (int i = 0; i < sw; ++i) {
            const double phi = ((i + 0.5) / sw - 0.5) * 2 * pi;
            const int x = std::min(int((i + 0.5) / sw * image.width), image.width - 1);
            // The same mapping as the shaders: u = 0.5 looks down −Z, v = 0 is straight up.
            const double dx = sinTheta * std::sin(phi), dy = std::cos(theta), dz = -sinTheta * std::cos(phi);
            const double w = sinTheta;  // solid angle of the cell, up to a constant
            const glm::vec3 c = linearPixel(image, x, y) * float(w);
            const double basis[9] = {0.282095,
                                     0.488603 * dy,
                                     0.488603 * dz,
                                     0.488603 * dx,
                                     1.092548 * dx * dy,
                                     1.092548 * dy * dz,
                                     0.315392 * (3 * dz * dz - 1),
                                     1.092548 * dx * dz,
                                     0.546274 * (dx * dx - dy * dy)};
            for (int k = 0; k < 9; ++k) sh[size_t(k)] += c * float(basis[k]);
            totalWeight += w;
        }
    }
    const float norm = float(4 * pi / totalWeight);
    for (auto& c : sh) c *= norm;
    return sh;
}

}  // namespace pivora::gpu
