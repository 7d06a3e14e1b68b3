// An additional display edits its own clips through the same interface as a device's main screen:
// the clips live in the device's state under the display's id, and each edit is one undo step of
// the document, after which the display shows the clip under the playhead at once.
#include "platform/foundation/Log.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "scene/devices/ScreenMediaFiles.h"
#include "state/PivoraState.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

std::shared_ptr<PivoraState> stateOf(const std::weak_ptr<Device>& device) {
    auto owner = device.lock();
    return owner ? owner->documentState() : nullptr;
}

}  // namespace

ScreenContentEditing::EditingContext DeviceScreen::editingContext() const {
    auto state = stateOf(m_device);
    return {state, state ? state->sceneTime() : 0.0};
}

std::shared_ptr<NotificationCenter> DeviceScreen::notificationCenter() const {
    auto state = stateOf(m_device);
    return state ? state->notificationCenter() : nullptr;
}

const DeviceScreenContentType& DeviceScreen::screenContents() const {
    const auto current = currentContentUnit();
    m_shownContent = current ? current->content : DeviceScreenContentType::placeholder();
    return m_shownContent;
}

void DeviceScreen::seek(double time) {
    if (auto device = m_device.lock()) device->seek(time);
}

std::vector<DeviceScreenContentUnit> DeviceScreen::contentUnits() const {
    auto device = m_device.lock();
    auto state = device ? device->documentState() : nullptr;
    if (!state) return {};
    return state->screenContentUnits(device->id(), m_metadata.id);
}

std::optional<DeviceScreenContentUnit> DeviceScreen::currentContentUnit() const {
    auto state = stateOf(m_device);
    if (!state) return std::nullopt;
    const double time = state->sceneTime();
    const auto units = contentUnits();
    // A later clip covers an earlier one where they meet.
    for (auto it = units.rbegin(); it != units.rend(); ++it)
        if (it->start <= time && time < it->end()) return *it;
    return std::nullopt;
}

void DeviceScreen::showEditedClips() {
    auto device = m_device.lock();
    auto state = device ? device->documentState() : nullptr;
    if (!state) return;
    reloadTimelineUnits();
    const double time = state->sceneTime();
    m_timeline->update(time, DeviceScreenContentPresentationMode::previewScrubbing);
    setScroll(state->screenScroll(device->id(), m_metadata.id, time).value_or(0));
    updateMaterialTransform();
    device->requestCanvasRedraw();
}

void DeviceScreen::setContent(const DeviceScreenContentType& content, double time, bool spread,
                              const std::string& location) {
    auto device = m_device.lock();
    auto state = device ? device->documentState() : nullptr;
    if (!state || device->metadata().propKind || (!spread && !std::isfinite(time))) return;
    if (!state->addScreenContents({content}, device->id(), m_metadata.id, time, spread)) return;
    showEditedClips();
    logDebug("Import", location, "add", "additional", 1);
}

void DeviceScreen::setMediaFiles(const std::vector<std::string>& paths, double time, bool spread, bool generateColors,
                                 bool withArtboard, const std::string& location) {
    auto device = m_device.lock();
    auto state = device ? device->documentState() : nullptr;
    if (!state || device->metadata().propKind || (!spread && !std::isfinite(time))) return;
    std::vector<DeviceScreenContentType> contents;
    for (const auto& path : paths)
        if (auto content = screenContentForFileIfReadable(path, generateColors, withArtboard)) contents.push_back(std::move(*content));
    if (contents.empty() || !state->addScreenContents(contents, device->id(), m_metadata.id, time, spread)) return;
    showEditedClips();
    logDebug("Import", location, "add", "additional", contents.size());
}

void DeviceScreen::replaceContent(const Uuid& unitID, const DeviceScreenContentType& content, const std::string& location) {
    auto device = m_device.lock();
    auto state = device ? device->documentState() : nullptr;
    if (!state || device->metadata().propKind) return;
    if (!state->replaceScreenContent(device->id(), m_metadata.id, unitID, content)) return;
    showEditedClips();
    logDebug("Import", location, "replace", "additional");
}

void DeviceScreen::replaceContentWithFile(const Uuid& unitID, const std::string& path, const std::string& location) {
    if (auto content = screenContentForFileIfReadable(path, false, false)) replaceContent(unitID, *content, location);
}

}  // namespace pivora
