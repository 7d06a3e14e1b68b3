#include "render/Supersampling.h"

#include "timeline/TimelineRecords.h"

#include <algorithm>
#include <cmath>

namespace pivora {

int baseSupersampleFactor(SuperSampleCategory category) {
    switch (category) {
    case SuperSampleCategory::off: return 1;
    case SuperSampleCategory::low: return 2;
    case SuperSampleCategory::medium: return 4;
    case SuperSampleCategory::high: return 8;
    }
    return 1;
}

int chooseSupersampleFactor(int baseFactor, int maximumTextureSize, double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1) return 1;
    const double larger = std::max(width, height);
    // The larger texture family draws up to 16384 pixels a side, the smaller one 8192.
    const double limit = maximumTextureSize >= 16384 ? 16384 : 8192;
    int factor = std::max(1, baseFactor);
    while (factor * larger < 1920) factor *= 2;
    while (factor >= 2 && factor * (larger + 6) > limit) factor /= 2;
    return std::max(1, factor);
}

std::vector<std::uint8_t> downsampleRGBA(const std::vector<std::uint8_t>& rgba, int width, int height, int factor) {
    if (factor <= 1) return rgba;
    const int outWidth = width / factor, outHeight = height / factor;
    std::vector<std::uint8_t> out(std::size_t(outWidth) * outHeight * 4);
    const int samples = factor * factor;
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            std::uint32_t r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < factor; ++sy) {
                const std::uint8_t* p = rgba.data() + (std::size_t(y * factor + sy) * width + std::size_t(x) * factor) * 4;
                for (int sx = 0; sx < factor; ++sx, p += 4) {
                    r += p[0] * p[3];
                    g += p[1] * p[3];
                    b += p[2] * p[3];
                    a += p[3];
                }
            }
            std::uint8_t* o = out.data() + (std::size_t(y) * outWidth + x) * 4;
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            o[0] = std::uint8_t((r + a / 2) / a);
            o[1] = std::uint8_t((g + a / 2) / a);
            o[2] = std::uint8_t((b + a / 2) / a);
            o[3] = std::uint8_t((a + samples / 2) / samples);
        }
    }
    return out;
}

}  // namespace pivora
