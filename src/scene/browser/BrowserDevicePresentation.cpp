#include "scene/browser/BrowserDevicePresentation.h"

#include "model/materials/MaterialContentsApplying.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/browser/BrowserAddressTexture.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/lighting/MultiShadowsController.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace pivora {

namespace {

constexpr double kChromeWidth = 11.986;
constexpr double kScreenCentre = -0.29;
constexpr double kToolbarGap = 0.012;
constexpr double kBodyMarginBelow = 0.043;
constexpr double kShadowGeometryHeight = 7.366;

const char* const kRequiredNodes[] = {"Screen", "Glass_Screen", "BrowserBody", "BrowserToolbar", "BrowserGlyphs", "Shadows"};
const char* const kLitNodes[] = {"BrowserToolbar",   "BrowserSidebar", "BrowserNavigation",
                                 "BrowserExtension", "BrowserAddress", "BrowserActions",
                                 "TrafficLight0",    "TrafficLight1",  "TrafficLight2"};

struct ToolbarColour {
    const char* node;
    uint32_t light, dark;
};
const ToolbarColour kToolbarColours[] = {
    {"BrowserBody", 0xD7D7DB, 0x28282B},       {"BrowserToolbar", 0xE4E5E5, 0x333336},
    {"BrowserAddress", 0xF0F1F1, 0x48484B},    {"BrowserSidebar", 0xF0F1F1, 0x414144},
    {"BrowserNavigation", 0xF0F1F1, 0x414144}, {"BrowserExtension", 0xF0F1F1, 0x414144},
    {"BrowserActions", 0xF0F1F1, 0x414144},
};

Color rgb24(uint32_t value) {
    return Color::srgb(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0);
}

// The lighting model a chrome material had before any presentation changed it, kept for the
// material's life so that a later presentation over the same materials still finds it.
class OriginalLightingStore {
public:
    static OriginalLightingStore& shared() {
        static OriginalLightingStore store;
        return store;
    }
    std::optional<LightingModel> get(const std::shared_ptr<Material>& material) {
        std::lock_guard lock(m_mutex);
        const auto it = m_models.find(material.get());
        if (it == m_models.end() || it->second.first.lock() != material) return std::nullopt;
        return it->second.second;
    }
    void set(const std::shared_ptr<Material>& material, LightingModel model) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_models, [](const auto& entry) { return entry.second.first.expired(); });
        m_models[material.get()] = {material, model};
    }

private:
    std::mutex m_mutex;
    std::map<const Material*, std::pair<std::weak_ptr<Material>, LightingModel>> m_models;
};

std::shared_ptr<Material> firstMaterialOf(const std::shared_ptr<Node>& node) {
    return node && node->geometry() ? node->geometry()->firstMaterial() : nullptr;
}

// Re-runs the update when the application's palette (its light or dark appearance) changes.
class AppearanceObserver final : public QObject {
public:
    explicit AppearanceObserver(std::function<void()> changed) : m_changed(std::move(changed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            DispatchQueue::main().async(m_changed);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

struct PresentationEntry {
    std::weak_ptr<Device> device;
    std::shared_ptr<BrowserDevicePresentation> presentation;
};

std::map<const Device*, PresentationEntry>& presentations() {
    static std::map<const Device*, PresentationEntry> entries;
    return entries;
}

}  // namespace

bool applicationAppearanceIsDark() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::unique_ptr<BrowserDevicePresentation> BrowserDevicePresentation::make(const std::shared_ptr<Device>& device,
                                                                           const std::shared_ptr<Node>& root) {
    if (!root) return nullptr;
    for (const char* name : kRequiredNodes)
        if (!root->childNode(name, true)) return nullptr;
    std::unique_ptr<BrowserDevicePresentation> p(new BrowserDevicePresentation());
    p->m_device = device;
    ensureExtensionNode(root);
    root->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        if (!node->name().empty()) p->m_nodes[node->name()] = node;
        return true;
    });
    for (const char* name : kLitNodes) {
        const auto it = p->m_nodes.find(name);
        if (it == p->m_nodes.end()) continue;
        auto material = firstMaterialOf(it->second);
        if (!material) continue;
        const LightingModel original = OriginalLightingStore::shared().get(material).value_or(material->lightingModel());
        p->m_originalLighting[name] = original;
        OriginalLightingStore::shared().set(material, original);
    }
    // The screen's width and unscaled height in the chrome's units.
    if (auto screen = p->m_nodes["Screen"]; screen->geometry()) {
        const auto box = screen->geometry()->boundingBox();
        const double width = (box.max.x - box.min.x) * screen->scale().x, height = box.max.y - box.min.y;
        if (width > 0 && height > 0) {
            p->m_screenWidth = width;
            p->m_screenGeometryHeight = height;
        }
    }
    p->observeAppearance();
    return p;
}

BrowserDevicePresentation::~BrowserDevicePresentation() = default;

void BrowserDevicePresentation::observeAppearance() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<Device> weakDevice = m_device;
    auto observer = std::make_unique<AppearanceObserver>([weakDevice] {
        auto device = weakDevice.lock();
        if (!device) return;
        auto presentation = browserPresentation(*device);
        if (!presentation) return;
        const Size size = browserPageSize(*device);
        presentation->update(device->browserSettings(), size.width, size.height);
        device->services()->requestCanvasRedraw(*device);
    });
    app->installEventFilter(observer.get());
    m_observation = std::move(observer);
}

std::optional<LightingModel> BrowserDevicePresentation::originalLighting(const std::string& nodeName) const {
    const auto it = m_originalLighting.find(nodeName);
    if (it == m_originalLighting.end()) return std::nullopt;
    return it->second;
}

BrowserDevicePresentation::ToolbarMetrics BrowserDevicePresentation::toolbarMetrics(const std::string& address,
                                                                                    double width) {
    return {browserHasAddress(address), width, browserToolbarHeight};
}

void BrowserDevicePresentation::prepareModel(const std::shared_ptr<Node>& root) {
    if (!root || !root->childNode("BrowserBody", true)) return;
    ensureExtensionNode(root);
    std::map<const Material*, std::shared_ptr<Material>> copies;
    root->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        if (!node->geometry()) return true;
        auto geometry = node->geometry()->copy();
        std::vector<std::shared_ptr<Material>> materials;
        for (const auto& material : geometry->materials()) {
            if (!material) {
                materials.push_back(nullptr);
                continue;
            }
            auto& copy = copies[material.get()];
            if (!copy) {
                copy = material->copy();
                if (auto original = OriginalLightingStore::shared().get(material))
                    OriginalLightingStore::shared().set(copy, *original);
            }
            materials.push_back(copy);
        }
        geometry->setMaterials(std::move(materials));
        node->setGeometry(geometry);
        return true;
    });
}

void BrowserDevicePresentation::ensureExtensionNode(const std::shared_ptr<Node>& root) {
    if (!root || root->childNode("BrowserExtension", true)) return;
    auto sidebarMaterial = firstMaterialOf(root->childNode("BrowserSidebar", true));
    auto material = sidebarMaterial ? sidebarMaterial->copy() : Material::make();
    const std::string sidebarName = sidebarMaterial ? sidebarMaterial->name() : std::string();
    material->setName(sidebarName.empty() ? "BrowserControls_clayable" : sidebarName);
    auto plane = PlaneGeometry::make(1, 1);
    plane->setMaterials({material});
    root->addChildNode(Node::make(plane, "BrowserExtension"));
}

void BrowserDevicePresentation::placeSoftShadow() {
    const auto it = m_nodes.find("Soft_behind_shadow");
    if (it == m_nodes.end()) return;
    const auto& plane = it->second;
    const glm::vec3 base(0, 0, -0.15f);
    plane->setPosition(base);
    auto device = m_device.lock();
    auto state = device ? device->documentState() : nullptr;
    auto scene = state ? std::dynamic_pointer_cast<DeviceScene>(state->values().deviceScene) : nullptr;
    if (!scene || !scene->shadowsController) return;
    // The stored offset of "Soft_behind_shadow" is kept under "Soft Behind".
    const std::string key = MultiShadowsController::displayName(it->first);
    glm::vec3 offset(0);
    const auto& positions = state->values().multiShadowPositions;
    if (auto stored = positions.find(key); stored != positions.end())
        for (std::size_t i = 0; i < 3 && i < stored->second.size(); ++i) offset[int(i)] = float(stored->second[i]);
    // The controller moves the plane from its base in its parent, wherever the chrome put the parent.
    scene->shadowsController->parentRelativePositions[plane.get()] = base;
    scene->shadowsController->moveShadowNode(plane, offset);
}

void BrowserDevicePresentation::update(const BrowserDeviceSettings& settings, double W, double H) {
    if (!(W > 0) || !(H > 0)) return;
    ScopedTransaction transaction(0, true);
    auto node = [&](const std::string& name) -> std::shared_ptr<Node> {
        const auto it = m_nodes.find(name);
        return it == m_nodes.end() ? nullptr : it->second;
    };
    auto setScaleXY = [](const std::shared_ptr<Node>& n, double x, double y) {
        n->setScale({float(x), float(y), n->scale().z});
    };
    auto setPositionXY = [](const std::shared_ptr<Node>& n, double x, double y) {
        n->setPosition({float(x), float(y), n->position().z});
    };

    // The screen's height follows the page's aspect ratio.
    const double screenH = H * m_screenWidth / W;
    for (const char* name : {"Screen", "Glass_Screen"})
        if (auto n = node(name)) n->setScale({n->scale().x, float(screenH / m_screenGeometryHeight), n->scale().z});

    const auto metrics = toolbarMetrics(settings.address, W);
    const double k = kChromeWidth / W;
    const double tH = browserToolbarHeight * k;
    const double top = screenH / 2 + kScreenCentre + kToolbarGap + tH;
    const double bottom = -screenH / 2 + kScreenCentre - kBodyMarginBelow;
    const double bodyH = top - bottom, centreY = (top + bottom) / 2;
    relief.layoutFrame(m_nodes, {k, top, tH, bodyH, centreY}, W, browserToolbarHeight);

    for (const auto& [name, rect] : browserToolbarElements(metrics.hasAddress, W, browserToolbarHeight)) {
        auto n = node(name);
        if (!n || !n->geometry()) continue;
        n->setHidden(rect.isEmpty());
        if (rect.isEmpty()) continue;
        const auto box = n->geometry()->boundingBox();
        const double bw = box.max.x - box.min.x, bh = box.max.y - box.min.y;
        if (bw > 0 && bh > 0) setScaleXY(n, rect.width() * k / bw, rect.height() * k / bh);
        setPositionXY(n, (rect.midX() - W / 2) * k, top - rect.midY() * k);
    }
    if (auto body = node("BrowserBody")) {
        setScaleXY(body, k, k);
        setPositionXY(body, body->position().x, centreY);
    }
    if (auto shadows = node("Shadows")) {
        shadows->setScale({shadows->scale().x, float(bodyH / kShadowGeometryHeight), shadows->scale().z});
        setPositionXY(shadows, shadows->position().x, centreY);
    }
    placeSoftShadow();
    for (int i = 0; i < 3; ++i) {
        auto light = node("TrafficLight" + std::to_string(i));
        if (!light) continue;
        light->setHidden(W < 91);
        setScaleXY(light, k, k);
        setPositionXY(light, (26 + 23 * i - W / 2) * k, top - 26 * k);
    }
    if (auto tag = node("pivoraTag")) setPositionXY(tag, tag->position().x, top + 3.57 - 3.683);

    // Appearance: clay forces light; otherwise the settings decide, or the application.
    auto device = m_device.lock();
    const bool clay = device && device->clay();
    bool dark = false;
    if (!clay) {
        if (settings.appearance == DesktopAppearance::dark) dark = true;
        else if (settings.appearance == DesktopAppearance::light) dark = false;
        else dark = applicationAppearanceIsDark();
    }
    std::vector<std::shared_ptr<Material>> colorables;
    if (device && device->deviceModel()) {
        if (auto groups = device->materials()) colorables = groups->colorables;
    }
    const std::optional<Color> caseColor = device ? device->caseColor() : std::nullopt;
    auto caseColoured = [&](const std::shared_ptr<Material>& material) {
        return caseColor && std::find(colorables.begin(), colorables.end(), material) != colorables.end();
    };
    const bool depthActive = (std::isfinite(settings.buttonDepth) && settings.buttonDepth != 0) ||
                             (std::isfinite(settings.glyphDepth) && settings.glyphDepth != 0);

    std::set<std::string> tinted;
    for (const auto& colour : kToolbarColours) {
        auto material = firstMaterialOf(node(colour.node));
        if (!material || clay) continue;
        const bool cased = caseColoured(material);
        if (auto original = originalLighting(colour.node))
            material->setLightingModel(cased || depthActive ? *original : LightingModel::Constant);
        if (cased) {
            material->diffuse()->setContents(*caseColor);
        } else {
            material->diffuse()->setContents(rgb24(dark ? colour.dark : colour.light));
            tinted.insert(colour.node);
        }
    }
    if (!clay) {
        for (int i = 0; i < 3; ++i) {
            const std::string name = "TrafficLight" + std::to_string(i);
            auto material = firstMaterialOf(node(name));
            if (!material) continue;
            const bool cased = caseColoured(material);
            if (!cased && !depthActive) {
                material->setLightingModel(LightingModel::Constant);
                if (auto surface = relief.trafficSurface(i)) material->diffuse()->setContents(surface);
            } else {
                material->setLightingModel(originalLighting(name).value_or(material->lightingModel()));
                if (!cased)
                    if (auto surface = relief.trafficSurface(i)) material->diffuse()->setContents(surface);
            }
        }
    }

    const double front = relief.update(m_nodes, metrics.hasAddress, settings, dark, tinted, W, browserToolbarHeight);
    auto glyphs = node("BrowserGlyphs");
    if (glyphs) glyphs->setPosition({glyphs->position().x, glyphs->position().y, float(front + 0.0002)});

    if (m_cachedAddress == settings.address && m_cachedDark == dark && m_cachedClay == clay && m_cachedWidth == W) return;
    m_cachedAddress = settings.address;
    m_cachedDark = dark;
    m_cachedClay = clay;
    m_cachedWidth = W;
    if (auto material = firstMaterialOf(glyphs)) {
        material->setLightingModel(LightingModel::Constant);
        if (auto image = browserAddressTexture(settings.address, dark, W))
            material->diffuse()->setContents(imageDataFromImage(*image, "browser address"));
        material->setWritesToDepthBuffer(false);
    }
}

// ---- per device ----

void prepareBrowserModel(const std::shared_ptr<Node>& root) { BrowserDevicePresentation::prepareModel(root); }

void attachBrowserPresentation(Device& device, const std::shared_ptr<Node>& root) {
    auto& entries = presentations();
    std::erase_if(entries, [](const auto& entry) { return entry.second.device.expired(); });
    entries.erase(&device);
    auto self = std::dynamic_pointer_cast<Device>(device.weak_from_this().lock());
    if (!self || !root) return;
    std::shared_ptr<BrowserDevicePresentation> presentation = BrowserDevicePresentation::make(self, root);
    if (!presentation) return;
    entries[&device] = {self, presentation};
    if (auto tag = root->childNode("pivoraTag", true)) tag->setHidden(true);
    // Shown fitted from the start, before any screen content is laid out.
    const Size size = browserPageSize(device);
    presentation->update(device.browserSettings(), size.width, size.height);
}

std::shared_ptr<BrowserDevicePresentation> browserPresentation(const Device& device) {
    auto& entries = presentations();
    const auto it = entries.find(&device);
    if (it == entries.end()) return nullptr;
    if (it->second.device.lock().get() != &device) {
        entries.erase(it);
        return nullptr;
    }
    return it->second.presentation;
}

BrowserDeviceSettings effectiveBrowserSettings(const Device& device) {
    if (auto state = device.documentState()) {
        const auto& states = state->values().deviceStates;
        if (auto it = states.find(device.id()); it != states.end() && it->second.browser) return *it->second.browser;
    }
    return BrowserDeviceSettings{};
}

Size browserPageSize(const Device& device) {
    return device.browserSettings().resolvedCaptureSize(device.browserSourceSize);
}

void Device::refreshBrowserPresentation() {
    if (isBrowserWindowDevice())
        if (auto presentation = browserPresentation(*this)) {
            const Size size = browserPageSize(*this);
            presentation->update(browserSettings(), size.width, size.height);
        }
    std::weak_ptr<Device> weakDevice = std::dynamic_pointer_cast<Device>(weak_from_this().lock());
    DispatchQueue::main().async([weakDevice] {
        if (auto device = weakDevice.lock()) device->services()->requestCanvasRedraw(*device);
    });
}

}  // namespace pivora
