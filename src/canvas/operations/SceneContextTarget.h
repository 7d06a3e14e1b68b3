// What a right click on the canvas is about: a 3D-placed overlay, a device, one of a device's 3D
// labels, a shadow (of a device, or of nothing in particular) or the empty background. Real objects
// win over shadows; a shadow counts only where it is actually visible under the pointer, or, on the
// custom shadow receiver plane, where some device really stands between the point and the light.
#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/scenegraph/HitTest.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pivora {

class Device;
class Node;
class Scene;
struct ImageData;

struct SceneContextTarget {
    struct Overlay3D {
        Uuid overlayID;
    };
    struct DeviceTarget {
        std::shared_ptr<Device> device;
    };
    struct Label3D {
        std::shared_ptr<Device> device;
        std::string position;
    };
    struct Shadow {
        std::shared_ptr<Device> device;  // null: a shadow of nothing in particular
    };
    struct Background {};
    std::variant<Overlay3D, DeviceTarget, Label3D, Shadow, Background> value = Background{};
};

// Hits nearest first, the document's devices in order, the canvas scene when there is one.
SceneContextTarget resolveSceneContextTarget(const std::vector<HitTestResult>& hits,
                                             const std::vector<std::shared_ptr<Device>>& devices,
                                             const std::shared_ptr<Scene>& scene);

// The device whose body stands between a point on the custom shadow receiver plane and the scene's
// "Custom Shadow Light"; none when nothing casts the shadow there or that light casts none.
std::shared_ptr<Device> findCustomShadowCaster(const Scene& scene, const std::vector<std::shared_ptr<Device>>& devices,
                                               const glm::vec3& worldPoint);

// Whether the hit point shows: not hidden, not faded out, and opaque there in its material.
bool isHitVisible(const HitTestResult& hit);
// The alpha (0...1) of the picture at texture coordinates (v runs upwards); 0 outside any picture.
double bitmapAlpha(const ImageData& image, double u, double v);

// The overlay id of a node placed in the scene for a 2D overlay ("Overlay3D:" and the id), searched
// from the node upwards.
std::optional<Uuid> overlayUnitIDForNode(const std::shared_ptr<Node>& node);

}  // namespace pivora
