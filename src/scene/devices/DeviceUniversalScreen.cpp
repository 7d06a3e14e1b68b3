#include "scene/devices/DeviceUniversalScreen.h"

#include "model/materials/MaterialContentsApplying.h"
#include "platform/graphics/ImageEffects.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pivora {

namespace {

constexpr Size kDefaultUniversalScreenSize{700, 1400};
constexpr double kShadowBlurRadius = 30;

bool isUsableSize(const Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

struct Registry {
    std::mutex lock;
    std::vector<std::weak_ptr<DeviceUniversalSceneGeometry>> entries;
    static Registry& shared() {
        static Registry registry;
        return registry;
    }
};

// A soft black rounded rectangle the size of the screen: the shadow under a resized screen.
QImage shadowImage(double width, double height, double cornerRadius) {
    QImage image(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, image.width(), image.height()), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
    return gaussianBlur(image, kShadowBlurRadius);
}

}  // namespace

// MARK: - DeviceUniversalSceneGeometry

DeviceUniversalSceneGeometry::Snapshot DeviceUniversalSceneGeometry::snapshot() const {
    std::lock_guard guard(m_lock);
    return m_value;
}

bool DeviceUniversalSceneGeometry::updateSnapshot(const Snapshot& snapshot) {
    std::lock_guard guard(m_lock);
    if (m_value == snapshot) return false;
    m_value = snapshot;
    return true;
}

bool DeviceUniversalSceneGeometry::applySourceSize(double width, double height, int64_t quarterTurns) {
    if (!isUsableSize({width, height})) return false;
    if (quarterTurns % 2 != 0) std::swap(width, height);
    const double factor = longerSideLength / std::max(width, height);
    const double w = width * factor, h = height * factor;
    // Whether the plane's size differed; compared before writing, so an unchanged size costs nothing.
    auto setSize = [](const std::shared_ptr<pivora::Node>& node, double planeWidth, double planeHeight) {
        auto plane = node ? std::dynamic_pointer_cast<PlaneGeometry>(node->geometry()) : nullptr;
        if (!plane || (plane->width() == planeWidth && plane->height() == planeHeight)) return false;
        plane->setWidth(planeWidth);
        plane->setHeight(planeHeight);
        return true;
    };
    ScopedTransaction transaction(0, true);
    bool changed = false;
    for (const auto& entry : planes) changed = setSize(entry.value.lock(), w, h) || changed;
    // The soft shadow reaches a little beyond the screen all round.
    setSize(shadow.lock(), w + shadowMargin, h + shadowMargin);
    return changed;
}

std::shared_ptr<DeviceUniversalSceneGeometry> DeviceUniversalSceneGeometry::remapped(
    const DeviceUniversalSceneGeometry& source, const std::map<const pivora::Node*, std::shared_ptr<pivora::Node>>& clones) {
    auto cloneOf = [&](const std::weak_ptr<pivora::Node>& weak) -> std::shared_ptr<pivora::Node> {
        auto node = weak.lock();
        if (!node) return nullptr;
        auto it = clones.find(node.get());
        return it == clones.end() ? nullptr : it->second;
    };
    auto copy = std::make_shared<DeviceUniversalSceneGeometry>();
    copy->root = cloneOf(source.root);
    copy->screen = cloneOf(source.screen);
    copy->surface = cloneOf(source.surface);
    copy->shadow = cloneOf(source.shadow);
    for (const auto& entry : source.planes)
        if (auto clone = cloneOf(entry.value)) copy->planes.push_back({clone});
    for (const auto& entry : source.body)
        if (auto clone = cloneOf(entry.value)) copy->body.push_back({clone});
    copy->m_value = source.snapshot();
    return copy;
}

void DeviceUniversalSceneGeometry::registerGeometry(const std::shared_ptr<DeviceUniversalSceneGeometry>& geometry) {
    auto& registry = Registry::shared();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.entries, [](const auto& entry) { return entry.expired(); });
    registry.entries.push_back(geometry);
}

std::vector<std::shared_ptr<DeviceUniversalSceneGeometry>> DeviceUniversalSceneGeometry::registeredGeometries() {
    auto& registry = Registry::shared();
    std::lock_guard guard(registry.lock);
    std::vector<std::shared_ptr<DeviceUniversalSceneGeometry>> result;
    for (const auto& entry : registry.entries)
        if (auto geometry = entry.lock()) result.push_back(geometry);
    return result;
}

// MARK: - Device

namespace {
const DeviceState* deviceStateOf(const std::weak_ptr<PivoraState>& weakState, const std::string& id,
                                 std::shared_ptr<PivoraState>& keepAlive) {
    keepAlive = weakState.lock();
    if (!keepAlive) return nullptr;
    const auto& states = keepAlive->values().deviceStates;
    auto it = states.find(id);
    return it == states.end() ? nullptr : &it->second;
}
}  // namespace

Size Device::currentUniversalScreenSize() const {
    std::shared_ptr<PivoraState> state;
    const DeviceState* deviceState = deviceStateOf(m_state, m_id, state);
    if (isBrowserWindowDevice()) {
        const BrowserDeviceSettings settings =
            deviceState && deviceState->browser ? *deviceState->browser : BrowserDeviceSettings{};
        return settings.resolvedCaptureSize(browserSourceSize);
    }
    if (!metadata().isUniversal) return metadata().screenSize.value_or(Size{});
    Size size = universalScreenSize.get() ? *universalScreenSize.get() : metadata().screenSize.value_or(Size{});
    if (!isUsableSize(size)) size = kDefaultUniversalScreenSize;
    if (usesExplicitPoses() && deviceState && deviceState->quarterTurns(std::nullopt) % 2 != 0)
        std::swap(size.width, size.height);
    return size;
}

std::shared_ptr<DeviceUniversalSceneGeometry> Device::universalSceneGeometry() {
    if (!metadata().isUniversal || !m_deviceNode || !m_deviceModel || !m_deviceModel->nodes) return nullptr;
    const auto& nodes = *m_deviceModel->nodes;
    if (!nodes.screen) return nullptr;

    DeviceUniversalSceneGeometry::Snapshot snapshot;
    if (universalLayoutTimeline) snapshot.timeline = universalLayoutTimeline();
    const auto& screenSize = metadata().screenSize;
    snapshot.fallbackSize = screenSize && isUsableSize(*screenSize) ? *screenSize : kDefaultUniversalScreenSize;
    if (snapshot.timeline.segments.empty() && universalScreenSize.get()) snapshot.fallbackSize = *universalScreenSize.get();
    if (usesExplicitPoses()) {
        std::shared_ptr<PivoraState> state;
        if (const DeviceState* deviceState = deviceStateOf(m_state, m_id, state)) {
            const auto& turns = deviceState->screenQuarterTurns;
            if (auto it = turns.find(DeviceState::primaryScreenKey); it != turns.end()) snapshot.quarterTurns = it->second;
        }
    }

    if (m_universalSceneGeometry && m_universalSceneGeometry->root.lock() == m_deviceNode) {
        m_universalSceneGeometry->updateSnapshot(snapshot);
        return m_universalSceneGeometry;
    }

    auto geometry = std::make_shared<DeviceUniversalSceneGeometry>();
    geometry->root = m_deviceNode;
    geometry->screen = nodes.screen;
    geometry->surface = nodes.glass ? nodes.glass : nodes.screen;
    geometry->shadow = nodes.shadow;
    const auto& glass = nodes.glass;
    m_deviceNode->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        // The shadow is not part of the device's shape; what hangs below it still is looked at.
        if (node == nodes.shadow || !node->geometry()) return true;
        if (node->geometry()->kind() == Geometry::Kind::Plane) geometry->planes.push_back({node});
        const bool excluded = node == nodes.screen || (glass && node == glass) || node->name() == "Shadows" ||
                              node->name() == "fauxShadowPlane";
        if (!excluded) geometry->body.push_back({node});
        return true;
    });
    geometry->updateSnapshot(snapshot);
    DeviceUniversalSceneGeometry::registerGeometry(geometry);
    m_universalSceneGeometry = geometry;
    return geometry;
}

void Device::resizeUniversalScreen(double width, double height) {
    if (!metadata().isUniversal || !isUsableSize({width, height})) return;
    const Size size{width, height};
    if (universalScreenSize.get() != size) universalScreenSize = size;
    auto geometry = universalSceneGeometry();
    if (!geometry) return;
    const int64_t quarterTurns = geometry->snapshot().quarterTurns;
    if (!geometry->applySourceSize(width, height, quarterTurns)) return;

    const auto& shadowNode = m_deviceModel->nodes->shadow;
    auto plane = shadowNode ? std::dynamic_pointer_cast<PlaneGeometry>(shadowNode->geometry()) : nullptr;
    if (!plane || plane->materials().empty()) return;
    std::shared_ptr<PivoraState> state = m_state.lock();
    const std::optional<double> cornerRadius = state ? state->values().screenCornerRadius : std::nullopt;
    const bool odd = quarterTurns % 2 != 0;
    const QImage image = shadowImage(odd ? height : width, odd ? width : height, 100 * cornerRadius.value_or(1));
    plane->materials().front()->diffuse()->setContents(imageDataFromImage(image));
}

}  // namespace pivora
