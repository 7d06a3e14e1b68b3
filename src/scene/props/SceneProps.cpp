#include "scene/props/SceneProps.h"

#include "scene/contact/DetachedAnimationScene.h"

#include <algorithm>
#include <cmath>

#include "model/devices/DeviceModel.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceError.h"
#include "scene/devices/DeviceReplacement.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "util/ColorValues.h"

namespace pivora {

bool SceneBoxDimensions::isValid() const {
    for (double v : {width, height, depth})
        if (!std::isfinite(v) || v <= 0) return false;
    return true;
}

std::string SceneProps::modelName(ScenePropKind kind) { return kind == ScenePropKind::floor ? "Floor" : "Box"; }

double SceneProps::roughnessForReflectivity(double reflectivity) { return std::max(1 - reflectivity, 0.04); }

std::shared_ptr<Node> makePropNode(ScenePropKind kind) {
    auto material = Material::make();
    material->setName("Prop Surface");
    material->setLightingModel(LightingModel::PhysicallyBased);
    material->diffuse()->setContents(colorFromHexString(SceneProps::defaultColorHex));
    material->metalness()->setContents(0.0);
    material->roughness()->setContents(SceneProps::newPropRoughness);
    auto main = Node::make("Main");
    if (kind == ScenePropKind::floor) {
        auto floor = FloorGeometry::make();
        floor->setWidth(0);
        floor->setLength(0);
        floor->setReflectivity(SceneProps::defaultReflectivity);
        floor->setReflectionCategoryBitMask(SceneProps::floorReflectionMask);
        floor->setMaterials({material});
        main->setGeometry(floor);
        main->setCastsShadow(false);
    } else {
        auto box = BoxGeometry::make(8, 4, 8, 0);
        box->setMaterials({material});
        main->setGeometry(box);
        main->setPosition({0, 2, 0});
    }
    auto geom = Node::make("Geom");
    geom->addChildNode(main);
    return geom;
}

void convertAuthoredBoxesToFloor(const std::shared_ptr<Node>& node, std::optional<ScenePropKind> kind) {
    if (!node || kind != ScenePropKind::floor) return;
    std::vector<std::shared_ptr<Node>> nodes;
    node->enumerateHierarchy([&](const std::shared_ptr<Node>& n) {
        nodes.push_back(n);
        return true;
    });
    for (const auto& n : nodes) {
        auto box = std::dynamic_pointer_cast<BoxGeometry>(n->geometry());
        if (!box) continue;
        const glm::mat4 world = n->worldTransform();
        const auto bounds = box->boundingBox();
        auto floor = FloorGeometry::make();
        floor->setWidth(0);
        floor->setLength(0);
        floor->setMaterials(box->materials());
        double reflectivity = 1 - 0.8;
        if (!box->materials().empty()) {
            const auto contents = box->materials().front()->roughness()->contents();
            if (const auto* roughness = std::get_if<double>(&contents)) reflectivity = 1 - std::clamp(*roughness, 0.0, 1.0);
        }
        floor->setReflectivity(reflectivity);
        floor->setReflectionCategoryBitMask(SceneProps::floorReflectionMask);
        n->setGeometry(floor);
        n->setPivot(glm::mat4(1.0f));
        glm::mat4 lift(1.0f);
        lift[3] = glm::vec4(0, bounds.max.y, 0, 1);
        n->setWorldTransform(world * lift);
        n->setCastsShadow(false);
    }
}

std::shared_ptr<Node> firstVisibleBoxNode(const std::shared_ptr<Node>& node) {
    if (!node || node->isHidden() || !(node->opacity() > 0)) return nullptr;
    const auto& name = node->name();
    if (name == "Shadows" || name == "Labels" || nodeNameStartsWith(*node, "sceneLabel") ||
        nodeNameStartsWith(*node, "Device Labels Attachment"))
        return nullptr;
    if (std::dynamic_pointer_cast<BoxGeometry>(node->geometry())) return node;
    for (const auto& child : node->childNodes())
        if (auto found = firstVisibleBoxNode(child)) return found;
    return nullptr;
}

std::shared_ptr<Node> firstFloorNode(const std::shared_ptr<Node>& node) {
    if (!node) return nullptr;
    if (std::dynamic_pointer_cast<FloorGeometry>(node->geometry())) return node;
    std::shared_ptr<Node> found;
    node->enumerateChildNodes([&](const std::shared_ptr<Node>& n) {
        if (std::dynamic_pointer_cast<FloorGeometry>(n->geometry())) found = n;
        return !found;
    });
    return found;
}

void setBoxDimensions(BoxGeometry& box, double width, double height, double depth) {
    if (!SceneBoxDimensions{width, height, depth}.isValid()) return;
    if (!(box.width() == width)) box.setWidth(width);
    if (!(box.height() == height)) box.setHeight(height);
    if (!(box.length() == depth)) box.setLength(depth);
}

void applyPropSurface(Node& node, const std::string& colorHex, double reflectivity) {
    if (auto floor = std::dynamic_pointer_cast<FloorGeometry>(node.geometry())) {
        floor->setReflectivity(reflectivity);
        floor->setReflectionCategoryBitMask(SceneProps::floorReflectionMask);
        node.setCastsShadow(false);
    }
    if (!node.geometry()) return;
    for (const auto& material : node.geometry()->materials()) {
        material->setLightingModel(LightingModel::PhysicallyBased);
        material->diffuse()->setContents(colorFromHexString(colorHex));
        material->metalness()->setContents(0.0);
        material->roughness()->setContents(SceneProps::roughnessForReflectivity(reflectivity));
    }
}

ScenePropSurface propSurface(const PivoraState& state, const Device& device) {
    const auto& states = state.values().deviceStates;
    if (auto it = states.find(device.id()); it != states.end() && it->second.propSurface) return *it->second.propSurface;
    if (device.metadata().propKind == ScenePropKind::floor && device.deviceNode())
        if (auto floorNode = firstFloorNode(device.deviceNode())) {
            auto floor = std::dynamic_pointer_cast<FloorGeometry>(floorNode->geometry());
            std::string hex = SceneProps::defaultColorHex;
            if (!floor->materials().empty()) {
                const auto contents = floor->materials().front()->diffuse()->contents();
                if (const auto* color = std::get_if<Color>(&contents)) hex = hexString(*color);
            }
            return {hex, floor->reflectivity()};
        }
    return {SceneProps::defaultColorHex, SceneProps::defaultReflectivity};
}

std::vector<std::shared_ptr<Device>> devicesExcludingProps(const std::vector<std::shared_ptr<Device>>& devices) {
    std::vector<std::shared_ptr<Device>> result;
    for (const auto& device : devices)
        if (!device->metadata().propKind) result.push_back(device);
    return result;
}

void Device::applyPropSurface(PivoraState& state) {
    if (!metadata().propKind || !m_deviceNode) return;
    const auto surface = pivora::propSurface(state, *this);
    const double reflectivity = std::isfinite(surface.reflectivity) ? std::clamp(surface.reflectivity, 0.0, 1.0) : 0.2;
    m_deviceNode->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        pivora::applyPropSurface(*node, surface.colorHex, reflectivity);
        return true;
    });
}

namespace {

// The y of the lowest body point of the shown devices that are not props, in the "Devices" node's
// space; none when no device has a body to measure.
std::optional<double> lowestDeviceHeight(const PivoraState& state, const std::shared_ptr<Node>& devicesNode) {
    std::optional<double> lowest;
    for (const auto& device : devicesExcludingProps(shownDevicesOf(state))) {
        const auto& node = device->deviceNode();
        if (!node) continue;
        std::shared_ptr<Node> shadow;
        if (const auto& model = device->deviceModel(); model && model->nodes) shadow = model->nodes->shadow;
        if (!shadow) shadow = node->childNode("Shadows", true);
        const auto body = DevicePoseBodyBounds::snapshot(node, shadow, devicesNode, glm::mat4(1.0f));
        if (!body) continue;
        const double y = body->bounds.minimum.y;
        lowest = lowest ? std::min(*lowest, y) : y;
    }
    return lowest;
}

// The height of the first floor prop's floor plane in the "Devices" node's space; later floors are
// not looked at.
std::optional<double> firstFloorHeight(const PivoraState& state, const std::shared_ptr<Node>& devicesNode) {
    for (const auto& device : shownDevicesOf(state)) {
        if (device->metadata().propKind != ScenePropKind::floor) continue;
        auto floorNode = device->deviceNode() ? firstFloorNode(device->deviceNode()) : nullptr;
        if (!floorNode) return std::nullopt;
        const glm::vec4 origin = floorNode->worldTransform() * glm::vec4(0, 0, 0, 1);
        return (glm::inverse(devicesNode->worldTransform()) * origin).y;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<Device> addSceneProp(PivoraState& state, const Scene& scene, ScenePropKind kind,
                                     const std::shared_ptr<DeviceDelegate>& canvas) {
    const auto devicesNode = scene.rootNode() ? scene.rootNode()->childNode(SceneNodeNames::devices, true) : nullptr;
    if (!devicesNode || !state.undoManager()) throw DeviceError::verbatim("The scene is not ready to add a prop.");
    auto holder = Node::make(SceneNodeNames::customReference);
    auto geom = makePropNode(kind);
    holder->addChildNode(geom);

    // The prop stands at the foot of the lowest device; a box stands on the first floor prop.
    const auto floorHeight = kind == ScenePropKind::box ? firstFloorHeight(state, devicesNode) : std::nullopt;
    const double y = floorHeight ? *floorHeight : lowestDeviceHeight(state, devicesNode).value_or(-8);
    auto position = holder->position();
    position.y = float(y);
    if (kind == ScenePropKind::box) position.x = 9;
    holder->setPosition(position);

    auto device = Device::make();
    device->publishedMetadata.modify([&](DeviceMetadata& m) {
        m.model = SceneProps::modelName(kind);
        m.propKind = kind;
        m.supportsScreenScroll = false;
    });
    device->duplicationSource.reset();
    devicesNode->addChildNode(holder);
    device->setUp(geom, std::make_shared<CustomDeviceModel>(), canvas, state.shared_from_this(), true);

    auto list = state.values().shownDevices;
    list.push_back(device);
    state.setShownDevices(std::move(list));
    state.updateScreenColorSuggestions();
    auto deviceState = state.makeDeviceState(device->id(), &device->metadata(), &device->screenContents());
    deviceState.propSurface = ScenePropSurface{SceneProps::defaultColorHex, SceneProps::defaultReflectivity};
    state.storeDeviceState(deviceState);
    state.scheduleAudioPlaybackUpdate();
    device->applyPropSurface(state);

    // Undo takes the prop out of the scene and the document; redo puts it back where it was.
    auto record = std::make_shared<std::shared_ptr<MultiSceneRemovedDevice>>();
    state.registerUndo(
        "Add " + SceneProps::modelName(kind),
        [device, record](PivoraState& s) {
            if (s.values().selectedDevice == device) s.setSelectedDevice(nullptr);
            try {
                *record = removeDeviceFromMultiScene(device, s);
            } catch (const std::exception&) {
                // Already gone from the scene: nothing to take out.
            }
            s.notify("rs.sceneAppearanceChanged", {}, {}, true);
        },
        [record](PivoraState& s) {
            if (*record) restoreRemovedDevice(**record, s);
            s.notify("rs.sceneAppearanceChanged", {}, {}, true);
        });

    state.setSelectedDevice(device);
    // Copies of the scene (previews at other times) see the new prop.
    SceneHierarchySnapshot::capture(scene.rootNode());
    state.notify("canvas.changedScene", {}, {}, true);
    state.notify("rs.sceneAppearanceChanged", {}, {}, true);
    return device;
}

void changePropSurface(PivoraState& state, const std::string& colorHex, const std::shared_ptr<Device>& device,
                       double reflectivity) {
    if (!device || !device->metadata().propKind) return;
    if (!std::isfinite(reflectivity) || reflectivity < 0 || reflectivity > 1) return;
    const auto previous = propSurface(state, *device);
    if (previous.colorHex == colorHex && previous.reflectivity == reflectivity) return;
    auto deviceState = state.makeDeviceState(device->id(), &device->metadata(), &device->screenContents());
    deviceState.propSurface = ScenePropSurface{colorHex, reflectivity};
    state.storeDeviceState(deviceState);
    state.scheduleAudioPlaybackUpdate();
    device->applyPropSurface(state);
    if (auto undo = state.undoManager()) {
        undo->registerUndo(device.get(), [weak = std::weak_ptr<PivoraState>(state.shared_from_this()), device, previous] {
            if (auto s = weak.lock()) changePropSurface(*s, previous.colorHex, device, previous.reflectivity);
        });
        undo->setActionName("Change Prop Surface");
    }
    state.notify("rs.sceneAppearanceChanged", {}, {}, true);
}

void resizeBox(PivoraState& state, const std::shared_ptr<Device>& device, SceneBoxDimensions current,
               SceneBoxDimensions next) {
    if (!device || device->metadata().propKind != ScenePropKind::box) return;
    if (!current.isValid() || !next.isValid() || current == next) return;
    if (auto boxNode = device->deviceNode() ? firstVisibleBoxNode(device->deviceNode()) : nullptr)
        setBoxDimensions(*std::dynamic_pointer_cast<BoxGeometry>(boxNode->geometry()), next.width, next.height, next.depth);
    if (auto undo = state.undoManager()) {
        undo->registerUndo(device.get(), [weak = std::weak_ptr<PivoraState>(state.shared_from_this()), device, current, next] {
            if (auto s = weak.lock()) resizeBox(*s, device, next, current);
        });
        undo->setActionName("Resize Box");
    }
    if (auto canvas = device->delegate.lock()) canvas->updateTransformGizmoPlacement();
    state.notify("rs.sceneAppearanceChanged", {}, {}, true);
}

}  // namespace pivora
