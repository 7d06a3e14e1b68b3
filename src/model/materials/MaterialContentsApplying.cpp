#include "model/materials/MaterialContentsApplying.h"

#include "platform/foundation/Error.h"
#include "platform/graphics/ColorSpaces.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>

#include <cstring>

namespace pivora {

std::shared_ptr<const ImageData> imageDataFromImage(const QImage& source, const std::string& name) {
    const QImage srgb = imageInSRGB(source);
    const bool deep = srgb.depth() > 32;
    const int w = srgb.width(), h = srgb.height();
    if (deep) {
        const QImage image = srgb.convertToFormat(QImage::Format_RGBA32FPx4);
        std::vector<float> floats(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            std::memcpy(floats.data() + static_cast<std::size_t>(y) * w * 4, image.constScanLine(y),
                        static_cast<std::size_t>(w) * 4 * sizeof(float));
        return ImageData::rgba32f(w, h, std::move(floats), name);
    }
    const QImage image = srgb.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * w * 4, image.constScanLine(y),
                    static_cast<std::size_t>(w) * 4);
    return ImageData::rgba8(w, h, std::move(bytes), name);
}

MaterialPropertyContents sceneContents(const SceneRenderable& renderable, const VideoSourceFactory& videos) {
    return std::visit(
        [&](const auto& value) -> MaterialPropertyContents {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Color>) {
                return value;
            } else if constexpr (std::is_same_v<T, ImageRef>) {
                if (!value || value->isNull()) return std::monostate{};
                return imageDataFromImage(*value, "material contents");
            } else if constexpr (std::is_same_v<T, VideoURL>) {
                auto source = videos ? videos(value.url) : nullptr;
                if (!source)
                    throw Error("The video \"" + value.url +
                                "\" cannot be shown on the material because it could not be opened for playback.");
                return source;
            } else {
                return imageDataFromImage(readImageFile(value), value);
            }
        },
        renderable);
}

void applyRenderable(MaterialProperty& property, const SceneRenderable& renderable, const VideoSourceFactory& videos) {
    property.setContents(sceneContents(renderable, videos));
}

}  // namespace pivora
