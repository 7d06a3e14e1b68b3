#include "document/SceneLabelLoading.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace {

const char* kLabels = "Labels";
const char* kDeviceScene = "Device Scene";

std::shared_ptr<CustomSceneDocumentAccess> customSceneAccess(const PivoraState& state) {
    return std::dynamic_pointer_cast<CustomSceneDocumentAccess>(state.values().customScene);
}

std::shared_ptr<Node> rootOf(const std::shared_ptr<Scene>& scene) { return scene ? scene->rootNode() : nullptr; }

// The custom scene's own "Labels" node, else the one directly under its scene's root (older documents
// put it there and nowhere deeper).
std::shared_ptr<Node> legacyLabelsNode(CustomSceneDocumentAccess* access, const std::shared_ptr<Node>& root) {
    if (access) {
        if (auto node = access->labelNode()) return node;
    }
    return root ? root->childNode(kLabels, false) : nullptr;
}

}  // namespace

SceneLabelLoad labelStoreForSceneLoad(const PivoraState& state) {
    const auto& values = state.values();
    if (values.shownDevices.empty()) return {};
    const auto& first = values.shownDevices.front();
    if (auto store = state.labelStore(first->id())) return {store->duplicate(), nullptr};
    if (!values.pendingLegacySceneLabelStore || !values.customScene) return {};

    auto access = customSceneAccess(state);
    const auto root = access ? rootOf(access->sceneForLabels()) : nullptr;
    auto store = values.pendingLegacySceneLabelStore->duplicate();
    if (auto labels = legacyLabelsNode(access.get(), root)) return {store, labels->clone()};
    // A "Labels" node deeper in the scene belongs to something else; the device keeps its own then.
    if (root && root->childNode(kLabels, true)) return {store, nullptr};
    return {store, Node::make(kLabels)};
}

std::shared_ptr<Device> adoptLegacySceneLabels(PivoraState& state, const std::shared_ptr<Scene>& shownScene) {
    const auto& values = state.values();
    for (const auto& [id, deviceState] : values.deviceStates) {
        if (deviceState.labelStore) return nullptr;
    }
    if (!values.pendingLegacySceneLabelStore || values.shownDevices.empty() || !values.customScene) return nullptr;
    auto device = std::dynamic_pointer_cast<Device>(values.shownDevices.front());
    if (!device || !device->deviceNode() || !device->deviceNode()->parent()) return nullptr;

    auto access = customSceneAccess(state);
    const auto shownRoot = rootOf(shownScene);
    auto deviceSceneNode = [&]() { return shownRoot ? shownRoot->childNode(kDeviceScene, true) : nullptr; };

    const auto customRoot = access ? rootOf(access->sceneForLabels()) : nullptr;
    if (auto labels = legacyLabelsNode(access.get(), customRoot)) {
        auto reference = deviceSceneNode();
        if (!reference) return nullptr;
        device->attachLabelContainer(labels, reference);
    } else {
        device->adoptExistingLabelAttachment();
    }
    if (!device->labelContainerNode()) {
        auto reference = deviceSceneNode();
        if (!reference) return nullptr;
        device->labelContainer(reference);
    }
    if (!device->labelContainerNode()) return nullptr;

    state.setLabelStore(values.pendingLegacySceneLabelStore->duplicate(), device->id());
    auto& stored = state.mutableValues();
    stored.legacyLabelAnimationDeviceID = device->id();
    stored.pendingLegacySceneLabelStore = nullptr;
    if (access) access->setLabelNode(nullptr);
    logDebug("labels: adopted the document's scene labels on device", device->id());
    return device;
}

const SceneLabelFont& defaultSceneLabelFont() {
    static const SceneLabelFont font = [] {
        SceneLabelFont made{"Helvetica Neue", "HelveticaNeue-Bold", true, 50};
        // Font lists exist only in a graphical application; elsewhere fontconfig resolves the family.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
            !QFontDatabase::families().contains(QString::fromStdString(made.family))) {
            made.family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
            made.postScriptName.clear();
        }
        return made;
    }();
    return font;
}

}  // namespace pivora
