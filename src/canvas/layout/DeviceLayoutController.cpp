#include "canvas/layout/DeviceLayoutController.h"

#include <algorithm>

#include "document/DocumentServices.h"
#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace pivora {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<std::shared_ptr<Device>> withoutProps(const std::vector<std::shared_ptr<Device>>& devices) {
    std::vector<std::shared_ptr<Device>> kept;
    for (const auto& device : devices)
        if (device && !device->metadata().propKind) kept.push_back(device);
    return kept;
}

std::shared_ptr<Node> parentNode(const Device& device) {
    const auto& node = device.deviceNode();
    return node ? node->parent() : nullptr;
}

void markUserTransformed() {
    auto shared = frontDocumentShared();
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state || state->values().devicesHaveBeenUserTransformed) return;
    state->mutableValues().devicesHaveBeenUserTransformed = true;
    state->stateChanged(true, true);
}

std::string describe(const GridLayoutSettings& s) {
    std::ostringstream out;
    out << "GridLayoutSettings(spacing: " << s.spacing << ", rotation: (" << s.rotation.x << ", " << s.rotation.y
        << ", " << s.rotation.z << "), layoutMode: " << int(s.layoutMode) << ")";
    return out.str();
}

}  // namespace

DeviceLayoutController::DeviceLayoutController() = default;

DeviceLayoutController::~DeviceLayoutController() {
    if (auto manager = undoManager.lock()) manager->removeAllActions(this);
}

void DeviceLayoutController::recordTransforms(const std::vector<std::shared_ptr<Device>>& devices) {
    std::vector<DeviceTransform> records;
    for (const auto& device : devices) {
        auto parent = parentNode(*device);
        records.push_back({device, parent ? std::optional<glm::mat4>(parent->transform()) : std::nullopt});
    }
    auto manager = undoManager.lock();
    if (!manager) return;
    std::weak_ptr<DeviceLayoutController> weakSelf = weak_from_this();
    manager->registerUndo(this, [weakSelf, records] {
        if (auto self = weakSelf.lock()) self->restoreTransforms(records);
    });
}

void DeviceLayoutController::applyGridLayout(const std::vector<std::shared_ptr<Device>>& given,
                                             const GridLayoutSettings& settings, bool mark, bool recordUndo,
                                             bool animate) {
    const auto devices = withoutProps(given);
    if (devices.empty()) return;
    if (recordUndo && !isDragging()) recordTransforms(devices);
    if (mark) markUserTransformed();

    const int n = int(devices.size());
    int columns = n, rows = 1;
    switch (settings.layoutMode) {
    case GridLayoutSettings::LayoutMode::grid:
        columns = int(std::ceil(std::sqrt(double(n))));
        rows = int(std::ceil(double(n) / columns));
        break;
    case GridLayoutSettings::LayoutMode::row: break;
    case GridLayoutSettings::LayoutMode::column:
        columns = 1;
        rows = n;
        break;
    }
    // One cell size for all, from the largest device: cells sized by a small first device would
    // put a laptop beside a phone into the phone's neighbour.
    double w = 0, h = 0;
    for (const auto& device : devices) {
        if (auto measures = device->measures()) {
            w = std::max(w, measures->width);
            h = std::max(h, measures->height);
        }
    }
    const double px = w + settings.spacing, py = h + settings.spacing;
    const double x0 = -(columns - 1) * px * 0.5, y0 = (rows - 1) * py * 0.5;

    const bool animated = animate && !isDragging();
    if (animated) {
        Transaction::begin();
        Transaction::setAnimationDuration(0.1);
    }
    for (int i = 0; i < n; ++i) {
        auto parent = parentNode(*devices[size_t(i)]);
        if (!parent) continue;
        const int k = i % columns, j = i / columns;
        const double step = 0.1 * i;
        const auto& o = settings.positionOffset;
        parent->setPosition(glm::vec3(float(k * px + x0 + o.x * step), float(y0 - j * py + o.y * step), float(o.z * step)));
        const auto& r = settings.rotation;
        const auto& ro = settings.rotationOffset;
        parent->setEulerAngles(glm::vec3(float(r.x + ro.x * step), float(r.y + ro.y * step), float(r.z + ro.z * step)));
    }
    if (animated) Transaction::commit();
}

void DeviceLayoutController::applyCircleLayout(const std::vector<std::shared_ptr<Device>>& given,
                                               const CircleLayoutSettings& settings, bool mark) {
    const auto devices = withoutProps(given);
    if (devices.empty()) return;
    const bool dragging = isDragging();
    if (!dragging) recordTransforms(devices);
    if (mark) markUserTransformed();

    const double n = double(devices.size());
    const double stepDegrees = settings.circleFullness * 360 * 0.01 / n;
    const double base = settings.individualRotation * 0.01 * kPi;
    for (size_t i = 0; i < devices.size(); ++i) {
        auto parent = parentNode(*devices[i]);
        if (!parent) continue;
        if (!dragging) {
            Transaction::begin();
            Transaction::setAnimationDuration(0.1);
        }
        const double theta = stepDegrees * double(i) * kPi / 180;
        const auto& o = settings.positionOffset;
        glm::vec3 position = parent->position();
        position.x = float(settings.radius * std::cos(theta) + o.x * double(i));
        parent->setPosition(position);
        position = parent->position();
        position.y = float(o.y * double(i));
        parent->setPosition(position);
        position = parent->position();
        position.z = float(settings.radius * std::sin(theta) + o.z * double(i));
        parent->setPosition(position);
        glm::vec3 euler = parent->eulerAngles();
        euler.x = float(settings.rotation.x);
        parent->setEulerAngles(euler);
        euler = parent->eulerAngles();
        euler.y = float((base - theta) + settings.rotation.y);
        parent->setEulerAngles(euler);
        euler = parent->eulerAngles();
        euler.z = float(settings.rotation.z);
        parent->setEulerAngles(euler);
        if (!dragging) Transaction::commit();
    }
}

void DeviceLayoutController::centerDevices(const std::vector<std::shared_ptr<Device>>& devices, bool alongX,
                                           bool alongY, bool mark) {
    std::vector<std::shared_ptr<Node>> nodes;
    for (const auto& device : devices)
        if (device)
            if (auto parent = parentNode(*device)) nodes.push_back(parent);
    if (mark) markUserTransformed();
    if (nodes.empty()) return;
    glm::dvec2 lo(nodes.front()->position()), hi = lo;
    for (const auto& node : nodes) {
        const BoundingBox box = node->boundingBox();
        glm::dvec2 half(0);
        if (box.min.x <= box.max.x) half = (glm::dvec2(box.max) - glm::dvec2(box.min)) * 0.5;
        const glm::dvec2 p(node->position());
        lo = glm::min(lo, p - half);
        hi = glm::max(hi, p + half);
    }
    const glm::dvec2 centre = (lo + hi) * 0.5;
    const bool animated = !isDragging();
    if (animated) {
        Transaction::begin();
        Transaction::setAnimationDuration(0.1);
    }
    for (const auto& node : nodes) {
        glm::vec3 p = node->position();
        if (alongX) p.x = float(p.x - centre.x);
        if (alongY) p.y = float(p.y - centre.y);
        node->setPosition(p);
    }
    if (animated) Transaction::commit();
}

void DeviceLayoutController::restoreTransforms(const std::vector<DeviceTransform>& transforms) {
    ScopedTransaction immediate(0, true);
    for (const auto& record : transforms) {
        if (!record.transform || !record.device) continue;
        if (auto parent = parentNode(*record.device)) parent->setTransform(*record.transform);
    }
}

void DeviceLayoutController::undoGridDrag(const std::vector<std::shared_ptr<Device>>& devices,
                                          const GridLayoutSettings& settings) {
    logDebug("grudo? undoing with ", describe(settings));
    gridSettings = settings;
    applyGridLayout(devices, settings, true, true, true);
}

void DeviceLayoutController::endDrag(const std::vector<std::shared_ptr<Device>>& devices) {
    if (currentOperation) {
        // The whole drag is one step back to the settings it started from.
        logDebug("grudo: registering undo");
        if (auto manager = undoManager.lock()) {
            std::weak_ptr<DeviceLayoutController> weakSelf = weak_from_this();
            if (auto* grid = std::get_if<GridLayoutSettings>(&*currentOperation)) {
                const GridLayoutSettings start = *grid;
                manager->registerUndo(this, [weakSelf, devices, start] {
                    if (auto self = weakSelf.lock()) self->undoGridDrag(devices, start);
                });
            } else if (auto* circle = std::get_if<CircleLayoutSettings>(&*currentOperation)) {
                const CircleLayoutSettings start = *circle;
                manager->registerUndo(this, [weakSelf, devices, start] {
                    auto self = weakSelf.lock();
                    if (!self) return;
                    logDebug("grudo? undoing circle");
                    self->circleSettings = start;
                    self->applyCircleLayout(devices, start, true);
                });
            }
        }
    }
    currentOperation.reset();
}

}  // namespace pivora
