#include "platform/raytrace/Denoiser.h"

#include "platform/raytrace/Sampling.h"

#include <array>
#include <cmath>
#include <thread>

namespace pivora::raytrace {

using detail::luminance;

namespace {

constexpr int kFeatures = 6;  // 1, dx, dy, and the three components of the normal difference
using Vector = std::array<double, kFeatures>;
using Matrix = std::array<std::array<double, kFeatures>, kFeatures>;

// Colour is divided by this per pixel before filtering. Dark albedo is held at a small floor rather
// than switched off: a pixel whose albedo is a mix of a rarely hit bright layer (a faint glass cover)
// and a black one sits near the floor, and a jump from the floor to 1 between neighbours would
// scale their colours apart by a hundred and leave speckles after filtering.
glm::vec3 demodulation(const glm::vec3& albedo) { return glm::max(albedo, glm::vec3(0.01f)); }

// Solves A x = b for a symmetric positive definite A (Cholesky); false when A is not.
bool solve(Matrix a, std::array<glm::dvec3, kFeatures>& b) {
    for (int j = 0; j < kFeatures; ++j) {
        double d = a[j][j];
        for (int k = 0; k < j; ++k) d -= a[j][k] * a[j][k];
        if (d <= 1e-12) return false;
        a[j][j] = std::sqrt(d);
        for (int i = j + 1; i < kFeatures; ++i) {
            double s = a[i][j];
            for (int k = 0; k < j; ++k) s -= a[i][k] * a[j][k];
            a[i][j] = s / a[j][j];
        }
    }
    for (int i = 0; i < kFeatures; ++i) {
        glm::dvec3 s = b[size_t(i)];
        for (int k = 0; k < i; ++k) s -= a[i][k] * b[size_t(k)];
        b[size_t(i)] = s / a[i][i];
    }
    for (int i = kFeatures - 1; i >= 0; --i) {
        glm::dvec3 s = b[size_t(i)];
        for (int k = i + 1; k < kFeatures; ++k) s -= a[k][i] * b[size_t(k)];
        b[size_t(i)] = s / a[i][i];
    }
    return true;
}

}  // namespace

// Each pixel's demodulated colour is fitted, over a window around it, by a weighted linear model in
// screen position and normal; the fit's value at the pixel is the result. The model follows smooth
// shading across curved surfaces without blurring it, and the weights keep other surfaces out:
// pixels of a different albedo, a very different normal, or a colour the noise cannot explain.
std::vector<glm::vec4> denoise(const RenderResult& image, const DenoiseSettings& settings) {
    const int w = image.width, h = image.height;
    const size_t n = size_t(w) * size_t(h);
    if (settings.strength <= 0 || settings.radius <= 0 || n == 0 || image.color.size() != n ||
        image.albedo.size() != n || image.normal.size() != n || image.variance.size() != n)
        return image.color;

    std::vector<glm::vec3> dem(n), input(n);
    std::vector<float> variance(n), lum(n);
    for (size_t i = 0; i < n; ++i) {
        dem[i] = demodulation(image.albedo[i]);
        input[i] = glm::vec3(image.color[i]) / dem[i];
        lum[i] = luminance(input[i]);
        const float l = luminance(dem[i]);
        variance[i] = image.variance[i] / std::max(1e-4f, l * l);
    }
    // Fireflies: a pixel far brighter than every neighbour on its surface holds a rare path that 16 or
    // 64 samples cannot average out, and would leave a blotch after filtering. Such a pixel is brought
    // down to twice its brightest neighbour.
    {
        std::vector<glm::vec3> clamped = input;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t p = size_t(y) * size_t(w) + size_t(x);
                float brightest = -1;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = x + dx, qy = y + dy;
                        if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                        brightest = std::max(brightest, lum[size_t(qy) * size_t(w) + size_t(qx)]);
                    }
                const float limit = 2 * brightest;
                if (brightest >= 0 && lum[p] > limit && lum[p] > 0) clamped[p] = input[p] * (limit / lum[p]);
            }
        input.swap(clamped);
        for (size_t i = 0; i < n; ++i) lum[i] = luminance(input[i]);
    }
    // The colour stop looks at the variance pooled over 3 × 3 pixels, which is steadier.
    std::vector<float> pooled(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                    sum += variance[size_t(qy) * size_t(w) + size_t(qx)];
                    ++count;
                }
            pooled[size_t(y) * size_t(w) + size_t(x)] = sum / float(count);
        }

    const int radius = std::clamp(settings.radius, 1, 16);
    const double sigmaColor = 6.0 * settings.strength;
    const double sigmaAlbedo = 0.2 * settings.strength;
    const double normalPower = 4.0 / settings.strength;
    const double ridge = 1e-3;

    std::vector<glm::vec3> out(n);
    // `guide` holds the luminance the colour stop compares, `guideVariance` its noise.
    std::vector<float> guide = lum, guideVariance = pooled;
    // Weight of pixel q in the window around p; symmetric in p and q.
    auto weight = [&](size_t p, size_t q) {
        const glm::vec3 np = image.normal[p], nq = image.normal[q];
        const bool backgroundP = glm::dot(np, np) == 0;
        if (backgroundP != (glm::dot(nq, nq) == 0)) return 0.0;
        if (p == q) return 1.0;
        double wgt = 1;
        if (!backgroundP) wgt *= std::pow(std::max(0.0f, glm::dot(np, nq)), normalPower);
        const glm::vec3 da = image.albedo[p] - image.albedo[q];
        wgt *= std::exp(-double(glm::dot(da, da)) / (sigmaAlbedo * sigmaAlbedo));
        const double dl = double(guide[p]) - double(guide[q]);
        wgt *= std::exp(-dl * dl / (sigmaColor * sigmaColor * (double(guideVariance[p]) + double(guideVariance[q])) + 1e-10));
        return wgt < 1e-6 ? 0.0 : wgt;
    };
    auto features = [&](int px, int py, int qx, int qy, size_t p, size_t q) {
        const glm::vec3 dn = image.normal[q] - image.normal[p];
        return Vector{1.0, double(qx - px) / radius, double(qy - py) / radius, double(dn.x), double(dn.y), double(dn.z)};
    };
    // First the fit of every window, then each pixel averages what the windows that hold it predict.
    std::vector<std::array<glm::dvec3, kFeatures>> fits(n);
    auto fitRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t p = size_t(y) * size_t(w) + size_t(x);
                Matrix a{};
                std::array<glm::dvec3, kFeatures> b{};
                glm::dvec3 plainSum(0.0);
                double plainWeight = 0;
                for (int qy = std::max(0, y - radius); qy <= std::min(h - 1, y + radius); ++qy)
                    for (int qx = std::max(0, x - radius); qx <= std::min(w - 1, x + radius); ++qx) {
                        const size_t q = size_t(qy) * size_t(w) + size_t(qx);
                        const double wgt = weight(p, q);
                        if (wgt == 0) continue;
                        const Vector f = features(x, y, qx, qy, p, q);
                        const glm::dvec3 c(input[q]);
                        for (int i = 0; i < kFeatures; ++i) {
                            for (int j = 0; j <= i; ++j) a[i][j] += wgt * f[size_t(i)] * f[size_t(j)];
                            b[size_t(i)] += wgt * f[size_t(i)] * c;
                        }
                        plainSum += wgt * c;
                        plainWeight += wgt;
                    }
                for (int i = 0; i < kFeatures; ++i) {
                    for (int j = i + 1; j < kFeatures; ++j) a[i][j] = a[j][i];
                    if (i > 0) a[i][i] += ridge * a[0][0];
                }
                if (!solve(a, b)) {
                    b = {};
                    b[0] = plainSum / plainWeight;
                }
                fits[p] = b;
            }
    };
    auto gatherRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t q = size_t(y) * size_t(w) + size_t(x);
                glm::dvec3 sum(0.0);
                double total = 0;
                for (int py = std::max(0, y - radius); py <= std::min(h - 1, y + radius); ++py)
                    for (int px = std::max(0, x - radius); px <= std::min(w - 1, x + radius); ++px) {
                        const size_t p = size_t(py) * size_t(w) + size_t(px);
                        const double wgt = weight(p, q);
                        if (wgt == 0) continue;
                        const Vector f = features(px, py, x, y, p, q);
                        glm::dvec3 prediction(0.0);
                        for (int i = 0; i < kFeatures; ++i) prediction += f[size_t(i)] * fits[p][size_t(i)];
                        sum += wgt * prediction;
                        total += wgt;
                    }
                glm::dvec3 value = sum / total;
                // A fit never goes below zero; where it would, the pixel keeps its own window's mean.
                if (!(value.x >= 0 && value.y >= 0 && value.z >= 0)) value = glm::max(fits[q][0], glm::dvec3(0.0));
                out[q] = glm::vec3(value);
            }
    };
    const int threads = std::max(1, std::min(int(std::thread::hardware_concurrency()), h / 8 + 1));
    auto inBands = [&](const auto& rows) {
        std::vector<std::jthread> pool;
        const int band = (h + threads - 1) / threads;
        for (int t = 0; t < threads; ++t) {
            const int y0 = t * band, y1 = std::min(h, y0 + band);
            if (y0 < y1) pool.emplace_back(rows, y0, y1);
        }
    };
    auto runPass = [&] {
        inBands(fitRows);
        inBands(gatherRows);
    };
    runPass();
    // A second pass tells edges from noise by the first pass's far steadier result.
    const float guideNoise = 0.2f;
    for (size_t i = 0; i < n; ++i) {
        guide[i] = luminance(out[i]);
        guideVariance[i] = pooled[i] * guideNoise;
    }
    runPass();
    std::vector<glm::vec4> result(n);
    for (size_t i = 0; i < n; ++i) result[i] = glm::vec4(out[i] * dem[i], image.color[i].a);
    return result;
}

}  // namespace pivora::raytrace
