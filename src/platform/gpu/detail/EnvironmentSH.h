// Diffuse light of an equirectangular environment as nine spherical-harmonic coefficients (linear
// RGB radiance projected on the first three bands), computed on the CPU once per image.
#pragma once

#include <glm/vec3.hpp>

#include <array>

namespace pivora {
struct ImageData;
}

namespace pivora::gpu {

std::array<glm::vec3, 9> environmentSH(const ImageData& image);
// The image's pixel at (x, y) as linear RGB (sRGB bytes decoded).
glm::vec3 linearPixel(const ImageData& image, int x, int y);
// sRGB encoded component (0...1) to linear.
float srgbToLinear(float c);

}  // namespace pivora::gpu
