#include "platform/gpu/detail/EnvironmentSH.h"

#include "platform/scenegraph/ImageData.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    // Every pixel counts: a small bright source (a sun a few pixels wide) carries much of the
    // light, and sampling a grid of points would catch it or miss it by chance.
    const double pi = 3.14159265358979323846;
    double totalWeight = 0;
    std::vector<double> sinPhi(std::size_t(image.width)), cosPhi(std::size_t(image.width));
    for (int x = 0; x < image.width; ++x) {
        const double phi = ((x + 0.5) / image.width - 0.5) * 2 * pi;
        sinPhi[std::size_t(x)] = std::sin(phi);
        cosPhi[std::size_t(x)] = std::cos(phi);
    }
    for (int y = 0; y < image.height; ++y) {
        const double theta = (y + 0.5) / image.height * pi;
        const double sinTheta = std::sin(theta), dy = std::cos(theta);
        std::array<glm::dvec3, 9> row{};
        for (int x = 0; x < image.width; ++x) {
            // The same mapping as the shaders: u = 0.5 looks down −Z, v = 0 is straight up.
            const double dx = sinTheta * sinPhi[std::size_t(x)], dz = -sinTheta * cosPhi[std::size_t(x)];
            const glm::dvec3 c = glm::dvec3(linearPixel(image, x, y));
            const double basis[9] = {0.282095,
                                     0.488603 * dy,
                                     0.488603 * dz,
                                     0.488603 * dx,
                                     1.092548 * dx * dy,
                                     1.092548 * dy * dz,
                                     0.315392 * (3 * dz * dz - 1),
                                     1.092548 * dx * dz,
                                     0.546274 * (dx * dx - dy * dy)};
            for (int k = 0; k < 9; ++k) row[std::size_t(k)] += c * basis[k];
        }
        // The solid angle of a pixel of this row, up to a constant.
        for (int k = 0; k < 9; ++k) sh[std::size_t(k)] += glm::vec3(row[std::size_t(k)] * sinTheta);
        totalWeight += sinTheta * image.width;
    }
    const float norm = float(4 * pi / totalWeight);
    for (auto& c : sh) c *= norm;
    return sh;
}

}  // namespace pivora::gpu
