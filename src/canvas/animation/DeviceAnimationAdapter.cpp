#include "canvas/animation/DeviceAnimationAdapter.h"

#include "platform/media/VideoPlayer.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceArtboard.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

DeviceAnimationAdapter::DeviceAnimationAdapter(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state)
    : m_device(device), m_state(state), m_id(device ? device->id() : std::string()) {}

std::vector<std::shared_ptr<AnimatedDevice>> DeviceAnimationAdapter::shownDevices(const std::shared_ptr<PivoraState>& state) {
    std::vector<std::shared_ptr<AnimatedDevice>> adapters;
    if (!state) return adapters;
    for (const auto& shown : state->values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown)) adapters.push_back(make(device, state));
    return adapters;
}

std::string DeviceAnimationAdapter::id() const {
    if (auto device = m_device.lock()) return device->id();
    return m_id;
}

std::shared_ptr<Node> DeviceAnimationAdapter::deviceNode() const {
    auto device = m_device.lock();
    return device ? device->deviceNode() : nullptr;
}

std::shared_ptr<Node> DeviceAnimationAdapter::hingeNode() const {
    auto device = m_device.lock();
    if (!device || !device->deviceModel() || !device->deviceModel()->nodes) return nullptr;
    return device->deviceModel()->nodes->hinge;
}

bool DeviceAnimationAdapter::hasLidConfig() const {
    auto device = m_device.lock();
    return device && device->metadata().lidConfig.has_value();
}

std::optional<std::vector<AnimatedDevice::LidJoint>> DeviceAnimationAdapter::resolvedLidJoints() const {
    auto device = m_device.lock();
    if (!device) return std::nullopt;
    const auto joints = device->resolvedLidJoints();
    if (!joints) return std::nullopt;
    std::vector<LidJoint> result;
    result.reserve(joints->size());
    for (const auto& joint : *joints) result.push_back({joint.binding, joint.node});
    return result;
}

bool DeviceAnimationAdapter::isConnected() const {
    auto device = m_device.lock();
    return device && device->isConnected();
}

std::shared_ptr<MaterialProperty> DeviceAnimationAdapter::screenDiffuse() const {
    auto device = m_device.lock();
    if (!device) return nullptr;
    const auto groups = device->materials();
    return groups && groups->screen ? groups->screen->diffuse() : nullptr;
}

std::shared_ptr<Node> DeviceAnimationAdapter::artboardScreenPlaceholder() const {
    auto device = m_device.lock();
    const auto artboard = device ? device->artboard.get() : nullptr;
    return artboard ? artboard->screenPlaceholder() : nullptr;
}

double DeviceAnimationAdapter::artboardLayerDepth(size_t layerIndex, double level) const {
    auto device = m_device.lock();
    const auto artboard = device ? device->artboard.get() : nullptr;
    if (!artboard) return 0;
    return artboard->layerDepth(double(layerIndex) * 0.2, level * artboard->levitationScale);
}

bool DeviceAnimationAdapter::supportsScreenScroll() const {
    auto device = m_device.lock();
    return device && device->metadata().supportsScreenScroll;
}

bool DeviceAnimationAdapter::showsVideo() const {
    auto device = m_device.lock();
    return device && device->currentContentType == DeviceContentType::video;
}

bool DeviceAnimationAdapter::hasPrimaryDesktopScreenSettings() const {
    auto state = m_state.lock();
    if (!state) return false;
    const auto& states = state->values().deviceStates;
    const auto it = states.find(id());
    return it != states.end() && it->second.desktopScreens.count(DeviceState::primaryScreenKey) > 0;
}

glm::mat4 DeviceAnimationAdapter::screenContentsTransform(double scroll) const {
    auto device = m_device.lock();
    if (!device || !device->screenTransformer) return glm::mat4(1.0f);
    // A copy, so that asking for the transform of another scroll leaves the screen as it is.
    ContentsTransformer transformer = *device->screenTransformer;
    transformer.offsetY = scroll;
    return transformer.contentsTransform();
}

void DeviceAnimationAdapter::rewindVideo() {
    auto device = m_device.lock();
    if (device && device->videoPlayer) device->videoPlayer->rewind();
}

}  // namespace pivora
