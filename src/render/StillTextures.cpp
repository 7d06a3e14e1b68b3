// Texture capture for the offline renderers: whatever a material property holds becomes one linear
// float RGBA image, optionally reduced to one channel, inverted and scaled down.
#include "render/StillRenderScene.h"

#include "export/StillRenderError.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pivora {

namespace {

const std::array<float, 256>& srgbTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// The image as straight-alpha linear floats: colour textures linearised from sRGB, data textures as
// stored.
std::vector<float> linearPixels(const ImageData& image, bool dataTexture) {
    const size_t count = size_t(image.width) * size_t(image.height) * 4;
    std::vector<float> out(count);
    if (image.format == ImageData::Format::RGBA32F) {
        std::copy_n(image.floats.begin(), count, out.begin());
        return out;
    }
    const auto& table = srgbTable();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = image.bytes[i];
        out[i] = (dataTexture || i % 4 == 3) ? byte / 255.f : table[byte];
    }
    return out;
}

// Averages each output pixel's footprint in the source, so a large image shrinks without aliasing.
std::vector<float> shrink(const std::vector<float>& pixels, int width, int height, int newWidth, int newHeight) {
    std::vector<float> out(size_t(newWidth) * size_t(newHeight) * 4, 0.f);
    const double sx = double(width) / newWidth, sy = double(height) / newHeight;
    for (int y = 0; y < newHeight; ++y) {
        const int y0 = int(y * sy), y1 = std::max(y0 + 1, std::min(height, int(std::ceil((y + 1) * sy))));
        for (int x = 0; x < newWidth; ++x) {
            const int x0 = int(x * sx), x1 = std::max(x0 + 1, std::min(width, int(std::ceil((x + 1) * sx))));
            float sum[4] = {0, 0, 0, 0};
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    for (int k = 0; k < 4; ++k) sum[k] += pixels[(size_t(yy) * width + size_t(xx)) * 4 + size_t(k)];
            const float n = float((y1 - y0) * (x1 - x0));
            for (int k = 0; k < 4; ++k) out[(size_t(y) * newWidth + size_t(x)) * 4 + size_t(k)] = sum[k] / n;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const ImageData> stillTextureImage(const MaterialProperty& property, double sceneTime, bool dataTexture,
                                                   std::optional<int> channel, bool invert,
                                                   std::optional<int> maximumDimension,
                                                   std::shared_ptr<const ImageData> videoFrame) {
    const auto contents = property.contents();
    std::shared_ptr<const ImageData> source;
    if (const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&contents)) {
        source = *image;
    } else if (const auto* video = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents)) {
        if (videoFrame)
            source = std::move(videoFrame);
        else if (*video)
            source = (*video)->frameAt(sceneTime);
    } else if (std::holds_alternative<std::shared_ptr<Texture>>(contents)) {
        throw StillRenderError::unsupported(
            "A material uses an unsupported texture type (Texture). Try a still image texture for this experiment.");
    } else {
        return nullptr;  // nothing, a colour or a number: read as values, not as a texture
    }
    if (!source || !source->isValid() || source->width <= 0 || source->height <= 0)
        throw StillRenderError::unsupported("A scene texture could not be captured for rendering.");
    int width = source->width, height = source->height;
    std::vector<float> pixels = linearPixels(*source, dataTexture);
    if (channel) {
        const int c = *channel;
        const float weights[4] = {c == -1 ? 0.2126f : c == 0 ? 1.f : 0.f, c == -1 ? 0.7152f : c == 1 ? 1.f : 0.f,
                                  c == -1 ? 0.0722f : c == 2 ? 1.f : 0.f, c == 3 ? 1.f : 0.f};
        for (size_t i = 0; i < pixels.size(); i += 4) {
            float value = weights[0] * pixels[i] + weights[1] * pixels[i + 1] + weights[2] * pixels[i + 2] +
                          weights[3] * pixels[i + 3];
            if (invert) value = 1 - value;
            pixels[i] = pixels[i + 1] = pixels[i + 2] = value;
            pixels[i + 3] = 1;
        }
    }
    if (maximumDimension && *maximumDimension > 0) {
        const double scale = double(*maximumDimension) / std::max(width, height);
        if (scale < 1) {
            const int newWidth = std::max(1, int(std::lround(width * scale)));
            const int newHeight = std::max(1, int(std::lround(height * scale)));
            pixels = shrink(pixels, width, height, newWidth, newHeight);
            width = newWidth;
            height = newHeight;
        }
    }
    return ImageData::rgba32f(width, height, std::move(pixels), source->name);
}

std::shared_ptr<const ImageData> StillImageCache::image(const Key& key, std::shared_ptr<const void> keepAlive,
                                                        const std::function<std::shared_ptr<const ImageData>()>& make) {
    if (auto found = m_entries.find(key); found != m_entries.end()) return found->second.image;
    auto made = make();
    if (!made) return nullptr;
    const std::int64_t cost = std::int64_t(made->width) * made->height * 16;
    while (m_bytes + cost > byteLimit && !m_order.empty()) {
        const Key oldest = m_order.front();
        m_order.erase(m_order.begin());
        if (auto entry = m_entries.find(oldest); entry != m_entries.end()) {
            m_bytes -= std::int64_t(entry->second.image->width) * entry->second.image->height * 16;
            m_entries.erase(entry);
        }
    }
    if (cost > byteLimit) return made;
    m_entries.emplace(key, Entry{std::move(keepAlive), made});
    m_order.push_back(key);
    m_bytes += cost;
    return made;
}

}  // namespace pivora
