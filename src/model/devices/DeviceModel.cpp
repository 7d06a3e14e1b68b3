#include "model/devices/DeviceModel.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"

namespace pivora {

namespace {

const std::pair<DeviceModelType, const char*> kTypes[] = {
    {DeviceModelType::custom, "Custom"},
    {DeviceModelType::iPhoneX, "iPhone X"},
    {DeviceModelType::iPhone8, "iPhone 8"},
    {DeviceModelType::iPhone11Pro, "iPhone 11 Pro"},
    {DeviceModelType::iPhone12Pro, "iPhone 12 Pro"},
    {DeviceModelType::iPadPro11, "iPad Pro 11"},
    {DeviceModelType::iPadPro112020, "Apple iPad 11 2020"},
    {DeviceModelType::xdr2019, "XDR Monitor display"},
    {DeviceModelType::pixel4a, "Google Pixel 4a Android phone"},
    {DeviceModelType::macbookAir2018, "Macbook Air 2018 laptop"},
    {DeviceModelType::macbook16, "Macbook 16 inch laptop"},
    {DeviceModelType::S9, "Samsung S9 Android phone"},
    {DeviceModelType::frameTv, "Samsung Frame TV"},
    {DeviceModelType::universal, "Universal generic phone, laptop, tv, display, monitor, watch, device"},
    {DeviceModelType::AppleWatch4, "Apple Watch 4"},
    {DeviceModelType::CleanPhone, "Generic phone"},
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string rawValue(DeviceModelType type) {
    for (const auto& [t, raw] : kTypes)
        if (t == type) return raw;
    return "Custom";
}

std::optional<DeviceModelType> deviceModelTypeFromRawValue(const std::string& raw) {
    for (const auto& [t, text] : kTypes)
        if (raw == text) return t;
    return std::nullopt;
}

DeviceModel::DeviceModel() : uuid(Uuid::random().uuidString()) {}

CustomDeviceModel::CustomDeviceModel() {
    name = "Custom";
    deviceModelType = DeviceModelType::custom;
    referenceNodeName = "Custom";
    materialNames.colorables.clear();
    materialNames.clayables.clear();
    materialNames.entireDevice.clear();
    materialNames.glass = {"Glass_Screen"};
    materialNames.screen = "Screen";
    nodeNames.artboardPlaceholder = "artboardPlaceholder";
    nodeNames.screen = "Screen";
    nodeNames.main = "Main";
    nodeNames.shadow = "Shadow";
    nodeNames.entireDevice = {"Main"};
    nodeNames.hinge = "Hinge";
    nodeNames.glass = "Glass_Screen";
    nodeNames.screenLight = "Screen_Light";
    nodeNames.lidMaxRotation = "lid_max";
    nodeNames.lidMinRotation = "lid_min";
    nodeNames.lidDefaultRotation = "lid_default";
}

void DeviceModel::setUp(const std::shared_ptr<Node>& root) {
    if (!root) return;
    if (!nodes) nodes = Nodes{};
    if (!materials) materials = Materials{};
    Nodes& n = *nodes;
    Materials& m = *materials;
    auto find = [&](const std::string& name) { return root->childNode(name, true); };

    if (auto main = find(nodeNames.main)) n.main = main;
    else logDebug("auto: no main node");

    if (auto screen = find(nodeNames.screen)) {
        auto parent = screen->parent();
        const std::string parentName = parent && !parent->name().empty() ? parent->name() : "-";
        logDebug("auto: screen found:", screen->name().empty() ? std::string("-") : screen->name(), "on", parentName);
        n.screen = screen;
    } else {
        // Older scenes name the screen with a suffix; the walk's last match wins.
        root->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
            if (startsWith(node->name(), nodeNames.screen)) n.screen = node;
            return true;
        });
        logDebug("auto: no screen node");
    }

    if (auto shadow = find(nodeNames.shadow)) n.shadow = shadow;
    if (nodeNames.hinge)
        if (auto hinge = find(*nodeNames.hinge)) n.hinge = hinge;
    if (auto glass = find(nodeNames.glass)) n.glass = glass;
    if (auto light = find(nodeNames.screenLight)) n.screenLight = light->light();

    n.entireDevice.clear();
    for (const auto& name : nodeNames.entireDevice)
        if (auto node = find(name)) n.entireDevice.push_back(node);

    if (auto placeholder = find(nodeNames.artboardPlaceholder)) n.artboardPlaceholder = placeholder;
    else n.artboardPlaceholder = n.glass ? n.glass : n.screen;

    // The main body's own screen material, where it has one, is the one that counts.
    for (const auto& node : {n.screen, n.main})
        if (node && node->geometry())
            if (auto material = node->geometry()->material(nodeNames.screen)) m.screen = material;
    if (!m.screen) logDebug("auto: warning: no screen material");

    root->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        const auto& geometry = node->geometry();
        if (!node->name().empty() && contains(node->name(), "_cornerAdjustable"))
            if (auto plane = std::dynamic_pointer_cast<PlaneGeometry>(geometry)) n.cornerAdjustables.push_back(plane);
        if (!geometry) return true;
        for (const auto& material : geometry->materials()) {
            if (!material) continue;
            const std::string name = material->name();
            if (name.empty()) continue;
            const bool clayable = contains(name, "_clayable");
            const bool band = contains(name, "_band_colorable");
            if (clayable) m.clayables.push_back(material);
            if (clayable && !contains(name, "_clayablenocolor") && !band) m.colorablesInClayMode.push_back(material);
            if (band) m.bandColorables.push_back(material);
            else if (contains(name, "_colorable")) m.colorables.push_back(material);
            if (contains(name, "Glass")) {
                // Glass drawn over the screen must not hide what lies behind it from the depth test;
                // glass elsewhere on a lidded model (keyboard backlight covers) is solid again.
                if (startsWith(node->name(), nodeNames.glass) || material->blendMode() == BlendMode::Add) {
                    material->setWritesToDepthBuffer(false);
                    m.glass.push_back(material);
                } else if (n.hinge) {
                    material->setWritesToDepthBuffer(true);
                    material->setColorBufferWriteMask(ColorMaskAll);
                }
            }
        }
        return true;
    });
}

DeviceModelStore::DeviceModelStore() { allDevices.push_back(std::make_shared<CustomDeviceModel>()); }

DeviceModelType DeviceModelStore::modelType(const Node& node) const {
    std::optional<DeviceModelType> result;
    for (const auto& model : allDevices)
        if (model->referenceNodeName && node.name() == *model->referenceNodeName + " reference")
            result = model->deviceModelType;
    return result.value_or(DeviceModelType::custom);
}

std::shared_ptr<DeviceModel> deviceModelForNode(const std::shared_ptr<Node>& deviceNode) {
    if (deviceNode && deviceNode->childNode("Hinge", true)) {
        logDebug("lid: returning a lidrotatable");
        return std::make_shared<CustomDeviceModelWithLid>();
    }
    DeviceModelStore store;
    const auto type = deviceNode ? store.modelType(*deviceNode) : DeviceModelType::custom;
    std::shared_ptr<DeviceModel> chosen;
    for (const auto& model : store.allDevices)
        if (model->deviceModelType == type) chosen = model;
    return chosen;
}

}  // namespace pivora
