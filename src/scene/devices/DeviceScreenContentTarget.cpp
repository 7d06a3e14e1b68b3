// The device as the target of its primary screen's content timeline: stills, videos and exact
// export frames installed without undo, the clear, the presentations and the scroll.
#include "scene/devices/DeviceScreenContentTarget.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QImage>

namespace pivora {

namespace {

void setDiffuseWrap(Material& material, WrapMode mode) {
    material.diffuse()->setWrapS(mode);
    material.diffuse()->setWrapT(mode);
}

// The wrap of an active layout: clamp-to-border for a fitted video (unless a sampling rectangle is
// in force, when `honourSampling` says so), clamp otherwise; nothing without a layout.
void applyLayoutWrap(Material& material, const ContentsTransformer& transformer, bool honourSampling) {
    const auto* layout = transformer.activeLayout();
    if (!layout) return;
    const bool border = layout->fitsVideo && !(honourSampling && transformer.samplingRect);
    setDiffuseWrap(material, border ? WrapMode::ClampToBorder : WrapMode::Clamp);
}

// The device's side of the interface; holds the device weakly, as the timeline holds its target.
class DevicePrimaryScreenTarget : public DeviceScreenContentTarget {
public:
    explicit DevicePrimaryScreenTarget(std::weak_ptr<Device> device) : m_device(std::move(device)) {}

    double documentDuration() const override {
        auto device = m_device.lock();
        auto state = device ? device->documentState() : nullptr;
        return state ? state->totalDuration() : DeviceScreenContentTarget::documentDuration();
    }
    Size screenPixelSize() const override {
        auto device = m_device.lock();
        return device && device->metadata().screenSize ? *device->metadata().screenSize : DeviceScreenContentTarget::screenPixelSize();
    }
    std::shared_ptr<VideoPlayer> videoPlayer() const override {
        auto device = m_device.lock();
        return device ? device->videoPlayer : nullptr;
    }
    ImageRef paletteSourceImage() const override {
        auto device = m_device.lock();
        return device ? Device::paletteSourceImage(*device) : nullptr;
    }
    void setPaletteSourceImage(const ImageRef& image) override {
        auto device = m_device.lock();
        if (!device) return;
        if (image) Device::setPaletteSourceImage(*device, image);
        else Device::removePaletteSourceImage(*device);
    }
    std::optional<uint64_t> canvasGPUIdentity() const override {
        auto device = m_device.lock();
        return device ? device->services()->canvasGPUIdentity() : std::nullopt;
    }
    void requestCanvasRedraw() override {
        if (auto device = m_device.lock()) device->requestCanvasRedraw();
    }
    void clearContent(bool showPlaceholder) override {
        if (auto device = m_device.lock()) device->clearTimelineContent(showPlaceholder);
    }
    void setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation) override {
        if (auto device = m_device.lock()) device->setVideoPresentation(presentation);
    }
    void setDesktopPresentation(const std::optional<ScreenVideoPresentation>& presentation) override {
        auto device = m_device.lock();
        if (!device) return;
        device->services()->setDesktopPresentation(*device, presentation);
        device->services()->updateDesktopScreen(*device);
    }
    void updateScroll(double time) override {
        if (auto device = m_device.lock()) device->updateScroll(time);
    }
    void installStill(const ImageRef& image, bool generateColors, bool withArtboard, bool publish, bool redraw,
                      const std::shared_ptr<PreparedScreenImage>& prepared, std::optional<Size> logicalSize) override {
        if (auto device = m_device.lock())
            device->installTimelineStill(image, generateColors, withArtboard, publish, redraw, prepared, logicalSize);
    }
    void installVideoPlayer(const std::shared_ptr<VideoPlayer>& player, std::optional<Size> size,
                            std::optional<double> preferredRotation, bool redraw) override {
        if (auto device = m_device.lock()) device->installTimelineVideo(player, size, preferredRotation, redraw);
    }
    void presentFrame(const ScreenExportFrame& frame, std::optional<double> preferredRotation) override {
        if (auto device = m_device.lock()) device->presentExportFrame(frame, preferredRotation);
    }
    void showPlaceholder(const PlaceholderType& type) override {
        if (auto device = m_device.lock())
            device->setScreenContents(DeviceScreenContentType::placeholder(type), false, false, true);
    }

private:
    std::weak_ptr<Device> m_device;
};

}  // namespace

std::shared_ptr<DeviceScreenContentTarget> Device::screenContentTarget() {
    return std::make_shared<DevicePrimaryScreenTarget>(weak_from_this());
}

bool Device::ensureTimelineInstalledContent(bool isVideo, std::optional<double> preferredRotation, Size size) {
    const TimelineInstalledContent wanted{size, isVideo, preferredRotation};
    if (timelineInstalledContent && *timelineInstalledContent == wanted) return false;
    setupScreenForNewContent(preferredRotation, false, false, size);
    timelineInstalledContent = wanted;
    return true;
}

void Device::installTimelineStill(const ImageRef& image, bool generateColors, bool withArtboard, bool publish,
                                  bool redraw, const std::shared_ptr<PreparedScreenImage>& prepared,
                                  std::optional<Size> logicalSize) {
    auto material = screenMaterial();
    if (!material) return;
    if (videoPlayer) videoPlayer->pause();
    videoPlayer.reset();
    screenTransformer->samplingRect.reset();
    const DeviceContentType type = withArtboard ? DeviceContentType::artboard : DeviceContentType::still;
    prepareForContentType(type);
    currentContentType = type;
    if (type == DeviceContentType::artboard) setScreenLightColor(Color::white(1));
    installedScreenImage = prepared;
    const Size ownSize = imageSize(image);
    const Size contentSize = !isBrowserWindowDevice() && !hasPrimaryDesktopScreenSettings() ? ownSize
                                                                                             : logicalSize.value_or(ownSize);
    desktopScreenContentSize = contentSize;
    desktopScreenIsVideo = false;
    const TimelineInstalledContent still{contentSize, false, std::nullopt};
    if (!timelineInstalledContent || !(*timelineInstalledContent == still)) {
        setupScreenForNewContent(std::nullopt, false, false, contentSize);
        timelineInstalledContent = still;
        material->diffuse()->setContents(std::monostate{});
        material->selfIllumination()->setContents(std::monostate{});
    }
    // The prepared texture only where it lives on the canvas's GPU context; else the picture.
    const auto canvasGPU = services()->canvasGPUIdentity();
    if (prepared && prepared->texture && prepared->textureGPUIdentity && canvasGPU && *prepared->textureGPUIdentity == *canvasGPU)
        material->diffuse()->setContents(prepared->texture);
    else if (prepared && prepared->image)
        material->diffuse()->setContents(prepared->pixels ? prepared->pixels : screenImageData(prepared->image));
    else
        material->diffuse()->setContents(screenImageData(image));
    services()->updateDesktopScreen(*this);
    material->selfIllumination()->setContents(std::monostate{});
    if (redraw) requestCanvasRedraw();
    if (generateColors) requestScreenPalette(image);
    if (publish) {
        std::weak_ptr<Device> weakSelf = weak_from_this();
        const Size published = logicalSize.value_or(ownSize);
        DispatchQueue::main().async([weakSelf, image, generateColors, withArtboard, published] {
            auto self = weakSelf.lock();
            if (!self) return;
            auto content = DeviceScreenContentType::ImageContent::make(image, std::nullopt, generateColors, withArtboard,
                                                                       published);
            self->publishedScreenContents = DeviceScreenContentType::image(std::move(content));
        });
    }
}

void Device::installTimelineVideo(const std::shared_ptr<VideoPlayer>& player, std::optional<Size> size,
                                  std::optional<double> preferredRotation, bool redraw) {
    auto material = screenMaterial();
    if (!material) return;
    removePaletteSourceImage(*this);
    screenTransformer->samplingRect.reset();
    prepareForContentType(DeviceContentType::video);
    currentContentType = DeviceContentType::video;
    setScreenLightColor(Color::white(1));
    if (!size) {
        setupScreenForNewContent(std::nullopt, false, false, metadata().screenSize.value_or(Size{1, 1}));
        timelineInstalledContent.reset();
    } else {
        ensureTimelineInstalledContent(true, preferredRotation, *size);
    }
    videoPlayer = player;
    material->selfIllumination()->setContents(std::monostate{});
    applyLayoutWrap(*material, *screenTransformer, false);
    material->diffuse()->setContentsTransform(screenTransformer->contentsTransform());
    const Size sourceSize = size.value_or(metadata().screenSize.value_or(Size{1, 1}));
    if (player) material->diffuse()->setContents(std::shared_ptr<VideoFrameSource>(std::make_shared<PlayerFrameSource>(player, sourceSize)));
    else material->diffuse()->setContents(std::monostate{});
    desktopScreenContentSize = size ? size : metadata().screenSize;
    desktopScreenIsVideo = true;
    services()->updateDesktopScreen(*this);
    if (redraw) requestCanvasRedraw();
}

void Device::presentExportFrame(const ScreenExportFrame& frame, std::optional<double> preferredRotation) {
    installedScreenImage.reset();
    releaseActivePalette();
    auto material = screenMaterial();
    if (!material) return;
    if (videoPlayer) videoPlayer->pause();
    videoPlayer.reset();
    removePaletteSourceImage(*this);
    if (currentContentType != DeviceContentType::video) {
        prepareForContentType(DeviceContentType::video);
        currentContentType = DeviceContentType::video;
        setScreenLightColor(Color::white(1));
    }
    const auto* still = std::get_if<ImageRef>(&frame);
    const auto* decoded = std::get_if<DecodedScreenFrame>(&frame);
    const Size size = decoded ? decoded->size : imageSize(*still);
    ensureTimelineInstalledContent(true, preferredRotation, size);

    bool samplingChanged = false;
    if (still) {
        if (screenTransformer->samplingRect) {
            screenTransformer->samplingRect.reset();
            samplingChanged = true;
        }
    } else if (!screenTransformer->samplingRect || !(*screenTransformer->samplingRect == decoded->samplingRect)) {
        screenTransformer->samplingRect = decoded->samplingRect;
        samplingChanged = true;
    }
    if (samplingChanged) {
        // A decoded frame sits in a sub-rectangle of its texture: never sample past it.
        if (decoded) {
            if (screenTransformer->activeLayout()) setDiffuseWrap(*material, WrapMode::Clamp);
        } else {
            applyLayoutWrap(*material, *screenTransformer, true);
        }
        material->diffuse()->setContentsTransform(screenTransformer->contentsTransform());
    }
    const MaterialPropertyContents current = material->diffuse()->contents();
    if (decoded) {
        if (!sameContents(current, MaterialPropertyContents(decoded->frame))) material->diffuse()->setContents(decoded->frame);
    } else {
        const auto* pixels = std::get_if<std::shared_ptr<const ImageData>>(&current);
        const bool showsStill = pixels && *pixels && screenImageSource(pixels->get()) == *still;
        if (!showsStill) material->diffuse()->setContents(screenImageData(*still));
    }
    if (!contentsIsEmpty(material->selfIllumination()->contents())) material->selfIllumination()->setContents(std::monostate{});
    desktopScreenContentSize = size;
    desktopScreenIsVideo = true;
    services()->updateDesktopScreen(*this);
}

void Device::clearTimelineContent(bool showPlaceholder) {
    installedScreenImage.reset();
    releaseActivePalette();
    auto material = screenMaterial();
    if (!material) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    Transaction::setAnimationDuration(0);
    services()->restoreDesktopModifiers(*this);
    services()->setDesktopPresentation(*this, std::nullopt);
    desktopScreenContentSize.reset();
    if (videoPlayer) videoPlayer->pause();
    videoPlayer.reset();
    screenTransformer->samplingRect.reset();
    removePaletteSourceImage(*this);
    timelineInstalledContent.reset();
    if (auto state = documentState()) state->mutableValues().deviceScreenScrollMaxes[id()] = 0;
    material->diffuse()->setContents(std::monostate{});
    material->diffuse()->setContents(Color::srgb(0, 0, 0));
    material->selfIllumination()->setContents(std::monostate{});
    Transaction::commit();
    if (showPlaceholder) requestCanvasRedraw();
}

void Device::setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation) {
    if (presentation == videoPresentation) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    videoPresentation = presentation;
    if (currentContentType != DeviceContentType::video) {
        services()->updateDesktopScreen(*this);
        Transaction::commit();
        return;
    }
    if (screenTransformer->explicitLayout) screenTransformer->explicitLayout->videoPresentation = presentation;
    if (screenTransformer->videoLayout) screenTransformer->videoLayout->videoPresentation = presentation;
    const auto* layout = screenTransformer->activeLayout();
    if (!layout) {
        services()->updateDesktopScreen(*this);
        Transaction::commit();
        return;
    }
    if (auto state = documentState()) state->mutableValues().deviceScreenScrollMaxes[id()] = layout->maximumScroll();
    if (auto material = screenMaterial()) {
        applyLayoutWrap(*material, *screenTransformer, true);
        material->diffuse()->setContentsTransform(screenTransformer->contentsTransform());
    }
    services()->updateDesktopScreen(*this);
    Transaction::commit();
}

void Device::updateScroll(double time) {
    if (currentContentType != DeviceContentType::video && paletteSourceImage(*this) && currentScreenImage() &&
        currentScreenImage() != paletteSourceImage(*this) && services()->contentWindowOwnsScroll(*this) &&
        !hasPrimaryDesktopScreenSettings())
        return;
    double scroll = 0;
    if (auto state = documentState()) scroll = state->screenScroll(id(), std::nullopt, time).value_or(0);
    services()->applyScreenScroll(*this, scroll);
}

void Device::requestCanvasRedraw() { services()->requestCanvasRedraw(*this); }

MaterialPropertyContents Device::preparableScreenContents(const MaterialPropertyContents& contents) const {
    if (std::holds_alternative<std::shared_ptr<const ImageData>>(contents)) return contents;
    // The installed still's own texture is the only texture a renderer may prepare.
    if (const auto* texture = std::get_if<std::shared_ptr<Texture>>(&contents);
        texture && *texture && installedScreenImage && installedScreenImage->texture == *texture)
        return contents;
    return std::monostate{};
}

}  // namespace pivora
