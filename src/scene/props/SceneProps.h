// Scene props: an endless floor and a box that stand beside the devices. A prop is an ordinary
// Device whose metadata has a prop kind; its whole look is one surface (a colour and a
// reflectivity) kept in its DeviceState. Here: the nodes of a new prop, the conversion of authored
// boxes into a floor, the effective surface and how it is applied, box sizes, the lookups the
// gizmos use, and the three undoable document operations (add a prop, change a surface, resize a
// box). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/devices/DeviceMetadata.h"
#include "model/scene/ScenePropSurface.h"

namespace pivora {

class BoxGeometry;
class Device;
class DeviceDelegate;
class Node;
class PivoraState;
class Scene;

struct SceneBoxDimensions {
    double width = 0, height = 0, depth = 0;
    bool isValid() const;
    friend bool operator==(const SceneBoxDimensions&, const SceneBoxDimensions&) = default;
};

namespace SceneProps {
inline constexpr const char* defaultColorHex = "#D8D8D8";
inline constexpr double defaultReflectivity = 0.2;
inline constexpr double newPropRoughness = 0.8;
// Reflected by every prop floor: all categories but the one that marks nodes kept out of shadows.
inline constexpr unsigned floorReflectionMask = ~2u;
std::string modelName(ScenePropKind kind);  // "Floor", "Box"
double roughnessForReflectivity(double reflectivity);
}  // namespace SceneProps

// "Geom" with one child "Main" holding an endless floor or an 8 × 4 × 8 box standing on its base.
std::shared_ptr<Node> makePropNode(ScenePropKind kind);
void convertAuthoredBoxesToFloor(const std::shared_ptr<Node>& node, std::optional<ScenePropKind> kind);
std::shared_ptr<Node> firstVisibleBoxNode(const std::shared_ptr<Node>& node);
std::shared_ptr<Node> firstFloorNode(const std::shared_ptr<Node>& node);
void setBoxDimensions(BoxGeometry& box, double width, double height, double depth);
void applyPropSurface(Node& node, const std::string& colorHex, double reflectivity);
// The stored surface, else what a floor's nodes show, else the default surface.
ScenePropSurface propSurface(const PivoraState& state, const Device& device);
// The devices of a list that are not props, in order.
std::vector<std::shared_ptr<Device>> devicesExcludingProps(const std::vector<std::shared_ptr<Device>>& devices);

// The document operations, each one undo step ("Add Box"/"Add Floor", "Change Prop Surface",
// "Resize Box"). addSceneProp puts the prop under the scene's "Devices" node, gives it `canvas` as
// its delegate and selects it; it throws DeviceError "The scene is not ready to add a prop." when
// the scene has no "Devices" node or the state no undo manager, having changed nothing.
std::shared_ptr<Device> addSceneProp(PivoraState& state, const Scene& scene, ScenePropKind kind,
                                     const std::shared_ptr<DeviceDelegate>& canvas = nullptr);
void changePropSurface(PivoraState& state, const std::string& colorHex, const std::shared_ptr<Device>& device,
                       double reflectivity);
void resizeBox(PivoraState& state, const std::shared_ptr<Device>& device, SceneBoxDimensions current,
               SceneBoxDimensions next);

}  // namespace pivora
