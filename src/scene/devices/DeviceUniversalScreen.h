// The scene geometry of a universal device: a generic screen whose size follows its content.
//
// `DeviceUniversalSceneGeometry` is the snapshot of a universal device's nodes (its root, screen,
// glass surface, shadow, every plane and every body part) and of the layout its screen follows
// over time. The device owns its geometry and refreshes it when asked; the nodes are held weakly,
// the node tree owns them. The snapshot is read by the render side, so it is guarded by the
// geometry's own lock. Every geometry made is also listed in a process-wide registry (held weakly,
// under its own lock) for code that walks all of them, such as scene cloning.
#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pivora {

class Node;

// The sizes a universal screen takes over the timeline, one segment per stretch of content.
struct UniversalSceneLayoutTimeline {
    struct Segment {
        double start = 0;
        double end = 0;
        Size size;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    std::vector<Segment> segments;
    friend bool operator==(const UniversalSceneLayoutTimeline&, const UniversalSceneLayoutTimeline&) = default;
};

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
    bool update(const Snapshot& snapshot);

    // Gives the planes the shape of a width × height screen (swapped for odd quarter turns), scaled
    // so that its longer side is `longerSideLength`; the shadow plane is `shadowMargin` larger
    // each way. Runs in one transaction without implicit animation. True when a plane changed.
    bool resizePlanes(double width, double height, int64_t quarterTurns);

    // The registry of live geometries, in the order they were made.
    static void registerGeometry(const std::shared_ptr<DeviceUniversalSceneGeometry>& geometry);
    static std::vector<std::shared_ptr<DeviceUniversalSceneGeometry>> registeredGeometries();

private:
    mutable std::mutex m_lock;
    Snapshot m_value;
};

}  // namespace pivora
