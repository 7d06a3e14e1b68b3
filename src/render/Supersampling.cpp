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

namespace {

// The Lanczos window with three lobes.
double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Taps of one output sample of a 1/factor reduction: the source offsets (relative to the first pixel
// of the output pixel's block) and their normalised weights. The pattern is the same for every
// output pixel because the factor is whole.
struct Taps {
    std::vector<int> offsets;
    std::vector<float> weights;
};

Taps lanczosTaps(int factor) {
    Taps taps;
    const double centre = (factor - 1) / 2.0;  // in source pixels from the block's first pixel
    const int reach = 3 * factor;
    double total = 0;
    for (int offset = int(std::floor(centre - reach)); offset <= int(std::ceil(centre + reach)); ++offset) {
        const double weight = lanczos3((offset - centre) / factor);
        if (weight == 0) continue;
        taps.offsets.push_back(offset);
        taps.weights.push_back(float(weight));
        total += weight;
    }
    for (auto& weight : taps.weights) weight = float(weight / total);
    return taps;
}

}  // namespace

std::vector<std::uint8_t> downsampleRGBA(const std::vector<std::uint8_t>& rgba, int width, int height, int factor) {
    if (factor <= 1) return rgba;
    const int outWidth = width / factor, outHeight = height / factor;
    // Premultiplied floats, so that transparent pixels lend no colour. Large factors are first
    // averaged down to twice the output size, block by block, and the Lanczos filter makes the last
    // halving: the result is all but the same as filtering the whole way, at a fraction of the taps.
    const int pre = factor > 2 && factor % 2 == 0 ? factor / 2 : 1;
    const int step = factor / pre;
    const int midWidth = outWidth * step, midHeight = outHeight * step;
    std::vector<float> mid(std::size_t(midWidth) * std::size_t(midHeight) * 4, 0.f);
    const float share = 1.f / float(pre * pre);
    for (int y = 0; y < midHeight; ++y)
        for (int sy = 0; sy < pre; ++sy) {
            const std::uint8_t* line = rgba.data() + std::size_t(y * pre + sy) * std::size_t(width) * 4;
            float* target = mid.data() + std::size_t(y) * std::size_t(midWidth) * 4;
            for (int x = 0; x < midWidth; ++x) {
                const std::uint8_t* p = line + std::size_t(x * pre) * 4;
                float sum[4] = {0, 0, 0, 0};
                for (int sx = 0; sx < pre; ++sx, p += 4) {
                    const float alpha = p[3] / 255.f;
                    sum[0] += p[0] * alpha;
                    sum[1] += p[1] * alpha;
                    sum[2] += p[2] * alpha;
                    sum[3] += p[3];
                }
                for (int k = 0; k < 4; ++k) target[x * 4 + k] += sum[k] * share;
            }
        }
    const Taps taps = lanczosTaps(step);
    // Rows first, then columns.
    std::vector<float> rows(std::size_t(outWidth) * std::size_t(midHeight) * 4);
    for (int y = 0; y < midHeight; ++y) {
        const float* line = mid.data() + std::size_t(y) * std::size_t(midWidth) * 4;
        for (int x = 0; x < outWidth; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t t = 0; t < taps.offsets.size(); ++t) {
                const float* p = line + std::size_t(std::clamp(x * step + taps.offsets[t], 0, midWidth - 1)) * 4;
                for (int k = 0; k < 4; ++k) sum[k] += taps.weights[t] * p[k];
            }
            std::copy(sum, sum + 4, rows.begin() + std::ptrdiff_t((std::size_t(y) * std::size_t(outWidth) + std::size_t(x)) * 4));
        }
    }
    std::vector<std::uint8_t> out(std::size_t(outWidth) * std::size_t(outHeight) * 4);
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t t = 0; t < taps.offsets.size(); ++t) {
                const int sy = std::clamp(y * step + taps.offsets[t], 0, midHeight - 1);
                const float* p = rows.data() + (std::size_t(sy) * std::size_t(outWidth) + std::size_t(x)) * 4;
                for (int k = 0; k < 4; ++k) sum[k] += taps.weights[t] * p[k];
            }
            std::uint8_t* o = out.data() + (std::size_t(y) * std::size_t(outWidth) + std::size_t(x)) * 4;
            // The lobes ring a little past the range at hard edges; the result is kept within it.
            const float alpha = std::clamp(sum[3], 0.f, 255.f);
            if (alpha < 0.5f) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            for (int k = 0; k < 3; ++k) o[k] = std::uint8_t(std::lround(std::clamp(sum[k] * 255.f / alpha, 0.f, 255.f)));
            o[3] = std::uint8_t(std::lround(alpha));
        }
    return out;
}

}  // namespace pivora
