#include "scene/devices/Device.h"

#include "model/materials/MaterialContentsApplying.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageIO.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceWebCapture.h"
#include "state/PivoraState.h"
#include "state/services/SavedDevice.h"
#include "util/ColorValues.h"

#include <QImage>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <list>
#include <mutex>
#include <set>

namespace pivora {

namespace {

const std::string kLabelsRootPrefix = "Device Labels Attachment ";

bool containsMaterial(const std::vector<std::shared_ptr<Material>>& list, const Material* m) {
    return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item.get() == m; });
}

void appendUnique(std::vector<std::shared_ptr<Material>>& list, std::set<const Material*>& seen,
                  const std::shared_ptr<Material>& m) {
    if (m && seen.insert(m.get()).second) list.push_back(m);
}

// Hex keys of metadata are compared in one form: "#RRGGBB".
std::string normalizedHex(const std::string& text) { return hexString(colorFromHexString(text)); }
std::string normalizedHex(const Color& color) { return hexString(color); }

// Decoded preset textures, shared by every device and material: same bytes, same image object.
// Bounded like the platform cache it stands for: 12 entries and 64 MiB of pixels.
class PresetTextureCache {
public:
    static PresetTextureCache& shared() {
        static PresetTextureCache cache;
        return cache;
    }
    std::shared_ptr<const ImageData> image(const std::vector<uint8_t>& data) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->data == data) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->image;
            }
        QImage decoded;
        try {
            decoded = decodeImage(data);  // refuses pictures over the pixel limits before decoding
        } catch (const Error&) {
            return nullptr;
        }
        auto image = imageDataFromImage(decoded);
        const size_t cost = size_t(decoded.width()) * size_t(decoded.height()) * 4;
        m_entries.push_front({data, image, cost});
        m_cost += cost;
        while (m_entries.size() > kCountLimit || (m_cost > kCostLimit && m_entries.size() > 1)) {
            m_cost -= m_entries.back().cost;
            m_entries.pop_back();
        }
        return image;
    }

private:
    static constexpr size_t kCountLimit = 12;
    static constexpr size_t kCostLimit = 67108864;
    struct Entry {
        std::vector<uint8_t> data;
        std::shared_ptr<const ImageData> image;
        size_t cost;
    };
    std::mutex m_mutex;
    std::list<Entry> m_entries;
    size_t m_cost = 0;
};

void setImageUnlessSame(MaterialProperty& property, const std::shared_ptr<const ImageData>& image) {
    if (!image) return;
    const MaterialPropertyContents contents = property.contents();
    if (auto current = std::get_if<std::shared_ptr<const ImageData>>(&contents); current && *current == image) return;
    property.setContents(image);
}

}  // namespace

Device::Device() : m_id(Uuid::random().uuidString()) {}

Device::~Device() {
    logDebug("mem: device DEinit");
    applyOutlineCategoryMasks(false);
    releaseResources();
}

// MARK: - Coded form

std::shared_ptr<Device> Device::decode(const nlohmann::json& json) {
    Decoder decoder(json);
    auto c = decoder.keyed();
    auto device = make();
    if (auto id = c.decodeIfPresent<std::string>("id")) {
        device->m_id = *id;
        device->m_idWasDecodedFromFile = true;
    }
    device->publishedMetadata = c.decode<DeviceMetadata>("metadata");
    device->duplicationSource = c.decodeIfPresent<DeviceDuplicationSource>("duplicationSource");
    device->publishedScreenContents =
        c.decodeIfPresent<DeviceScreenContentType>("screenContents").value_or(DeviceScreenContentType::placeholder());
    return device;
}

SavedDevice Device::savedForm() const { return {m_id, metadata(), screenContents(), duplicationSource}; }

// MARK: - Identity

std::string Device::displayName(const std::vector<std::shared_ptr<Device>>& devices) const {
    auto baseName = [](const Device& d) { return d.metadata().model.value_or("Device"); };
    const std::string base = baseName(*this);
    std::vector<const Device*> same;
    for (const auto& d : devices)
        if (d && baseName(*d) == base) same.push_back(d.get());
    if (same.size() < 2) return base;
    for (size_t i = 0; i < same.size(); ++i)
        if (same[i]->m_id == m_id) return i == 0 ? base : base + " (" + std::to_string(i + 1) + ")";
    return base;
}

void Device::regenerateIdentity() {
    m_id = Uuid::random().uuidString();
    m_idWasDecodedFromFile = false;
    publishedMetadata.modify([](DeviceMetadata& m) { m.id = Uuid::random(); });
    if (auto root = m_labelAttachmentRoot.lock()) root->setName(kLabelsRootPrefix + m_id);
}

void Device::selectScreen(const std::optional<std::string>& screenID) {
    std::optional<std::string> selected;
    if (screenID && metadata().screens)
        for (const auto& screen : *metadata().screens)
            if (screen.id == *screenID) {
                selected = screen.id;
                break;
            }
    if (selected != selectedScreenID.get()) selectedScreenID = selected;
}

std::optional<std::string> Device::validSelectedScreenID() const {
    const auto& selected = selectedScreenID.get();
    if (!selected) return std::nullopt;
    for (const auto& screen : m_additionalScreens)
        if (screen->metadata().id == *selected) return selected;
    return std::nullopt;
}

// MARK: - Scene

void Device::attach(const std::shared_ptr<Node>& deviceNode, const std::shared_ptr<DeviceModel>& model,
                    const std::shared_ptr<PivoraState>& state) {
    m_deviceNode = deviceNode;
    m_deviceModel = model;
    if (state) m_state = state;
    if (state) observeNodeTransform();
    if (!deviceNode || !model) return;
    model->setUp(deviceNode);
    backupDefaultCaseDiffuse();
    backupDefaultBandDiffuse();
    m_deviceIsSetup = true;
    connected = true;
    applyOutlineCategoryMasks(false);
    if (!metadata().propKind) adoptExistingLabelAttachment();
    if (!metadata().propKind) {
        try {
            bindDisplays();
        } catch (const Error& error) {
            logDebug("Display binding failed:", error.message());
        }
    }
}

std::vector<std::shared_ptr<Material>> Device::allMaterials() const {
    std::vector<std::shared_ptr<Material>> list;
    if (!m_deviceNode) return list;
    std::set<const Material*> seen;
    m_deviceNode->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        if (node->geometry())
            for (const auto& m : node->geometry()->materials()) appendUnique(list, seen, m);
        return true;
    });
    return list;
}

std::vector<std::shared_ptr<Material>> Device::caseMaterials() const {
    std::vector<std::shared_ptr<Material>> list;
    const auto groups = materials();
    if (!groups) return list;
    std::set<const Material*> seen;
    for (const auto& m : groups->colorables) appendUnique(list, seen, m);
    for (const auto& m : groups->colorablesInClayMode) appendUnique(list, seen, m);
    return list;
}

// MARK: - Lid

std::optional<glm::vec3> Device::hingeEulerAngles() const {
    if (!m_deviceModel || !m_deviceModel->nodes || !m_deviceModel->nodes->hinge) return std::nullopt;
    return m_deviceModel->nodes->hinge->eulerAngles();
}

std::shared_ptr<Node> Device::authoredDeviceRoots() const { return authoredDeviceRoot(m_deviceNode); }

std::optional<std::vector<ResolvedLidJoint>> Device::resolvedLidJoints() const {
    std::shared_ptr<Node> hinge;
    if (m_deviceModel && m_deviceModel->nodes) hinge = m_deviceModel->nodes->hinge;
    return resolveLidJoints(metadata(), m_deviceNode, hinge);
}

std::optional<RotatableLidSettings> Device::lidSettings() const {
    return pivora::lidSettings(metadata(), m_deviceNode, m_deviceModel.get());
}

void Device::applyLidRotation(double angle) {
    pivora::applyLidRotation(angle, metadata(), m_deviceNode, m_deviceModel.get());
}

bool Device::hasHingeNode() const { return m_deviceModel && m_deviceModel->nodes && m_deviceModel->nodes->hinge; }

std::optional<std::vector<StateResolvedDisplay>> Device::resolvedDisplays() const {
    const auto joints = resolvedLidJoints();
    if (!joints) return std::nullopt;
    std::vector<StateResolvedDisplay> displays;
    for (const auto& joint : *joints)
        displays.push_back({static_cast<int>(joint.binding.axis), joint.binding.multiplier, joint.binding.offset});
    return displays;
}

void Device::setHingeEulerX(double angle) {
    if (hasHingeNode()) setEulerComponent(*m_deviceModel->nodes->hinge, LidJointBinding::Axis::x, angle);
}

void Device::setDisplayAngle(size_t displayIndex, int axis, double angle) {
    const auto joints = resolvedLidJoints();
    if (!joints || displayIndex >= joints->size() || axis < 0 || axis > 2) return;
    setEulerComponent(*(*joints)[displayIndex].node, static_cast<LidJointBinding::Axis>(axis), angle);
}

// MARK: - Clay, colours and glass

void Device::applyClayMode() {
    if (!isConnected()) return;
    if (m_clay) enterClayMode();
    else leaveClayMode();
    const auto groups = materials();
    if (!groups) return;
    if (groups->screen) groups->screen->setLightingModel(LightingModel::Constant);
    applyCaseColor();
    applyBandColor();
}

namespace {
std::shared_ptr<Node> screenLightNode(const std::shared_ptr<Node>& deviceNode) {
    if (!deviceNode) return nullptr;
    if (auto node = deviceNode->childNode("Screen_Light", true)) return node;
    return deviceNode->childNode("ScreenLight", true);
}
}  // namespace

void Device::enterClayMode() {
    const auto groups = materials();
    if (!m_deviceModel || !groups) return;
    auto& model = *m_deviceModel;
    model.materialBackups.clear();
    for (const auto& m : groups->clayables) {
        model.materialBackups.push_back({m->diffuse()->contents(), m->diffuse()->intensity(), m->metalness()->contents(),
                                         m->roughness()->contents(), m->ambientOcclusion()->contents()});
        m->setLightingModel(LightingModel::Blinn);
        m->diffuse()->setIntensity(1);
    }
    if (!m_caseColor) {
        m_caseColor = Color::srgb(0, 0, 0);
        applyCaseColor();
    }
    m_showGlass = false;
    if (isConnected()) {
        logDebug("cc: showglass to", false);
        for (const auto& m : groups->glass) m->setColorBufferWriteMask(ColorMaskNone);
    }
    if (auto light = screenLightNode(m_deviceNode)) light->setHidden(true);
}

void Device::leaveClayMode() {
    const auto groups = materials();
    if (!isConnected() || !m_deviceModel || !groups || m_deviceModel->materialBackups.empty()) return;
    auto& model = *m_deviceModel;
    const auto& clayables = groups->clayables;
    auto light = screenLightNode(m_deviceNode);
    for (size_t i = 0; i < clayables.size() && i < model.materialBackups.size(); ++i) {
        const auto& backup = model.materialBackups[i];
        const auto& m = clayables[i];
        m->diffuse()->setContents(backup.diffuseContents);
        m->diffuse()->setIntensity(backup.diffuseIntensity.value_or(1));
        m->roughness()->setContents(backup.roughnessContents);
        m->metalness()->setContents(backup.metalnessContents);
        m->ambientOcclusion()->setContents(backup.occlusionContents);
        m->setLightingModel(LightingModel::PhysicallyBased);
        if (light) light->setHidden(false);
    }
    m_showGlass = true;
    logDebug("cc: showglass to", true);
    for (const auto& m : groups->glass) m->setColorBufferWriteMask(ColorMaskAll);
}

void Device::applyCaseColor() {
    if (!isConnected() || !m_caseColor) return;
    logDebug("cl: set case color");
    const auto groups = materials();
    if (!groups) return;
    const auto& group = m_clay ? groups->colorablesInClayMode : groups->colorables;
    for (const auto& m : group) m->diffuse()->setContents(*m_caseColor);
}

void Device::applyBandColor() {
    const auto groups = materials();
    if (!isConnected() || !m_bandColor || !groups) return;
    for (const auto& m : groups->bandColorables) m->diffuse()->setContents(*m_bandColor);
}

void Device::backupDefaultCaseDiffuse() {
    // Runs at set-up, before the device counts as connected, so it reads the model's own groups.
    if (!m_defaultCaseDiffuseContents.empty() || !m_deviceModel || !m_deviceModel->materials) return;
    for (const auto* group : {&m_deviceModel->materials->colorables, &m_deviceModel->materials->colorablesInClayMode})
        for (const auto& m : *group) m_defaultCaseDiffuseContents.emplace(m.get(), m->diffuse()->contents());
}

void Device::backupDefaultBandDiffuse() {
    if (!m_defaultBandDiffuseContents.empty() || !m_deviceModel || !m_deviceModel->materials) return;
    for (const auto& m : m_deviceModel->materials->bandColorables)
        m_defaultBandDiffuseContents[m.get()] = m->diffuse()->contents();
}

void Device::refreshColorMaterials() {
    m_caseColor.reset();
    applyCaseColor();
    const auto groups = materials();
    if (!isConnected() || !groups) return;
    if (m_clay) {
        for (const auto& m : groups->colorablesInClayMode) m->diffuse()->setContents(Color::srgb(0, 0, 0));
        return;
    }
    for (const auto& m : caseMaterials())
        if (auto it = m_defaultCaseDiffuseContents.find(m.get()); it != m_defaultCaseDiffuseContents.end())
            m->diffuse()->setContents(it->second);
}

void Device::refreshBandColorMaterials() {
    m_bandColor.reset();
    applyBandColor();
    const auto groups = materials();
    if (!isConnected() || !groups) return;
    const auto& band = groups->bandColorables;
    if (m_clay) {
        for (const auto& m : band) m->diffuse()->setContents(Color::srgb(0, 0, 0));
        return;
    }
    for (const auto& m : band)
        if (auto it = m_defaultBandDiffuseContents.find(m.get()); it != m_defaultBandDiffuseContents.end())
            m->diffuse()->setContents(it->second);
}

void Device::applyCaseColorMaterialPresets(const std::optional<Color>& caseColor) {
    const auto& presets = metadata().caseColorMaterialPresets;
    if (m_clay || !presets) return;
    std::optional<std::string> nativeHex;
    if (metadata().nativeCaseColorHex) nativeHex = normalizedHex(*metadata().nativeCaseColorHex);
    const std::optional<std::string> chosenHex = caseColor ? std::optional(normalizedHex(*caseColor)) : nativeHex;
    const auto groups = materials();
    const auto colorables = groups ? groups->colorables : DeviceModel::MaterialList{};
    const auto all = allMaterials();
    for (const auto& preset : *presets) {
        std::string colorHex = preset.defaultColorHex;
        bool colorMatch = false;
        if (chosenHex)
            for (const auto& [key, value] : preset.colorsByCaseColorHex)
                if (normalizedHex(key) == *chosenHex) {
                    colorHex = value;
                    colorMatch = true;
                    break;
                }
        const std::vector<uint8_t>* textureData = nullptr;
        if (preset.texturesByCaseColorHex) {
            const std::optional<std::string>* candidates[] = {&chosenHex, &nativeHex};
            for (const std::optional<std::string>* hex : candidates) {
                if (!*hex || textureData) continue;
                for (const auto& [key, bytes] : *preset.texturesByCaseColorHex)
                    if (normalizedHex(key) == **hex) {
                        textureData = &bytes;
                        break;
                    }
            }
        }
        const auto texture = textureData ? PresetTextureCache::shared().image(*textureData) : nullptr;
        for (const auto& m : all) {
            if (m->name() != preset.materialName) continue;
            if (!colorMatch && !textureData && caseColor && containsMaterial(colorables, m.get())) continue;
            if (texture) setImageUnlessSame(*m->diffuse(), texture);
            else m->diffuse()->setContents(colorFromHexString(colorHex));
        }
    }
}

void Device::applyFinishMaterialPresets(const std::optional<Color>& caseColor, const std::optional<Color>& bandColor) {
    const auto& presets = metadata().finishMaterialPresets;
    if (m_clay || !presets) return;
    std::optional<std::string> nativeCase, nativeBand;
    if (metadata().nativeCaseColorHex) nativeCase = normalizedHex(*metadata().nativeCaseColorHex);
    if (metadata().bandColorPresets && !metadata().bandColorPresets->empty())
        nativeBand = normalizedHex(metadata().bandColorPresets->front());
    const auto groups = materials().value_or(DeviceModel::Materials{});
    const auto all = allMaterials();
    using Textures = std::map<std::string, std::vector<uint8_t>>;
    for (const auto& preset : *presets) {
        const bool byCase = preset.control == FinishMaterialPreset::Control::caseColor;
        const auto& given = byCase ? caseColor : bandColor;
        const auto& native = byCase ? nativeCase : nativeBand;
        const std::optional<std::string> chosen = given ? std::optional(normalizedHex(*given)) : native;
        const auto& group = byCase ? groups.colorables : groups.bandColorables;
        auto find = [](const Textures& map, const std::optional<std::string>& hex) -> const std::vector<uint8_t>* {
            if (!hex) return nullptr;
            for (const auto& [key, bytes] : map)
                if (normalizedHex(key) == *hex) return &bytes;
            return nullptr;
        };
        auto lookup = [&](const Textures& map) {
            const auto* data = find(map, chosen);
            return data ? data : find(map, native);
        };
        const auto* diffuse = lookup(preset.diffuseByColorHex);
        const auto* roughness = lookup(preset.roughnessByColorHex);
        const auto* metalness = lookup(preset.metalnessByColorHex);
        const bool diffuseHasChosen = find(preset.diffuseByColorHex, chosen) != nullptr;
        auto& cache = PresetTextureCache::shared();
        for (const auto& m : all) {
            if (m->name() != preset.materialName) continue;
            const bool keepDiffuse = chosen && !diffuseHasChosen && containsMaterial(group, m.get());
            if (!keepDiffuse && diffuse) setImageUnlessSame(*m->diffuse(), cache.image(*diffuse));
            if (roughness) setImageUnlessSame(*m->roughness(), cache.image(*roughness));
            if (metalness) setImageUnlessSame(*m->metalness(), cache.image(*metalness));
        }
    }
}

void Device::setShowGlass(bool show) {
    m_showGlass = show;
    if (!isConnected()) return;
    logDebug("cc: showglass to", show);
    setGlassColorWriteMask(show ? int(ColorMaskAll) : int(ColorMaskNone));
}

void Device::setGlassColorWriteMask(int mask) {
    const auto groups = materials();
    if (!groups) return;
    for (const auto& m : groups->glass) m->setColorBufferWriteMask(unsigned(mask));
}

void Device::setScreenLightColor(const Color& color) {
    if (!m_deviceModel || !m_deviceModel->nodes || !m_deviceModel->nodes->screenLight) return;
    Transaction::begin();
    Transaction::setAnimationDuration(1);
    m_deviceModel->nodes->screenLight->color = color;
    Transaction::commit();
}

void Device::setArtboardBackgroundColor(const Color& color) {
    logDebug("ab: bg: in dev: setting bg", hexString(color));
    if (const auto groups = materials(); groups && groups->screen) groups->screen->diffuse()->setContents(color);
}

std::shared_ptr<PlaneGeometry> Device::screenPlane() const {
    if (!m_deviceModel || !m_deviceModel->nodes || !m_deviceModel->nodes->screen) return nullptr;
    return std::dynamic_pointer_cast<PlaneGeometry>(m_deviceModel->nodes->screen->geometry());
}

std::optional<Device::Measures> Device::measures() {
    if (m_measured) return m_measures;
    m_measured = true;
    auto transformNode = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!transformNode) return m_measures;
    if (metadata().propKind == ScenePropKind::floor) return m_measures = Measures{};
    std::shared_ptr<Node> shadowNode;
    if (m_deviceModel && m_deviceModel->nodes) shadowNode = m_deviceModel->nodes->shadow;
    if (!shadowNode) shadowNode = m_deviceNode->childNode("Shadows", true);
    const auto labels = m_labelAttachmentRoot.lock();
    const bool shadowWasHidden = shadowNode && shadowNode->isHidden();
    const bool labelsWereHidden = labels && labels->isHidden();
    if (shadowNode) shadowNode->setHidden(true);
    if (labels) labels->setHidden(true);
    // Hidden nodes still count in the graph's boxes, so the box is gathered over what is shown.
    BoundingBox box;
    bool any = false;
    const glm::mat4 toTransform = glm::inverse(transformNode->worldTransform());
    transformNode->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        for (auto p = node; p && p != transformNode; p = p->parent())
            if (p->isHidden()) return true;
        if (!node->geometry()) return true;
        const BoundingBox local = node->geometry()->boundingBox();
        if (local.isEmpty()) return true;
        const glm::mat4 m = toTransform * node->worldTransform();
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner{i & 1 ? local.max.x : local.min.x, i & 2 ? local.max.y : local.min.y,
                                   i & 4 ? local.max.z : local.min.z};
            const glm::vec3 p = glm::vec3(m * glm::vec4(corner, 1));
            if (!any) box = {p, p};
            box.min = glm::min(box.min, p);
            box.max = glm::max(box.max, p);
            any = true;
        }
        return true;
    });
    if (shadowNode) shadowNode->setHidden(shadowWasHidden);
    if (labels) labels->setHidden(labelsWereHidden);
    const glm::vec3 s = transformNode->scale();
    m_measures = any ? Measures{(box.max.x - box.min.x) * s.x, (box.max.y - box.min.y) * s.y, (box.max.z - box.min.z) * s.z}
                     : Measures{};
    return m_measures;
}

// MARK: - Duplication

std::optional<std::string> Device::resolvedDuplicationSource(const std::vector<CatalogueScene>& catalogue) const {
    if (duplicationSource && duplicationSource->singleDeviceScene) return duplicationSource->singleDeviceScene;
    auto legacy = [&]() -> std::optional<std::string> {
        const auto& model = metadata().model;
        if (!model) return std::nullopt;
        for (const auto& scene : catalogue)
            if (scene.name == *model) return scene.name;
        for (const auto& scene : catalogue)
            if (scene.displayName == *model) return scene.name;
        auto normalize = [](const std::string& text) {
            std::string out;
            for (unsigned char c : text)
                if (std::isalnum(c)) out += char(std::tolower(c));
            return out;
        };
        const std::string wanted = normalize(*model);
        std::optional<std::string> found;
        int matches = 0;
        for (const auto& scene : catalogue)
            if (normalize(scene.name) == wanted || normalize(scene.displayName) == wanted) {
                found = scene.name;
                ++matches;
            }
        return matches == 1 ? found : std::nullopt;
    };
    auto name = legacy();
    if (duplicationSource && name)
        logDebug("duplicate device: unavailable source resolved via legacy metadata", *name);
    return name;
}

// MARK: - The document state's view

std::optional<StateNodeTransform> Device::rootNodeTransform() const {
    auto parent = m_deviceNode ? m_deviceNode->parent() : nullptr;
    if (!parent) return std::nullopt;
    StateNodeTransform t;
    for (int i = 0; i < 3; ++i) {
        t.position[i] = parent->position()[i];
        t.eulerAngles[i] = parent->eulerAngles()[i];
        t.scale[i] = parent->scale()[i];
    }
    return t;
}

std::optional<double> Device::firstCornerAdjustableRadius() const {
    if (!m_deviceModel || !m_deviceModel->nodes || m_deviceModel->nodes->cornerAdjustables.empty()) return std::nullopt;
    return m_deviceModel->nodes->cornerAdjustables.front()->cornerRadius();
}

const void* Device::primaryScreenMaterialIdentity() const {
    const auto groups = materials();
    return groups ? groups->screen.get() : nullptr;
}

}  // namespace pivora

#include "state/services/StateHooks.h"

namespace pivora {
void installScreenContentTimelineHooks();

void installDeviceStateHooks() {
    installScreenContentTimelineHooks();
    StateHooks::shared().decodeDevice = [](const nlohmann::json& json) -> std::shared_ptr<StateDevice> {
        return Device::decode(json);
    };
}
}  // namespace pivora
