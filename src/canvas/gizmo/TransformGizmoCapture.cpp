// What a move drag may snap to, gathered once at the press: the peers, the bodies' world bounds,
// the canvas lines, alignment and spacing targets, and the surface snap session.
#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "canvas/gizmo/TransformGizmos.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/contact/DeviceContactPreparation.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/contact/SceneSurfaceSnapFace.h"
#include "scene/lighting/RealShadowController.h"
#include "state/PivoraState.h"

#include <glm/matrix.hpp>

namespace pivora {

namespace {

bool hasSnappableGeometry(const Node& node, const Node* excluded) {
    if (!isEffectivelyVisible(node) || &node == excluded) return false;
    if (isGizmoIgnoredNodeName(node.name())) return false;
    if (node.geometry()) return true;
    for (const auto& child : node.childNodes())
        if (hasSnappableGeometry(*child, excluded)) return true;
    return false;
}

std::shared_ptr<Node> shadowNodeOf(const Device& device) {
    const auto& model = device.deviceModel();
    if (model && model->nodes && model->nodes->shadow) return model->nodes->shadow;
    return device.deviceNode() ? device.deviceNode()->childNode("Shadows", true) : nullptr;
}

bool isProp(const Device& device) { return device.metadata().propKind.has_value(); }
bool isFloorProp(const Device& device) { return device.metadata().propKind == ScenePropKind::floor; }

// The device's body in world space, measured from the reference node (the device node without one);
// none for floors, hidden devices and rejected bodies.
std::optional<DevicePoseBodyBounds::Snapshot> bodySnapshot(const Device& device, const std::shared_ptr<Node>& reference,
                                                           double sceneTime) {
    if (isFloorProp(device)) return std::nullopt;
    const auto& body = device.deviceNode();
    if (!body || !isEffectivelyVisible(*body)) return std::nullopt;
    const bool animated = needsPresentation(*body);
    const auto frame = reference ? reference : body;
    const glm::mat4 world = animated ? frame->presentationWorldTransform(sceneTime) : frame->worldTransform();
    return DevicePoseBodyBounds::snapshot(body, shadowNodeOf(device), frame, world,
                                          animated ? std::optional<double>(sceneTime) : std::nullopt);
}

std::vector<glm::dvec3> boxCornerPoints(const DevicePoseBodyBounds::Bounds& bounds) {
    std::vector<glm::dvec3> corners;
    for (const auto& corner : DevicePoseBodyBounds::boxCorners(bounds.minimum, bounds.maximum))
        corners.push_back(glm::dvec3(corner));
    return corners;
}

}  // namespace

std::vector<std::shared_ptr<Device>> TransformGizmos::snapPeers(const std::shared_ptr<Node>& target) const {
    auto state = this->state();
    if (!state) return {};
    return transformGizmoSnapPeers(shownDevicesOf(*state), target);
}

std::optional<TranslationSnapState> TransformGizmos::captureTranslationSnap(const std::shared_ptr<Node>& target) {
    auto canvas = m_canvas.lock();
    auto state = this->state();
    const auto vp = viewport();
    if (!canvas || !state || !vp) return std::nullopt;
    auto scene = canvas->currentScene();
    return pivora::captureTranslationSnap(shownDevicesOf(*state), target, *vp, m_translationDragState, bool(m_selectedAxis),
                                          RealShadowController::visibleCustomShadowReceiver(scene.get()));
}

std::vector<std::shared_ptr<Device>> transformGizmoSnapPeers(const std::vector<std::shared_ptr<Device>>& devices,
                                                             const std::shared_ptr<Node>& target) {
    if (!target) return {};
    std::shared_ptr<Device> moving;
    for (const auto& device : devices)
        if (device->deviceNode() && device->deviceNode()->parent() == target) {
            moving = device;
            break;
        }
    if (!moving) return {};
    std::vector<std::shared_ptr<Device>> peers;
    for (const auto& device : devices) {
        if (device == moving || !device->deviceNode()) continue;
        auto container = device->deviceNode()->parent();
        if (!container || container == target) continue;
        // The peer neither carries nor rides on the moving device.
        if (target->isDescendant(*container) || container->isDescendant(*target)) continue;
        const auto& model = device->deviceModel();
        const auto shadow = model && model->nodes ? model->nodes->shadow : nullptr;
        if (hasSnappableGeometry(*device->deviceNode(), shadow.get())) peers.push_back(device);
    }
    return peers;
}

std::optional<TranslationSnapState> captureTranslationSnap(const std::vector<std::shared_ptr<Device>>& devices,
                                                           const std::shared_ptr<Node>& target, const GizmoViewport& viewport,
                                                           const std::optional<TranslationDragState>& drag, bool axisSelected,
                                                           const std::shared_ptr<Node>& shadowReceiver) {
    if (!target) return std::nullopt;
    const GizmoViewport* vp = &viewport;
    const glm::dvec3 p0(target->worldPosition());
    std::shared_ptr<Device> moving;
    for (const auto& device : devices)
        if (device->deviceNode() && device->deviceNode()->parent() == target) {
            moving = device;
            break;
        }
    if (!moving) return std::nullopt;
    const auto projection = SnapProjection::make(*vp, p0);
    if (!projection) return std::nullopt;
    const auto movingSnapshot = bodySnapshot(*moving, target, vp->sceneTime);
    if (!isFloorProp(*moving) &&
        (!movingSnapshot || !DevicePoseBodyBounds::allContactReady(movingSnapshot->instances))) {
        // This drag moves unsnapped; the meshes are built meanwhile for the next one.
        prepareContactSnapshot(moving);
        return std::nullopt;
    }
    TranslationSnapState snap;
    snap.projection = *projection;
    snap.corners = isFloorProp(*moving) ? std::vector<glm::dvec3>{p0} : movingSnapshot->framingCorners;
    if (snap.corners.empty()) return std::nullopt;
    snap.canvas = {0, 0, vp->width, vp->height};
    snap.targets = TranslationSnapState::canvasTargets(snap.canvas);

    // Equal dot products with these rows mean equal coordinates in the target's parent space.
    glm::mat4 parentWorld(1.0f);
    if (auto parent = target->parent()) parentWorld = parent->worldTransform();
    const glm::mat3 inverse = glm::mat3(glm::inverse(parentWorld));
    std::array<glm::dvec3, 3> rows;
    for (int i = 0; i < 3; ++i) {
        glm::vec3 row(inverse[0][i], inverse[1][i], inverse[2][i]);
        const float length = glm::length(row);
        rows[size_t(i)] = glm::dvec3(length != 0 ? row / length : row);
    }

    std::vector<TransformGizmoSpacing::Peer> spacingPeers;
    for (const auto& peer : transformGizmoSnapPeers(devices, target)) {
        auto container = peer->deviceNode()->parent();
        if (!container) continue;
        const glm::dvec3 q = needsPresentation(*container)
                                 ? glm::dvec3(container->presentationWorldTransform(vp->sceneTime)[3])
                                 : glm::dvec3(container->worldPosition());
        const auto peerSnapshot = bodySnapshot(*peer, nullptr, vp->sceneTime);
        if (!isProp(*moving) && !isProp(*peer) && peerSnapshot)
            spacingPeers.push_back({{peerSnapshot->bounds.minimum, peerSnapshot->bounds.maximum}});
        const auto movingCorners = movingSnapshot ? boxCornerPoints(movingSnapshot->bounds) : snap.corners;
        const auto stationaryCorners = peerSnapshot ? boxCornerPoints(peerSnapshot->bounds) : std::vector<glm::dvec3>{q};
        for (int i = 0; i < 3; ++i) {
            TransformGizmoDeviceAlignmentSnapshot alignment;
            alignment.kind.position = TransformGizmoAxis(i);
            alignment.normal = rows[size_t(i)];
            alignment.originOffset = float(glm::dot(q, rows[size_t(i)]));
            alignment.movingAnchorAtStart = p0;
            alignment.stationaryAnchor = q;
            alignment.movingCorners = movingCorners;
            alignment.stationaryCorners = stationaryCorners;
            snap.targets.push_back({alignment});
        }
        if (movingSnapshot && peerSnapshot) {
            TransformGizmoDeviceAlignmentSnapshot bottom;
            bottom.normal = {0, 1, 0};
            bottom.originOffset = peerSnapshot->bounds.minimum.y + float(p0.y) - movingSnapshot->bounds.minimum.y;
            bottom.movingAnchorAtStart = glm::dvec3(movingSnapshot->bounds.lowestPoint);
            bottom.stationaryAnchor = glm::dvec3(peerSnapshot->bounds.lowestPoint);
            bottom.movingCorners = movingCorners;
            bottom.stationaryCorners = stationaryCorners;
            snap.targets.push_back({bottom});
        }
    }

    if (drag) {
        const auto basis = TranslationSnapBasis::make(*drag, axisSelected);
        if (movingSnapshot && !isProp(*moving)) {
            const double threshold = 0.15 * std::hypot(glm::length(basis.u), glm::length(basis.v));
            TransformGizmoSpacing spacing;
            spacing.movingAtStart = {movingSnapshot->bounds.minimum, movingSnapshot->bounds.maximum};
            spacing.peers = spacingPeers;
            for (int k = 0; k < 3; ++k) {
                glm::dvec3 e(0);
                e[k] = 1;
                if (std::hypot(glm::dot(e, basis.u), glm::dot(e, basis.v)) > threshold) spacing.axes.push_back(k);
            }
            snap.spacingTargets = spacing.targets();
            for (const auto& t : snap.spacingTargets) snap.targets.push_back({t});
            snap.spacing = std::move(spacing);
        }
        const auto constraint = basis.dimensions == 1
                                    ? SceneSurfaceSnapSession::Constraint::axis(glm::vec3(basis.u))
                                    : SceneSurfaceSnapSession::Constraint::plane(glm::vec3(glm::cross(basis.u, basis.v)));
        snap.surfaces = SceneSurfaceSnapSession::begin(*moving, devices, constraint, projection->surfaceProjection(),
                                                       movingSnapshot, shadowReceiver, vp->sceneTime);
    }
    return snap;
}

}  // namespace pivora
