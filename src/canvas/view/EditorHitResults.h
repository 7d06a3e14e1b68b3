// The object of the "pivora.editor.hittest" notification, which the canvas posts for every click
// that selects: the click point in the canvas view and every surface under it, nearest first.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/scenegraph/HitTest.h"

#include <vector>

namespace pivora {

struct HitResults {
    Point point;
    std::vector<HitTestResult> results;
};

}  // namespace pivora
