// Preparing the primary screen for new content of a given size, in one fixed order: remembered
// sizes, the transformer reset, autorotation, the video layout with its scroll range, the scroll
// set-up and the desktop recomposition.
#include "scene/devices/Device.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

void Device::setupScreenForNewContent(std::optional<double> preferredRotation, bool deferFollowUp,
                                      bool resetBrowserSourceSize, Size contentSize) {
    const bool hadVideoLayout = screenTransformer->videoLayout.has_value();
    poseContentSize = contentSize;
    desktopScreenContentSize = contentSize;
    const bool isBrowser = isBrowserWindowDevice();
    if (isBrowser) browserSourceSize = resetBrowserSourceSize ? std::nullopt : std::optional<Size>(contentSize);
    const bool isVideo = currentContentType == DeviceContentType::video;
    desktopScreenIsVideo = isVideo;
    if (!isVideo) screenTransformer->videoLayout.reset();
    auto servicesNow = services();

    if (usesExplicitPoses() || isBrowser) {
        timelineInstalledContent.reset();
        layoutScreenContent();
        if (auto state = documentState()) state->postDirect("rs.deviceScreenMaterialTransformChanged", id());
        servicesNow->updateDesktopScreen(*this);
        return;
    }

    resizeUniversalScreen(contentSize.width, contentSize.height);
    screenTransformer->videoLayout.reset();
    legacyVideoQuarterTurns = 0;
    auto material = screenMaterial();
    if (material) {
        material->diffuse()->setWrapS(WrapMode::Clamp);
        material->diffuse()->setWrapT(WrapMode::Clamp);
    }
    timelineInstalledContent.reset();
    const int64_t generation = ++screenSetupGeneration;
    preferredScreenRotation = preferredRotation;
    const auto& meta = metadata();

    if (deferFollowUp && meta.supportsScreenScroll && !isVideo) {
        std::weak_ptr<Device> weakSelf = weak_from_this();
        DispatchQueue::main().async([weakSelf, generation] {
            auto self = weakSelf.lock();
            if (!self || self->screenSetupGeneration != generation) return;
            // The new still starts unscrolled: no base scroll and no stored maximum.
            if (auto state = self->documentState()) state->setBaseScreenScroll(std::nullopt, std::nullopt, self->id());
        });
    }
    if (!material) {
        servicesNow->updateDesktopScreen(*this);
        return;
    }
    logDebug("mayro: setupScreenForNewContent: resetting");
    if (meta.isUniversal || meta.supportsScreenScroll || hadVideoLayout) {
        screenTransformer->resetOverrides();
        applyScreenContentsTransform();
    }
    if (meta.isUniversal) {
        servicesNow->updateDesktopScreen(*this);
        return;
    }
    logDebug("mayro: setupScreenForNewContent: calling mrdasm");
    maybeRotateDeviceAndScreenMaterial(contentSize, preferredRotation);
    if (!isVideo) {
        if (meta.supportsScreenScroll) servicesNow->setupScreenScroll(*this, generation, deferFollowUp, contentSize);
        servicesNow->updateDesktopScreen(*this);
        return;
    }

    DeviceScreenLayout layout;
    layout.pixelSize = meta.screenSize.value_or(contentSize);
    layout.contentSize = contentSize;
    layout.quarterTurns = legacyVideoQuarterTurns;
    layout.scrolls = meta.supportsScreenScroll;
    layout.fitsVideo = true;
    layout.fillsImage = false;
    layout.videoPresentation = videoPresentation;
    screenTransformer->videoLayout = layout;
    auto state = documentState();
    if (state) {
        state->mutableValues().deviceScreenScrollMaxes[id()] = layout.maximumScroll();
        screenTransformer->offsetY = state->screenScroll(id(), std::nullopt, state->sceneTime()).value_or(0);
    }
    const WrapMode wrap = screenTransformer->samplingRect ? WrapMode::Clamp : WrapMode::ClampToBorder;
    material->diffuse()->setWrapS(wrap);
    material->diffuse()->setWrapT(wrap);
    applyScreenContentsTransform();
    if (state) state->postDirect("rs.deviceScreenMaterialTransformChanged", id());
    servicesNow->updateDesktopScreen(*this);
}

}  // namespace pivora
