// Direct switches of the primary screen's contents (video, image, placeholder) with their undo,
// the re-application of stored contents after attachment, and the release of everything the screen
// holds when a device is torn down.
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"

#include "platform/archive/ArchiveValue.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/DeviceArtboard.h"
#include "scene/devices/DeviceError.h"
#include "scene/devices/DeviceScreenCopies.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QImage>
#include <QUrl>

#include <cmath>
#include <filesystem>

namespace pivora {

namespace {

// The document follows a relinked video: every primary- or additional-screen unit of the device
// that played the old file now plays the new one.
void replaceScreenVideoURL(PivoraState& state, const std::string& deviceID, const std::string& oldURL,
                           const std::string& newURL) {
    state.relinkScreenVideos(deviceID, [&](const std::string& url) {
        return url == oldURL ? std::optional<std::string>(newURL) : std::nullopt;
    });
}

std::string fileURLText(const std::string& path) { return "file://" + path; }

}  // namespace

void Device::setScreenContents(const DeviceScreenContentType& contents, int index, bool registersUndo,
                               bool notifyAppearance) {
    // Additional screens keep their contents in their own timelines.
    if (index != 0) return;
    setScreenContents(contents, false, registersUndo, notifyAppearance);
}

void Device::setScreenContents(const DeviceScreenContentType& contents, bool locateMissingVideo, bool registerUndo,
                               bool notifyAppearance) {
    if (metadata().propKind) return;
    logDebug("devun: setting now. The current is", describeScreenContents(screenContents()));
    // An image that belongs to the artboard (its full-size background) must not flatten the very
    // artboard it is part of; every other switch does.
    const auto* incomingImage = contents.asImage();
    if (!incomingImage || !incomingImage->withArtboard) showCompleteArtboard();
    services()->stopScreencast(*this);
    auto state = documentState();
    if (state) state->suspendUndoRegistration();
    DeviceScreenContentType installed = contents;

    if (const auto* video = contents.asVideo()) {
        std::string url = video->videoURL;
        if (locateMissingVideo) {
            const std::string path = localPathFromURL(url);
            if (!std::filesystem::exists(path)) {
                if (auto located = services()->locateMissingFile(path)) {
                    const std::string newURL = fileURLText(*located);
                    if (newURL != url) {
                        installed = DeviceScreenContentType::video(newURL);
                        if (state) replaceScreenVideoURL(*state, id(), url, newURL);
                        url = newURL;
                    }
                }
            }
        }
        playScreenVideo(url);
    } else if (const auto* image = contents.asImage()) {
        std::optional<Size> browserSize;
        if (isBrowserWindowDevice()) {
            const auto& logical = image->logicalSize;
            if (logical && std::isfinite(logical->width) && std::isfinite(logical->height) && logical->width > 0 &&
                logical->height > 0)
                browserSize = *logical;
            else
                browserSize = imageSize(image->image);
        }
        installedScreenImage.reset();
        releaseActivePalette();
        auto material = screenMaterial();
        if (!material) {
            logDebug("no screen");
            const DeviceError error = DeviceError::verbatim("No screen");
            logDebug("dsc: --------> Can't set device", error.message());
            if (state) state->resumeUndoRegistration();
            return;
        }
        if (!image->withArtboard) {
            prepareForContentType(DeviceContentType::still);
            currentContentType = DeviceContentType::still;
        }
        const ImageRef fitted = fittedToMaxTextureSize(image->image, services()->maximumTextureSize());
        const Size contentSize = browserSize ? *browserSize : imageSize(fitted);
        setupScreenForNewContent(std::nullopt, true, false, contentSize);
        material->diffuse()->setContents(std::monostate{});
        material->selfIllumination()->setContents(std::monostate{});
        material->diffuse()->setContents(screenImageData(fitted));
        if (notifyAppearance && state) {
            std::weak_ptr<Device> weakSelf = weak_from_this();
            DispatchQueue::main().async([weakSelf] {
                if (auto self = weakSelf.lock()) self->announceAppearanceChange();
            });
        }
        if (image->generateColors) requestScreenPalette(fitted);
    } else {
        const PlaceholderType type = contents.asPlaceholder()->type;
        prepareForContentType(DeviceContentType::still);
        currentContentType = DeviceContentType::still;
        std::weak_ptr<Device> weakSelf = weak_from_this();
        DispatchQueue::main().async([weakSelf, type, notifyAppearance] {
            auto self = weakSelf.lock();
            if (!self) return;
            try {
                self->showPlaceholder(type, notifyAppearance);
            } catch (const Error& error) {
                logDebug("dsc: --------> Can't set placeholder", error.message());
            }
        });
    }

    const DeviceScreenContentType previous = screenContents();
    publishScreenContents(installed);
    logDebug("devun: Switching from " + describeScreenContents(previous) + " to " + describeScreenContents(contents));
    if (state) state->resumeUndoRegistration();

    if (!registerUndo || !state) return;
    auto undo = state->undoManager();
    if (!undo || !undo->isUndoRegistrationEnabled()) return;
    std::weak_ptr<Device> weakSelf = weak_from_this();
    undo->registerUndo(this, [weakSelf, previous] {
        if (auto self = weakSelf.lock()) self->setScreenContents(previous, false, true, true);
    });
    undo->setActionName("Set Device Screen Contents");
}

void Device::publishScreenContents(const DeviceScreenContentType& contents) {
    if (DispatchQueue::isMainThread()) {
        publishedScreenContents = contents;
        return;
    }
    std::weak_ptr<Device> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf, contents] {
        if (auto self = weakSelf.lock()) self->publishedScreenContents = contents;
    });
}

void Device::showCompleteArtboard() {
    const auto board = artboard.get();
    if (!board || !board->completeArtboard) return;
    if (const auto& placeholder = board->screenPlaceholder()) {
        const auto layers = placeholder->childNodes();  // a copy: removal changes the list
        for (const auto& child : layers) child->removeFromParentNode();
    }
    const ImageRef complete = board->completeArtboard;
    artboard = nullptr;
    if (complete) {
        auto content = DeviceScreenContentType::ImageContent::make(complete, std::nullopt, true, false, imageSize(complete));
        setScreenContents(DeviceScreenContentType::image(std::move(content)), false, true, true);
    }
    updateArtboardPlaceholder();
}

void Device::playScreenVideo(const std::string& url) {
    std::shared_ptr<const MediaAsset> asset;
    try {
        asset = MediaAsset::open(localPathFromURL(url));
    } catch (const Error& error) {
        logDebug("mayro: tra: no video", error.message());
        return;
    }
    if (!asset->hasVideo()) return;
    videoLayerFrameRate = float(asset->nominalFrameRate());
    const Size natural = asset->naturalSize();
    const Size contentSize = asset->presentationSize();
    const double rotation = asset->preferredRotationDegrees();
    logDebug("mayro: tra: -- ");
    logDebug("mayro: tra: size", shortestDoubleText(natural.width) + " x " + shortestDoubleText(natural.height));
    logDebug("mayro: tra: transformed size",
             shortestDoubleText(contentSize.width) + " x " + shortestDoubleText(contentSize.height));
    prepareForContentType(DeviceContentType::video);
    currentContentType = DeviceContentType::video;
    setScreenLightColor(Color::white(1));
    setupScreenForNewContent(rotation == 0 ? std::nullopt : std::optional<double>(rotation), true, false, contentSize);
    logDebug("mayro: tra: -- ");
    std::shared_ptr<VideoPlayer> player;
    try {
        player = VideoPlayer::make(asset);
    } catch (const Error& error) {
        logDebug("mayro: tra: no player", error.message());
        return;
    }
    player->setMuted(true);
    player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::pause);
    videoPlayer = player;
    videoIsAtEndTime = false;
    if (auto material = screenMaterial()) {
        material->selfIllumination()->setContents(std::monostate{});
        material->diffuse()->setContents(std::shared_ptr<VideoFrameSource>(std::make_shared<PlayerFrameSource>(player, contentSize)));
    }
    // Only this device's own player marks its end; the handler may run on the render thread.
    std::weak_ptr<Device> weakSelf = weak_from_this();
    std::weak_ptr<VideoPlayer> weakPlayer = player;
    player->setDidPlayToEndHandler([weakSelf, weakPlayer] {
        DispatchQueue::main().async([weakSelf, weakPlayer] {
            auto self = weakSelf.lock();
            if (self && self->videoPlayer && self->videoPlayer == weakPlayer.lock()) self->videoIsAtEndTime = true;
        });
    });
    services()->screenVideoDidChange(*this);
    if (auto canvas = delegate.lock()) canvas->deviceScreenVideoDidChange();
}

void Device::announceAppearanceChange() {
    auto state = documentState();
    if (!state) return;
    state->notify("rs.sceneAppearanceChanged", {}, {}, true);
    if (auto node = deviceNode()) {
        node->setOpacity(0.99);
        node->setOpacity(1.0);
    }
}

void Device::refreshScreenContentsAfterAttach() {
    if (metadata().propKind) return;
    std::weak_ptr<Device> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto state = self->documentState();
        if (!state) return;
        bool hasUnits = false;
        const auto& states = state->values().deviceStates;
        if (auto it = states.find(self->id()); it != states.end()) hasUnits = !it->second.screenContentUnits(std::nullopt).empty();
        // The stored contents come back on the screen; the document has not changed, so this
        // is no announced appearance change (which would mark a just-opened document edited).
        if (self->currentContentType != DeviceContentType::artboard && !hasUnits) {
            self->setScreenContents(self->screenContents(), true, false, false);
            self->requestCanvasRedraw();
        }
        self->services()->relinkMissingScreenMedia(*self);
        locateMissingScreenVideos(*self);
        self->services()->reloadScreenContentTimelines(*self);
        const bool playing = state->animationState() == PivoraState::AnimationStates::playback &&
                             state->values().animSubState.sceneShouldPlay;
        self->services()->applyScreenContents(*self, state->sceneTime(),
                                              playing ? DeviceScreenContentPresentationMode::previewPlaying
                                                      : DeviceScreenContentPresentationMode::previewScrubbing);
    });
}

void Device::applyLegacyScreenContent(const ArchiveValue& value) {
    if (const auto* archived = value.asImage()) {
        QImage decoded;
        try {
            decoded = decodeImage(archived->encodedData);  // refuses pictures over the pixel limits
        } catch (const Error&) {
        }
        if (!decoded.isNull()) {
            const ImageRef image = makeImageRef(decoded);
            auto content = DeviceScreenContentType::ImageContent::make(image, std::nullopt, true, false, imageSize(image));
            publishedScreenContents = DeviceScreenContentType::image(std::move(content));
            return;
        }
    } else if (const auto* url = value.asUrl()) {
        QUrl resolved(QString::fromStdString(url->relative));
        if (url->base) resolved = QUrl(QString::fromStdString(*url->base)).resolved(resolved);
        publishedScreenContents = DeviceScreenContentType::video(resolved.toString().toStdString());
        return;
    }
    logDebug("dsc: didn't understand the type of dsc");
}

void Device::releaseResources() {
    dropFoldDisplayEffect(true);
    releaseScreenResources();
}

void Device::releaseScreenResources() {
    if (screencastScreenshotTimer) screencastScreenshotTimer->invalidate();
    screencastScreenshotTimer.reset();
    m_state.reset();
    browserSourceSize.reset();
    services()->resetDesktopCompositor(*this);
    desktopScreenContentSize.reset();
    installedScreenImage.reset();
    releaseActivePalette();
    services()->clearScreenContentTimelines(*this);
    if (videoPlayer) {
        videoPlayer->setDidPlayToEndHandler(nullptr);
        videoPlayer->pause();
        videoPlayer->replaceCurrentItem(nullptr);
        videoPlayer.reset();
    }
    removePaletteSourceImage(*this);
    timelineInstalledContent.reset();
    if (auto material = screenMaterial()) {
        material->diffuse()->setContents(std::monostate{});
        material->selfIllumination()->setContents(std::monostate{});
    }
}

}  // namespace pivora
