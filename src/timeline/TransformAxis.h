// TransformAxis: the nodes and colour of one axis of the on-canvas transform gizmo (the whole axis,
// its rotation, translation and scale handles). The gizmo keeps its x, y and z axes, the hovered and
// the selected axis as these values and compares them. The nodes belong to the gizmo's node tree;
// an axis only refers to them.
#pragma once

#include "platform/foundation/Color.h"

#include <memory>

namespace pivora {

class Node;

struct TransformAxis {
    std::shared_ptr<Node> axis;
    Color color;
    std::shared_ptr<Node> rotateNode;
    std::shared_ptr<Node> translateNode;
    std::shared_ptr<Node> scaleNode;

    // The same node objects (or both absent) and equal colours.
    friend bool operator==(const TransformAxis&, const TransformAxis&) = default;
};

}  // namespace pivora
