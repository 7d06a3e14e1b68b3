// The node names a document scene is organised by, and the small operations that rely on them:
// the props group, gathering loose "aux" objects into it, copying props between scenes, picking the
// nodes that stand for devices, the plain lighting used with clay devices and whether a scene has a
// visible background. All run on the thread that owns the scene (the main thread for shown scenes).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pivora {

class Node;
class Scene;
class Device;

namespace SceneNodeNames {
inline constexpr const char* deviceScene = "Device Scene";
inline constexpr const char* devices = "Devices";
inline constexpr const char* props = "Props";
inline constexpr const char* labels = "Labels";
inline constexpr const char* config = "Config";
inline constexpr const char* lighting = "lighting";
inline constexpr const char* camera = "Camera";
inline constexpr const char* simpleLighting = "Simple Lighting";
inline constexpr const char* auxPrefix = "aux";
inline constexpr const char* customReference = "Custom reference";
inline constexpr const char* labelAttachmentPrefix = "Device Labels Attachment ";
inline constexpr const char* hinge = "Hinge";
inline constexpr const char* tag = "pivoraTag";
}  // namespace SceneNodeNames

// "Props" directly under "Device Scene" (found anywhere), else directly under the root; or null.
std::shared_ptr<Node> propsNode(const Scene& scene);
// propsNode, made (empty, last child of "Device Scene" or of the root) when missing.
std::shared_ptr<Node> ensurePropsNode(const Scene& scene);
// Moves every top-most "aux" node outside the props group into it, keeping its place in the world;
// answers the moved nodes in walk order.
std::vector<std::shared_ptr<Node>> gatherAuxNodesIntoProps(const Scene& scene);
// Gathers the source's props, then replaces the target's props with clones of them at the same world
// places. A source without props leaves the target alone.
void copyProps(const Scene& target, const Scene& source);
// The children of a node that stand for devices: they have children, are not "Labels" or "Props"
// and hold no "Config" or "Props" node anywhere below.
std::vector<std::shared_ptr<Node>> deviceCandidateNodes(const Node& node);
// Shows or hides the scene's "lighting" rig and keeps one omni light "Simple Lighting" under the
// camera exactly while simple lighting is on and some device is in clay mode.
void applySimpleLighting(const Scene& scene, bool simpleLighting, bool anyDeviceInClay);
// Whether the background shows anything: a colour with alpha above 0, or any image contents.
bool sceneHasVisibleBackground(const Scene& scene);
// The devices of a list that are not props, in order.
std::vector<std::shared_ptr<Device>> nonPropDevices(const std::vector<std::shared_ptr<Device>>& devices);
// Shadow nodes ("Shadow", "device shadow", …: the name holds "shadow" in any case) are never picked
// or outlined.
bool isShadowNode(const Node& node);
// Whether a node's name starts with a prefix (an unnamed node starts with nothing).
bool nodeNameStartsWith(const Node& node, const std::string& prefix);

}  // namespace pivora
