// Laying out the primary screen from the device's current fields, and clearing what one kind of
// content left behind before another kind is installed.
#include "scene/devices/Device.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/DeviceArtboard.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <cmath>

namespace pivora {

namespace {

bool sameComponent(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

void setDiffuseWrap(Material& material, WrapMode mode) {
    material.diffuse()->setWrapS(mode);
    material.diffuse()->setWrapT(mode);
}

}  // namespace

void Device::layoutScreenContent() {
    ++screenSetupGeneration;
    if (!poseContentSize) return;
    const Size content = *poseContentSize;
    auto servicesNow = services();
    if (isBrowserWindowDevice() && servicesNow->hasBrowserPresentation(*this)) servicesNow->updateBrowserPresentation(*this);
    resizeUniversalScreen(content.width, content.height);

    if (const auto* placeholder = screenContents().asPlaceholder()) {
        const auto current = effectivePrimaryScreenSize();
        const bool laidOut = placeholderLayoutSize && current &&
                             sameComponent(placeholderLayoutSize->width, current->width) &&
                             sameComponent(placeholderLayoutSize->height, current->height);
        if (!laidOut) {
            std::weak_ptr<Device> weakSelf = weak_from_this();
            const PlaceholderType type = placeholder->type;
            DispatchQueue::main().async([weakSelf, type] {
                auto self = weakSelf.lock();
                if (!self) return;
                try {
                    self->showPlaceholder(type, true);
                } catch (const Error& error) {
                    logDebug("dsc: --------> Can't set placeholder", error.message());
                }
            });
        }
    }

    auto state = documentState();
    auto material = screenMaterial();
    const DeviceState* deviceState = nullptr;
    if (state)
        if (auto it = state->values().deviceStates.find(id()); it != state->values().deviceStates.end())
            deviceState = &it->second;
    const bool isBrowser = isBrowserWindowDevice();
    const bool isVideo = currentContentType == DeviceContentType::video;

    if (usesExplicitPoses() || isBrowser) {
        if (!screenTransformer->explicitLayout) {
            legacyPoseScrollMaximum.reset();
            if (state)
                if (auto it = state->values().deviceScreenScrollMaxes.find(id());
                    it != state->values().deviceScreenScrollMaxes.end())
                    legacyPoseScrollMaximum = it->second;
        }
        DeviceScreenLayout layout;
        layout.pixelSize = currentUniversalScreenSize();
        layout.contentSize = content;
        layout.quarterTurns = deviceState ? deviceState->quarterTurns(std::nullopt) : 0;
        layout.scrolls = metadata().supportsScreenScroll;
        layout.fitsVideo = isVideo;
        layout.fillsImage = isBrowser && !isVideo;
        layout.videoPresentation = videoPresentation;
        if (material)
            setDiffuseWrap(*material, !isVideo || screenTransformer->samplingRect ? WrapMode::Clamp : WrapMode::ClampToBorder);
        screenTransformer->explicitLayout = layout;
        if (state) state->mutableValues().deviceScreenScrollMaxes[id()] = layout.maximumScroll();
    } else {
        if (screenTransformer->explicitLayout && state) {
            auto& maxes = state->mutableValues().deviceScreenScrollMaxes;
            if (legacyPoseScrollMaximum) maxes[id()] = *legacyPoseScrollMaximum;
            else maxes.erase(id());
        }
        screenTransformer->explicitLayout.reset();
        if (isVideo) {
            DeviceScreenLayout layout;
            layout.pixelSize = currentUniversalScreenSize();
            layout.contentSize = content;
            layout.quarterTurns = legacyVideoQuarterTurns;
            layout.scrolls = metadata().supportsScreenScroll;
            layout.fitsVideo = true;
            layout.fillsImage = false;
            layout.videoPresentation = videoPresentation;
            screenTransformer->videoLayout = layout;
            if (state) state->mutableValues().deviceScreenScrollMaxes[id()] = layout.maximumScroll();
            if (material)
                setDiffuseWrap(*material, screenTransformer->samplingRect ? WrapMode::Clamp : WrapMode::ClampToBorder);
        }
    }
    applyScreenContentsTransform();
    servicesNow->updateDesktopScreen(*this);
}

void Device::prepareForContentType(DeviceContentType type) {
    installedScreenImage.reset();
    releaseActivePalette();
    if (type != DeviceContentType::video) videoPlayer.reset();
    if (type == DeviceContentType::artboard) return;
    const auto board = artboard.get();
    if (board && board->screenPlaceholder()) {
        const auto layers = board->screenPlaceholder()->childNodes();  // a copy: removal changes the list
        for (const auto& child : layers) child->removeFromParentNode();
    }
}

}  // namespace pivora
