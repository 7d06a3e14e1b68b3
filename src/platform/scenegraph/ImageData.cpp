#include "platform/scenegraph/ImageData.h"

namespace pivora {

std::shared_ptr<const ImageData> ImageData::rgba8(int width, int height, std::vector<uint8_t> bytes, std::string name) {
    auto img = std::make_shared<ImageData>();
    img->width = width;
    img->height = height;
    img->format = Format::RGBA8;
    img->bytes = std::move(bytes);
    img->name = std::move(name);
    return img;
}

std::shared_ptr<const ImageData> ImageData::rgba32f(int width, int height, std::vector<float> floats, std::string name) {
    auto img = std::make_shared<ImageData>();
    img->width = width;
    img->height = height;
    img->format = Format::RGBA32F;
    img->floats = std::move(floats);
    img->name = std::move(name);
    return img;
}

bool ImageData::isValid() const {
    if (width <= 0 || height <= 0) return false;
    const size_t n = size_t(width) * size_t(height) * 4;
    return format == Format::RGBA8 ? bytes.size() == n : floats.size() == n;
}

}  // namespace pivora
