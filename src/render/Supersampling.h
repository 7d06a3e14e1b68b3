// How much larger than the output a real-time movie frame is drawn before it is filtered down:
// the preference's category gives a base factor (off 1, low 2, medium 4, high 8), doubled while the
// larger side stays under 1920 pixels and halved while the drawn side (plus a margin of 6) would pass
// the GPU's texture limit. Frames drawn at factor 1 are multisampled 4× instead.
#pragma once

#include <cstdint>
#include <vector>

namespace pivora {

enum class SuperSampleCategory : std::int64_t;

int baseSupersampleFactor(SuperSampleCategory category);
// 1 for sizes that are not finite or below one pixel.
int chooseSupersampleFactor(int baseFactor, int maximumTextureSize, double width, double height);

// Filters an RGBA8 picture (straight alpha) down to one `factor` times smaller on each side with a
// three-lobed Lanczos filter, on premultiplied values so that transparent pixels lend no colour. Factors
// above 2 are averaged down to twice the output size first and filtered over the last halving.
std::vector<std::uint8_t> downsampleRGBA(const std::vector<std::uint8_t>& rgba, int width, int height, int factor);

}  // namespace pivora
