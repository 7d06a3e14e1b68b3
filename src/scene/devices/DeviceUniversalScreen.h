// The scene geometry of a universal device: a generic screen whose size follows its content.
//
// `DeviceUniversalSceneGeometry` is the snapshot of a universal device's nodes (its root, screen,
// glass surface, shadow, every plane and every body part) and of the layout its screen follows
// over time. The device owns its geometry and refreshes it when asked; the nodes are held weakly,
// the node tree owns them. The snapshot is read by the render side, so it is guarded by the
// geometry's own lock. Every geometry made is also listed in a process-wide registry (held weakly,
// under its own lock) for code that walks all of them, such as scene cloning.
#pragma once

#include "model/screens/UniversalSceneLayoutTimeline.h"
#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pivora {

class Node;

class DeviceUniversalSceneGeometry {
public:
    struct Node {
        std::weak_ptr<pivora::Node> value;
    };
    struct Snapshot {
        UniversalSceneLayoutTimeline timeline;
        Size fallbackSize;  // the size when nothing is showing
        int64_t quarterTurns = 0;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // The longer side of a resized screen, in scene units, and how much larger the shadow plane is.
    static constexpr double longerSideLength = 14;
    static constexpr double shadowMargin = 2;

    std::weak_ptr<pivora::Node> root;     // the device node
    std::weak_ptr<pivora::Node> screen;   // the model's screen node
    std::weak_ptr<pivora::Node> surface;  // the glass node, else the screen node
    std::weak_ptr<pivora::Node> shadow;   // the model's shadow node
    std::vector<Node> planes;             // every node below the root with a plane geometry
    std::vector<Node> body;               // every other geometry of the device body

    Snapshot snapshot() const;
    // Stores the snapshot when it differs from the one held; true when it was stored.
    bool updateSnapshot(const Snapshot& snapshot);

    // Gives the planes the shape of a width × height screen (swapped for odd quarter turns), scaled
    // so that its longer side is `longerSideLength`; the shadow plane is `shadowMargin` larger
    // each way, set on every call with a usable size. Runs in one transaction without implicit
    // animation. True when a plane (not the shadow) changed; a size that is not two positive finite
    // sides changes nothing.
    bool applySourceSize(double width, double height, int64_t quarterTurns);

    // A geometry for a copy of the scene: the nodes the table maps (by identity) to their clones,
    // the others dropped, and a copy of the snapshot. The copy is not registered.
    static std::shared_ptr<DeviceUniversalSceneGeometry> remapped(
        const DeviceUniversalSceneGeometry& source, const std::map<const pivora::Node*, std::shared_ptr<pivora::Node>>& clones);

    // The registry of live geometries, in the order they were made.
    static void registerGeometry(const std::shared_ptr<DeviceUniversalSceneGeometry>& geometry);
    static std::vector<std::shared_ptr<DeviceUniversalSceneGeometry>> registeredGeometries();

private:
    mutable std::mutex m_lock;
    Snapshot m_value;
};

}  // namespace pivora
