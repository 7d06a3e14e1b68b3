// DeviceModel: how the 3D model of a device is organised. It holds the node and material names to
// look for in a device's node tree and, after `setUp` has walked that tree, the nodes and materials
// it found: body, screen, shadow, glass, hinge, screen light, artboard placeholder, and the material
// groups that take the case colour, the band colour, clay or glass treatment.
//
// A model is a reference type (std::make_shared) owned by the device that uses it; nodes and
// materials it refers to are owned by the scene as well. `CustomDeviceModel` fixes the names that
// device scenes are authored with; `CustomDeviceModelWithLid` is the same for trees with a hinge.
// `DeviceModelStore` is the per-document list of known models.
#pragma once

#include "platform/scenegraph/Material.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Node;
class Light;
class PlaneGeometry;

enum class DeviceModelType {
    custom, iPhoneX, iPhone8, iPhone11Pro, iPhone12Pro, iPadPro11, iPadPro112020, xdr2019, pixel4a, macbookAir2018,
    macbook16, S9, frameTv, universal, AppleWatch4, CleanPhone
};
std::string rawValue(DeviceModelType type);
// Exact match of the raw value (letter case and spaces included); nullopt for anything else.
std::optional<DeviceModelType> deviceModelTypeFromRawValue(const std::string& raw);

class DeviceModel {
public:
    struct MaterialNames {
        std::vector<std::string> colorables;
        std::vector<std::string> clayables;
        std::vector<std::string> entireDevice;
        std::vector<std::string> glass;
        std::optional<std::string> screen;
    };
    struct NodeNames {
        std::string artboardPlaceholder = "artboardPlaceholder";
        std::string screen = "Screen";  // also the screen material's name
        std::string main = "Device";
        std::string shadow = "fauxShadowPlane";
        std::vector<std::string> entireDevice;
        std::optional<std::string> hinge = std::string("Hinge");
        std::string glass = "Glass_Screen";  // also the prefix of glass-owning nodes
        std::string screenLight = "Screen_Light";
        std::string lidMaxRotation = "lid_max";
        std::string lidMinRotation = "lid_min";
        std::string lidDefaultRotation = "lid_default";
    };
    using MaterialList = std::vector<std::shared_ptr<Material>>;
    struct Materials {
        MaterialList colorables;
        MaterialList bandColorables;
        MaterialList clayables;
        MaterialList colorablesInClayMode;
        MaterialList entireDevice;
        MaterialList glass;
        std::shared_ptr<Material> screen;
    };
    struct Nodes {
        std::shared_ptr<Node> artboardPlaceholder;
        std::shared_ptr<Node> screen;
        std::shared_ptr<Node> main;
        std::shared_ptr<Node> shadow;
        std::vector<std::shared_ptr<Node>> entireDevice;
        std::shared_ptr<Node> hinge;
        std::shared_ptr<Node> glass;
        std::shared_ptr<Light> screenLight;
        std::vector<std::shared_ptr<PlaneGeometry>> cornerAdjustables;
    };
    // What a clay material held before clay mode replaced it.
    struct MaterialBackup {
        MaterialPropertyContents diffuseContents;
        std::optional<double> diffuseIntensity;
        MaterialPropertyContents metalnessContents;
        MaterialPropertyContents roughnessContents;
        MaterialPropertyContents occlusionContents;
    };

    DeviceModel();
    virtual ~DeviceModel() = default;
    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    std::optional<std::string> name;
    std::optional<DeviceModelType> deviceModelType;
    std::optional<std::string> referenceNodeName;
    MaterialNames materialNames;
    NodeNames nodeNames;
    std::optional<Materials> materials = Materials{};
    std::optional<Nodes> nodes = Nodes{};
    std::vector<MaterialBackup> materialBackups;
    const std::string uuid;

    // Fills `nodes` and `materials` from a device's subtree and sets how glass writes depth.
    void setUp(const std::shared_ptr<Node>& root);
};

class CustomDeviceModel : public DeviceModel {
public:
    CustomDeviceModel();
};

// The same names, for node trees with a hinge.
class CustomDeviceModelWithLid : public CustomDeviceModel {};

class DeviceModelStore {
public:
    DeviceModelStore();
    std::vector<std::shared_ptr<DeviceModel>> allDevices;
    // The type of the model whose reference node this node is ("<name> reference"); custom otherwise.
    DeviceModelType modelType(const Node& node) const;
};

// The model for a device node: a lidded custom model when a "Hinge" node lies anywhere below it,
// else the last model of a fresh store with the node's type.
std::shared_ptr<DeviceModel> deviceModelForNode(const std::shared_ptr<Node>& deviceNode);

}  // namespace pivora
