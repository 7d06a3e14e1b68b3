// Turning a device upright or on its side, and the autorotation rule that decides it from the shape
// of new screen content.

#include "scene/devices/Device.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pivora {

namespace {

std::string caseName(Orientation orientation) {
    return orientation == Orientation::landscape ? "landscape" : "portrait";
}

std::string sizeText(Size size) {
    return "(" + shortestDoubleText(size.width) + ", " + shortestDoubleText(size.height) + ")";
}

// The devices of the scene that count for orientation: every shown device that is not a prop.
std::vector<std::shared_ptr<StateDevice>> nonPropDevices(const std::vector<std::shared_ptr<StateDevice>>& devices) {
    std::vector<std::shared_ptr<StateDevice>> result;
    for (const auto& device : devices)
        if (device && !device->metadata().propKind) result.push_back(device);
    return result;
}

bool excludedFromAutorotation(const std::optional<DeviceModelType>& type) {
    return type == DeviceModelType::S9 || type == DeviceModelType::universal || type == DeviceModelType::AppleWatch4;
}

}  // namespace

bool Device::usesExplicitPoses() const {
    auto state = m_state.lock();
    if (!state) return false;
    const auto& states = state->values().deviceStates;
    auto it = states.find(m_id);
    return it != states.end() && it->second.usesExplicitPoses.value_or(false);
}

void Device::setOrientation(Orientation orientation) {
    if (metadata().propKind || usesExplicitPoses()) return;
    const OrientationConfig& config =
        metadata().orientationConfig ? *metadata().orientationConfig : OrientationConfig::defaultConfiguration();
    if (std::find(config.supported.begin(), config.supported.end(), orientation) == config.supported.end()) {
        logDebug("land: Scene does not support " + caseName(orientation) + ", will not rotate.");
        return;
    }
    double angle;
    if (orientation == Orientation::landscape) {
        angle = preferredScreenRotation ? -*preferredScreenRotation : -90.0;
        logDebug("mayro: setOrientation: rotating to landscape: " + shortestDoubleText(angle) + " deg");
        angle = std::trunc(angle);
    } else {
        angle = preferredScreenRotation ? -*preferredScreenRotation : 0.0;
        logDebug("mayro: setOrientation: rotating to portrait: " + shortestDoubleText(angle) + " deg");
    }
    // A rotation that is not a number would leave the node unusable; the node keeps its angle.
    if (!m_deviceNode || !std::isfinite(angle)) return;
    Transaction::begin();
    glm::vec3 euler = m_deviceNode->eulerAngles();
    euler.z = float(angle * std::numbers::pi / 180.0);
    m_deviceNode->setEulerAngles(euler);
    Transaction::commit();
}

void Device::maybeRotateDeviceAndScreenMaterial(Size contentSize, std::optional<double> preferredRotation) {
    if (usesExplicitPoses()) return;
    auto state = m_state.lock();
    if (!state) return;
    logDebug("mayro:maybeRotateDeviceAndScreenMaterial:contentSize:" + sizeText(contentSize));
    if (currentContentType == DeviceContentType::artboard) return;
    if (m_deviceModel && excludedFromAutorotation(m_deviceModel->deviceModelType)) return;

    const auto devices = nonPropDevices(state->values().shownDevices);
    std::vector<const DeviceMetadata*> metadataList;
    for (const auto& device : devices) metadataList.push_back(&device->metadata());
    if (!devicesAllowAutorotation(metadataList)) {
        logDebug("mayro: maybeRotateDeviceAndScreenMaterial: no autorotation allowed for scene");
        return;
    }

    const auto& screenSize = metadata().screenSize;
    const bool deviceIsLandscape =
        screenSize ? screenSize->width > screenSize->height : state->values().orientation == Orientation::landscape;
    const size_t count = devices.size();
    const double w = contentSize.width, h = contentSize.height;
    // Square content counts as portrait; so does a size that is not a number (every test is false).
    const bool contentIsWide = w > h;

    if (!contentIsWide || deviceIsLandscape) {
        logDebug("mayro: maybeRotateDeviceAndScreenMaterial: land: calling setorientation to portrait, NOT rotating "
                 "material since it would be ");
        if (count <= 1) {
            setOrientation(Orientation::portrait);
            // The document follows after the node has turned, and not as an undo step of its own.
            std::weak_ptr<Device> weakSelf = weak_from_this();
            DispatchQueue::main().async([weakSelf] {
                auto self = weakSelf.lock();
                auto document = self ? self->m_state.lock() : nullptr;
                if (!document) return;
                document->suspendUndoRegistration();
                document->setOrientation(Orientation::portrait);
                if (auto manager = document->undoManager()) manager->enableUndoRegistration();
            });
        }
        screenTransformer->rotationDegrees = 0.0;
        screenTransformer->scaleX.reset();
        screenTransformer->scaleY.reset();
        screenTransformer->offsetY.reset();
        screenTransformer->baseTranslateY.reset();
        applyScreenContentsTransform();
        return;
    }

    logDebug("mayro: maybeRotateDeviceAndScreenMaterial: going landscape. Image true, device: false");
    if (count <= 1) {
        setOrientation(Orientation::landscape);
        state->setOrientation(Orientation::landscape);
    }
    if (preferredRotation) return;
    legacyVideoQuarterTurns = 3;
    logDebug("mayro: maybeRotateDeviceAndScreenMaterial:  NO preferred rotation, rotating material 90 degrees");
    if (auto material = screenMaterial()) {
        material->diffuse()->setWrapT(WrapMode::ClampToBorder);
        material->diffuse()->setWrapS(WrapMode::ClampToBorder);
    }
    screenTransformer->scaleX.reset();
    screenTransformer->scaleY.reset();
    screenTransformer->offsetY.reset();
    screenTransformer->baseTranslateY = -1.0;
    screenTransformer->rotationDegrees = 90.0;
    applyScreenContentsTransform();
    if (count < 2 || !screenSize) return;

    // Several devices keep standing: the turned picture is fitted into the upright screen, its
    // height running along the screen's width.
    const double scale = std::min({1.0, screenSize->width / h, screenSize->height / w});
    logDebug("mayro: Multi-device scaling - content: " + sizeText(contentSize) + ", screen: " + sizeText(*screenSize) +
             ", scale: " + shortestDoubleText(scale));
    screenTransformer->baseTranslateY = -1.0;
    screenTransformer->rotationDegrees = 90.0;
    screenTransformer->scaleX = scale;
    screenTransformer->scaleY = scale;
    screenTransformer->offsetX = (1 - scale) * 0.5;
    screenTransformer->offsetY = (1 - scale) * 0.5;
    applyScreenContentsTransform();
}

}  // namespace pivora
