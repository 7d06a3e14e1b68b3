#include "scene/devices/ContentWindowRendering.h"

#include "model/screens/ContentWindowDefaults.h"
#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/DeviceScreenLayout.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/scenegraph/Material.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenContentTimeline.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace pivora {

namespace {

bool positiveAndFinite(double value) { return std::isfinite(value) && value > 0; }
bool positiveAndFinite(Size size) { return positiveAndFinite(size.width) && positiveAndFinite(size.height); }

Size pixelSize(const QImage& image) { return {double(image.width()), double(image.height())}; }
Size pointSize(const QImage& image) {
    const QSizeF size = image.deviceIndependentSize();
    return {size.width(), size.height()};
}

// Devices with a remembered unrendered picture; an entry whose device is gone no longer counts and
// is dropped on the next change.
struct RememberedOriginal {
    std::weak_ptr<const Device> device;
    const Device* address = nullptr;
    ImageRef image;
};
std::vector<RememberedOriginal>& rememberedOriginals() {
    static std::vector<RememberedOriginal> table;
    return table;
}
void dropReleasedDevices() {
    auto& table = rememberedOriginals();
    std::erase_if(table, [](const RememberedOriginal& entry) { return entry.device.expired(); });
}
RememberedOriginal* rememberedEntry(const Device& device) {
    for (auto& entry : rememberedOriginals())
        if (entry.address == &device && !entry.device.expired()) return &entry;
    return nullptr;
}

// An image content around a picture: the other fields as in `from`, the logical size kept when
// present, else the picture's own size; the archive attached to the picture.
DeviceScreenContentType imageContentAround(const DeviceScreenContentType::ImageContent& from, ImageRef image) {
    const Size size = image ? pointSize(*image) : Size{};
    return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(
        image, from.sourceName, from.generateColors, from.withArtboard, from.logicalSize.value_or(size),
        from.websiteCaptureURL));
}

}  // namespace

Size contentWindowRasterSize(Size screen) {
    if (!positiveAndFinite(screen)) return {1, 1};
    const double longer = std::max(screen.width, screen.height);
    double factor = longer < 4096 ? 2 : 1;
    factor = std::min(factor, 8192 / longer);
    return {std::max(1.0, std::floor(screen.width * factor)), std::max(1.0, std::floor(screen.height * factor))};
}

std::optional<Size> contentWindowSize(Size image, Size screen) {
    if (!positiveAndFinite(image) || !positiveAndFinite(screen)) return std::nullopt;
    const double margin = 0.1 * screen.width;
    if (screen.width - margin <= 0 || screen.height - margin <= 0) return std::nullopt;
    const double fit = std::min({(screen.width - margin) / image.width, (screen.height - margin) / image.height, 1.0});
    const Size raster = contentWindowRasterSize(screen);
    const double rasterFactor = std::min(raster.height / screen.height, raster.width / screen.width);
    return Size{image.width * fit * rasterFactor, image.height * fit * rasterFactor};
}

bool ContentWindowRenderer::appliesContentWindow(const Device& device, bool needsScreenSize) {
    if (device.hasPrimaryDesktopScreenSettings()) return false;
    const auto& metadata = device.metadata();
    if (needsScreenSize && !(metadata.screenSize && metadata.screenSize->width > 0 && metadata.screenSize->height > 0))
        return false;
    return ContentWindowDefaults::isEnabled() && deviceNameSupportsDesktopScreen(metadata.model);
}

bool ContentWindowRenderer::proportionsDiffer(Size image, Size screen) {
    const double a = image.width / image.height;
    const double s = screen.width / screen.height;
    return std::abs(a - s) / std::max(s, a) > 0.1;
}

bool ContentWindowRenderer::shouldRenderWindow(const DeviceScreenContentType& content, bool force,
                                               const Device& device) {
    const auto* image = content.asImage();
    if (!image || !appliesContentWindow(device)) return false;
    if (force) return true;
    if (!image->image) return false;
    const Size size = pointSize(*image->image);
    return positiveAndFinite(size) && proportionsDiffer(size, *device.metadata().screenSize);
}

ImageRef ContentWindowRenderer::renderWindowImage(const ImageRef& image, bool force, const Device& device) {
    if (!image || !appliesContentWindow(device)) return image;
    const Size screen = *device.metadata().screenSize;
    const Size pixels = pixelSize(*image);
    if (!force && !(positiveAndFinite(pixels) && proportionsDiffer(pixels, screen))) return image;
    const Size canvasSize = contentWindowRasterSize(screen);
    const auto window = contentWindowSize(pixels, screen);
    if (!window) return image;

    QImage canvas(int(canvasSize.width), int(canvasSize.height), QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) return image;
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    if (!painter.isActive()) return image;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    const double radius = 0.015 * canvasSize.height;
    rounded.addRoundedRect(QRectF(0, 0, canvasSize.width, canvasSize.height), radius, radius);
    painter.fillPath(rounded, Qt::black);
    const QRectF target(canvasSize.width / 2 - window->width / 2, canvasSize.height / 2 - window->height / 2,
                        window->width, window->height);
    painter.drawImage(target, *image);
    painter.end();
    return makeImageRef(canvas);
}

DeviceScreenContentType ContentWindowRenderer::makeWindowRenderedContent(const DeviceScreenContentType& content,
                                                                         bool force, const Device& device) {
    const auto* image = content.asImage();
    if (!image) {
        setWindowRenderingOriginalImage(device, nullptr);
        return content;
    }
    setWindowRenderingOriginalImage(device, image->image);
    return imageContentAround(*image, renderWindowImage(image->image, force, device));
}

glm::mat4 ContentWindowRenderer::placementTransform(double scale, double offsetX, double offsetY) {
    const double s = std::isnan(scale) ? 0.1 : std::clamp(scale, 0.1, 3.0);
    auto centre = [](double offset) { return std::isnan(offset) ? -0.5 : std::clamp(offset, -1.0, 1.0) + 0.5; };
    const double x = centre(offsetX), y = centre(offsetY);
    return scaleOffsetTransform(1 / s, 1 / s, 0.5 - x / s, 0.5 - y / s);
}

ImageRef windowRenderingOriginalImage(const Device& device) {
    const auto* entry = rememberedEntry(device);
    return entry ? entry->image : nullptr;
}

void setWindowRenderingOriginalImage(const Device& device, ImageRef image) {
    dropReleasedDevices();
    auto& table = rememberedOriginals();
    auto* entry = rememberedEntry(device);
    if (!image) {
        if (entry) std::erase_if(table, [&](const RememberedOriginal& e) { return &e == entry; });
        return;
    }
    if (entry) {
        entry->image = std::move(image);
        return;
    }
    auto owner = device.weak_from_this();
    if (owner.expired()) return;  // only devices held by the scene are remembered
    table.push_back({std::move(owner), &device, std::move(image)});
}

std::size_t rememberedWindowRenderingOriginals() {
    dropReleasedDevices();
    return rememberedOriginals().size();
}

void refreshWindowRenderingOriginalImage(Device& device) {
    if (device.contentUnits().empty()) return;
    const auto unit = device.currentContentUnit();
    ImageRef image = unit ? device.primaryScreenContentTimeline()->windowRenderingOriginal(unit->id) : nullptr;
    setWindowRenderingOriginalImage(device, std::move(image));
}

void rerenderContentWindow(Device& device) {
    refreshWindowRenderingOriginalImage(device);
    const auto* image = device.screenContents().asImage();
    if (!image) {
        setWindowRenderingOriginalImage(device, nullptr);
        return;
    }
    ImageRef original = windowRenderingOriginalImage(device);
    // A clip placed before this session has no recorded original, but clips always hold the
    // unrendered picture: start from it rather than from an already windowed screen picture.
    if (!original) {
        if (const auto unit = device.currentContentUnit())
            if (const auto* clipImage = unit->content.asImage()) original = clipImage->image;
    }
    if (!original) original = image->image;
    const auto base = imageContentAround(*image, original);
    const bool windowed = ContentWindowRenderer::shouldRenderWindow(base, true, device);
    device.setScreenContents(ContentWindowRenderer::makeWindowRenderedContent(base, true, device), false, false, false);
    if (windowed) scheduleContentWindowTransform(device);
}

void applyContentWindowTransform(Device& device) {
    if (!device.isConnected() || device.currentContentType == DeviceContentType::video) return;
    if (!ContentWindowRenderer::appliesContentWindow(device, false)) return;
    auto material = device.screenMaterial();
    if (!material) return;
    material->diffuse()->setWrapS(WrapMode::ClampToBorder);
    material->diffuse()->setWrapT(WrapMode::ClampToBorder);
    const auto placement = ContentWindowDefaults::placement();
    material->diffuse()->setContentsTransform(
        ContentWindowRenderer::placementTransform(placement.scale, placement.offsetX, placement.offsetY));
}

void scheduleContentWindowTransform(Device& device) {
    applyContentWindowTransform(device);
    std::weak_ptr<Device> weak = device.weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto device = weak.lock()) applyContentWindowTransform(*device);
    });
}

}  // namespace pivora
