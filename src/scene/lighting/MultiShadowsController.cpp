#include "scene/lighting/MultiShadowsController.h"

#include "platform/foundation/Log.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pivora {

namespace {

std::string lowercase(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

float component(const glm::vec3& v, MultiShadowsController::PlaneAxis axis) {
    return axis == MultiShadowsController::PlaneAxis::x ? v.x : axis == MultiShadowsController::PlaneAxis::y ? v.y : v.z;
}

void setComponent(glm::vec3& v, MultiShadowsController::PlaneAxis axis, float value) {
    (axis == MultiShadowsController::PlaneAxis::x ? v.x : axis == MultiShadowsController::PlaneAxis::y ? v.y : v.z) = value;
}

void makeConstantSingleSided(const Geometry& geometry, bool logEach) {
    for (const auto& material : geometry.materials()) {
        if (!material) continue;
        if (logEach) logDebug("prep: now", material->name().empty() ? std::string("n/a") : material->name());
        material->setLightingModel(LightingModel::Constant);
        material->setDoubleSided(false);
    }
}

}  // namespace

std::string MultiShadowsController::displayName(const std::string& planeName) {
    std::string name = planeName;
    for (auto at = name.find("_shadow"); at != std::string::npos; at = name.find("_shadow")) name.erase(at, 7);
    for (auto& c : name)
        if (c == '_') c = ' ';
    bool startOfWord = true;
    for (auto& c : name) {
        if (startOfWord && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        else if (!startOfWord && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        startOfWord = c == ' ';
    }
    return name;
}

bool MultiShadowsController::matches(const Node& plane, const std::string& name) {
    if (plane.name().empty()) return false;
    const auto wanted = lowercase(name);
    return lowercase(plane.name()) == wanted || lowercase(displayName(plane.name())) == wanted;
}

MultiShadowsController::MultiShadowsController(std::vector<std::shared_ptr<Node>> roots) : rootNodes(std::move(roots)) {
    recordBaseWorldPositions();
    recordBaseScales();
    if (const auto first = defaultShadowNode(); first && !first->name().empty()) showShadow(first->name());
    for (const auto& root : rootNodes) prepareShadowRoot(*root);
    std::set<std::string> names;
    for (const auto& plane : allShadowPlanes(rootNodes))
        if (!plane->name().empty()) names.insert(displayName(plane->name()));
    m_shadowNames.assign(names.begin(), names.end());
}

void MultiShadowsController::rebaseline() {
    baseWorldPositionsByNodeName.clear();
    baseScalesByNodeName.clear();
    std::set<const Node*> planes;
    for (const auto& plane : allShadowPlanes(rootNodes)) planes.insert(plane.get());
    std::erase_if(parentRelativePositions, [&](const auto& entry) { return !planes.count(entry.first); });
    recordBaseWorldPositions();
    recordBaseScales();
}

std::vector<std::shared_ptr<Node>> MultiShadowsController::allShadowPlanes(const std::vector<std::shared_ptr<Node>>& roots) {
    std::vector<std::shared_ptr<Node>> planes;
    for (const auto& root : roots) planes.insert(planes.end(), root->childNodes().begin(), root->childNodes().end());
    return planes;
}

std::optional<std::string> MultiShadowsController::visibleShadowName() const {
    for (const auto& plane : allShadowPlanes(rootNodes)) {
        if (plane->isHidden()) continue;
        if (plane->name().empty()) return std::nullopt;
        return displayName(plane->name());
    }
    return std::nullopt;
}

std::shared_ptr<Node> MultiShadowsController::defaultShadowNode() const {
    const auto planes = allShadowPlanes(rootNodes);
    for (const auto& plane : planes)
        if (lowercase(displayName(plane->name())) == "long and smooth") return plane;
    logDebug("no default");
    return planes.empty() ? Node::make() : planes.front();
}

std::vector<std::shared_ptr<Node>> MultiShadowsController::matchingPlanes(const std::string& name) const {
    std::vector<std::shared_ptr<Node>> found;
    for (const auto& plane : allShadowPlanes(rootNodes))
        if (matches(*plane, name)) found.push_back(plane);
    return found;
}

void MultiShadowsController::showShadow(const std::string& name) {
    for (const auto& plane : allShadowPlanes(rootNodes)) plane->setHidden(true);
    for (const auto& plane : matchingPlanes(name)) plane->setHidden(false);
}

void MultiShadowsController::moveShadow(const std::string& name, glm::vec3 offset) {
    for (const auto& plane : matchingPlanes(name)) moveShadowNode(plane, offset);
}

void MultiShadowsController::moveShadowNode(const std::shared_ptr<Node>& plane, glm::vec3 offset) {
    if (!plane || plane->name().empty()) return;
    glm::vec3 base;
    if (auto relative = parentRelativePositions.find(plane.get()); relative != parentRelativePositions.end()) {
        const auto parent = plane->parent();
        base = parent ? parent->convertPositionTo(relative->second, nullptr) : relative->second;
    } else if (auto recorded = baseWorldPositionsByNodeName.find(plane->name()); recorded != baseWorldPositionsByNodeName.end()) {
        base = recorded->second;
    } else {
        base = plane->worldPosition();
    }
    plane->setWorldPosition(base + offset);
}

void MultiShadowsController::scaleShadow(const std::string& name, double a, double b) {
    for (const auto& plane : matchingPlanes(name)) {
        const auto recorded = baseScalesByNodeName.find(plane->name());
        glm::vec3 scale = recorded != baseScalesByNodeName.end() ? recorded->second : plane->scale();
        const auto [first, second] = planeAxes(*plane);
        setComponent(scale, first, float(double(component(scale, first)) * a));
        setComponent(scale, second, float(double(component(scale, second)) * b));
        plane->setScale(scale);
    }
}

void MultiShadowsController::recordBaseWorldPositions() {
    for (const auto& plane : allShadowPlanes(rootNodes))
        if (!plane->name().empty() && !baseWorldPositionsByNodeName.count(plane->name()))
            baseWorldPositionsByNodeName[plane->name()] = plane->worldPosition();
}

void MultiShadowsController::recordBaseScales() {
    for (const auto& plane : allShadowPlanes(rootNodes))
        if (!plane->name().empty() && !baseScalesByNodeName.count(plane->name()))
            baseScalesByNodeName[plane->name()] = plane->scale();
}

std::pair<MultiShadowsController::PlaneAxis, MultiShadowsController::PlaneAxis> MultiShadowsController::planeAxes(const Node& node) {
    const auto box = node.boundingBox();
    // An empty box (no geometry anywhere below) has no extents at all.
    auto significant = [](float lo, float hi) { return std::isfinite(lo) && std::isfinite(hi) && std::abs(hi - lo) > 0.0001f; };
    const bool x = significant(box.min.x, box.max.x);
    const bool y = significant(box.min.y, box.max.y);
    const bool z = significant(box.min.z, box.max.z);
    if (x) return {PlaneAxis::x, y ? PlaneAxis::y : PlaneAxis::z};
    if (y && z) return {PlaneAxis::y, PlaneAxis::z};
    return {PlaneAxis::x, PlaneAxis::z};
}

void MultiShadowsController::prepareShadowRoot(const Node& root) {
    std::vector<std::shared_ptr<Node>> planes;
    for (const auto& child : root.childNodes())
        if (lowercase(child->name()).find("_shadow") != std::string::npos) planes.push_back(child);
    logDebug("prep: doing # shadows : " + std::to_string(planes.size()));
    for (const auto& plane : planes) {
        const auto& geometry = plane->geometry();
        logDebug("prep: prepping", plane->name().empty() ? std::string("n/a") : plane->name(), "with",
                 geometry ? int(geometry->materials().size()) : -1, "materials");
        if (geometry) makeConstantSingleSided(*geometry, false);
        for (const auto& child : plane->childNodes())
            if (child->geometry()) makeConstantSingleSided(*child->geometry(), true);
    }
}

}  // namespace pivora
