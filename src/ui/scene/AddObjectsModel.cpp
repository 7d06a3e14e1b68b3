#include "ui/scene/AddObjectsModel.h"

#include "canvas/view/CanvasDeviceDelegate.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/CustomScene.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceError.h"
#include "scene/props/SceneProps.h"
#include "state/PivoraState.h"
#include "ui/materials/AdjustScreenViewModel.h"

namespace pivora {

namespace {

constexpr double auxSize = 0.11;

void applyAuxMaterial(Geometry& geometry) {
    if (geometry.materials().empty()) geometry.setMaterials({Material::make()});
    const auto& material = geometry.materials().front();
    material->setLightingModel(LightingModel::PhysicallyBased);
    material->roughness()->setContents(Color::white(1));
    material->metalness()->setContents(Color::white(1));
}

}  // namespace

AddObjectsModel::AddObjectsModel(CanvasSource canvas) : m_canvas(std::move(canvas)) { listenToClicks(); }

AddObjectsModel::~AddObjectsModel() = default;

std::shared_ptr<CanvasViewController> AddObjectsModel::frontDocumentCanvas() {
    auto document = DocumentController::shared().frontDocument();
    return document ? CanvasViewController::canvasForShared(*document->shared()) : nullptr;
}

void AddObjectsModel::listenToClicks() {
    auto canvas = m_canvas ? m_canvas() : nullptr;
    auto hub = canvas ? canvas->shared() : nullptr;
    auto center = hub ? hub->notificationCenter() : nullptr;
    if (!center || center == m_listeningTo.lock()) return;
    m_observers.removeAll();
    m_listeningTo = center;
    m_observers.observe(center, NotificationName::editorHitTest,
                        [this](const Notification& notification) { handleCanvasClick(notification); });
}

std::shared_ptr<Node> AddObjectsModel::add(std::shared_ptr<Node> node) {
    listenToClicks();
    auto canvas = m_canvas ? m_canvas() : nullptr;
    auto scene = canvas ? canvas->currentScene() : nullptr;
    if (!scene) return nullptr;
    ensurePropsNode(*scene)->addChildNode(node);
    select(node);
    sceneDidChange();
    return node;
}

std::shared_ptr<Node> AddObjectsModel::addBox() {
    auto box = BoxGeometry::make(auxSize, auxSize, auxSize, 0);
    applyAuxMaterial(*box);
    return add(Node::make(box, "aux-box"));
}

std::shared_ptr<Node> AddObjectsModel::addSphere() {
    auto sphere = SphereGeometry::make(auxSize);
    sphere->setGeodesic(true);
    applyAuxMaterial(*sphere);
    return add(Node::make(sphere, "aux-sphere"));
}

std::shared_ptr<Node> AddObjectsModel::addFloor() {
    auto floor = FloorGeometry::make();
    auto material = Material::make();
    material->setDoubleSided(false);
    material->setCullMode(CullMode::Back);
    material->diffuse()->setContents(Color::white(1));
    material->setLightingModel(LightingModel::PhysicallyBased);
    floor->setMaterials({material});
    return add(Node::make(floor, "aux-floor"));
}

std::shared_ptr<Node> AddObjectsModel::importFile(const std::string& path) {
    // The file is read with the checks every user model gets (its folder, its size, its format).
    auto imported = CustomScene::fromFile(path);
    auto root = imported && imported->storedScene ? imported->storedScene->rootNode() : nullptr;
    if (!root) throw Error("The file " + path + " holds no scene to import.");
    root->setName("aux-import");
    return add(root);
}

std::shared_ptr<Device> AddObjectsModel::addProp(ScenePropKind kind) {
    auto canvas = m_canvas ? m_canvas() : nullptr;
    auto state = canvas ? canvas->pivoraState() : nullptr;
    auto scene = canvas ? canvas->currentScene() : nullptr;
    if (!state || !scene) throw DeviceError::verbatim("The scene is not ready to add a prop.");
    auto device = addSceneProp(*state, *scene, kind, canvas->deviceDelegate());
    // The canvas selects the prop and puts its gizmo on it.
    canvas->selectDevice(device, DeviceSelectionSource::automatic);
    canvas->setNeedsDisplay();
    return device;
}

void AddObjectsModel::deleteSelected() {
    if (!m_selected) return;
    m_selected->removeFromParentNode();
    select(nullptr);
    sceneDidChange();
}

std::shared_ptr<Node> AddObjectsModel::cloneSelected() {
    if (!m_selected) return nullptr;
    auto clone = m_selected->clone();
    clone->setGeometry(m_selected->geometry());
    clone->setName(m_selected->name() + " clone");
    const auto bounds = clone->boundingBox();
    auto position = clone->position();
    if (bounds.min.x <= bounds.max.x) position.x += bounds.max.x - bounds.min.x;
    clone->setPosition(position);
    return add(clone);
}

void AddObjectsModel::handleCanvasClick(const Notification& notification) {
    const auto* hits = notification.objectAs<HitResults>();
    if (!hits) {
        logDebug("AOV: nothing in results");
        return;
    }
    for (const auto& hit : hits->results)
        if (hit.node && hit.node->name().find("aux") != std::string::npos) {
            select(hit.node);
            return;
        }
    select(nullptr);
}

std::string AddObjectsModel::deleteTitle() const {
    return "Delete " + (m_selected && !m_selected->name().empty() ? m_selected->name() : std::string("Node"));
}

std::string AddObjectsModel::cloneTitle() const {
    return "Clone " + (m_selected && !m_selected->name().empty() ? m_selected->name() : std::string("Node"));
}

void AddObjectsModel::select(std::shared_ptr<Node> node) {
    m_selected = std::move(node);
    if (changed) changed();
}

void AddObjectsModel::sceneDidChange() {
    // The document keeps its props group with its scene: the change marks it edited and redraws.
    auto canvas = m_canvas ? m_canvas() : nullptr;
    if (!canvas) return;
    if (auto state = canvas->pivoraState()) state->notify(NotificationName::canvasChangedScene, canvas->currentScene(), {}, true);
    canvas->setNeedsDisplay();
    if (changed) changed();
}

}  // namespace pivora
