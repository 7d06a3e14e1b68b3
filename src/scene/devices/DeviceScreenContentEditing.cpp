// The device's primary screen as a ScreenContentEditing: reads of its clips and the scene time,
// and the placement and replacement of contents that drops, pastes and the sidebar use.
#include "scene/devices/Device.h"

#include "model/screens/DesktopScreenSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "scene/devices/ContentWindowRendering.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/InitialScreenVideoDuration.h"
#include "scene/devices/ScreenMediaFiles.h"
#include "state/PivoraState.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <set>

namespace pivora {

namespace {

// On phones and tablets a picture keeps its own size as its logical size; computers and monitors
// lay pictures out by their desktop settings instead and take them as they are.
std::vector<DeviceScreenContentType> preparedContents(const Device& device,
                                                      const std::vector<DeviceScreenContentType>& contents) {
    if (deviceNameSupportsDesktopScreen(device.metadata().model)) return contents;
    std::vector<DeviceScreenContentType> prepared = contents;
    for (auto& content : prepared) {
        auto* image = std::get_if<DeviceScreenContentType::ImageContent>(&content.value);
        if (image && !image->logicalSize && image->image)
            image->logicalSize = Size{double(image->image->width()), double(image->image->height())};
    }
    return prepared;
}

}  // namespace

ScreenContentEditing::EditingContext Device::editingContext() const {
    auto state = documentState();
    return {state, state ? state->sceneTime() : 0.0};
}

std::shared_ptr<NotificationCenter> Device::notificationCenter() const {
    auto state = documentState();
    return state ? state->notificationCenter() : nullptr;
}

Size Device::contentSize() const {
    if (timelineInstalledContent) return timelineInstalledContent->size;
    return metadata().screenSize.value_or(Size{});
}

void Device::seek(double time) {
    auto state = documentState();
    if (!state || std::isnan(time)) return;
    state->setSceneTime(std::clamp(time, 0.0, std::max(0.0, state->totalDuration())));
}

std::optional<DeviceScreenContentUnit> Device::currentContentUnit() const {
    auto state = documentState();
    if (!state) return std::nullopt;
    return state->primaryScreenContentUnit(id(), state->sceneTime());
}

std::vector<DeviceScreenContentUnit> Device::contentUnits() const {
    auto state = documentState();
    if (!state) return {};
    return state->screenContentUnits(id(), std::nullopt);
}

void Device::setContent(const DeviceScreenContentType& content, double time, bool spread,
                        const std::string& location) {
    placeScreenContents({content}, time, spread, location);
}

void Device::setMediaFiles(const std::vector<std::string>& paths, double time, bool spread, bool generateColors,
                           bool withArtboard, const std::string& location) {
    std::vector<DeviceScreenContentType> contents;
    for (const auto& path : paths)
        if (auto content = screenContentForFileIfReadable(path, generateColors, withArtboard)) contents.push_back(std::move(*content));
    placeScreenContents(contents, time, spread, location);
}

void Device::placeScreenContents(const std::vector<DeviceScreenContentType>& contents, double time, bool spread,
                                 const std::string& location) {
    auto state = documentState();
    if (!state || metadata().propKind || contents.empty()) return;
    if (!spread && !std::isfinite(time)) return;

    // Only a clip that starts the screen may lengthen the movie; placing later never does.
    auto undo = state->undoManager();
    bool grouped = false;
    if (spread || time == 0) {
        if (auto extension = initialScreenVideoDurationExtension(contents); extension && extension->askToExtendMovie()) {
            if (undo && undo->isUndoRegistrationEnabled()) {
                undo->beginUndoGrouping();
                grouped = true;
            }
            state->setTotalDuration(extension->videoDuration, std::string("Change Total Duration"));
            if (auto centre = state->notificationCenter()) centre->post("rs.timelineFitRequested");
        }
    }

    const auto prepared = preparedContents(*this, contents);
    std::set<Uuid> before;
    for (const auto& unit : state->screenContentUnits(id(), std::nullopt)) before.insert(unit.id);
    if (state->addScreenContents(prepared, id(), std::nullopt, time, spread)) {
        stopScreencast();
        showCompleteArtboard();
        publishedScreenContents = prepared.front();
        state->reloadScreenContentTimelines(id());
        services()->applyScreenContents(*this, state->sceneTime(), DeviceScreenContentPresentationMode::previewScrubbing);
        // The new clips' pictures, as given, are the originals a content window is drawn from.
        size_t added = 0;
        auto timeline = primaryScreenContentTimeline();
        for (const auto& unit : state->screenContentUnits(id(), std::nullopt)) {
            if (before.count(unit.id)) continue;
            if (added < contents.size())
                if (const auto* image = contents[added].asImage()) timeline->setWindowRenderingOriginal(unit.id, image->image);
            ++added;
        }
        refreshWindowRenderingOriginalImage(*this);
        logDebug("Import", location, "add", "primary", added);
    }
    if (grouped) undo->endUndoGrouping();
}

void Device::replaceContent(const Uuid& unitID, const DeviceScreenContentType& content, const std::string& location) {
    auto state = documentState();
    if (!state || metadata().propKind) return;
    const auto prepared = preparedContents(*this, {content});
    if (!state->replaceScreenContent(id(), std::nullopt, unitID, prepared.front())) return;
    const auto* image = content.asImage();
    primaryScreenContentTimeline()->setWindowRenderingOriginal(unitID, image ? image->image : nullptr);
    refreshWindowRenderingOriginalImage(*this);
    logDebug("Import", location, "replace", "primary");
}

void Device::replaceContentWithFile(const Uuid& unitID, const std::string& path, const std::string& location) {
    if (auto content = screenContentForFileIfReadable(path, true, false)) replaceContent(unitID, *content, location);
}

}  // namespace pivora
