// Outlines made to be slow to fill, shared by the hostile-input tests and benchmarks.
#pragma once

#include <cmath>
#include <vector>

#include "platform/scenegraph/Shapes.h"

namespace pivora::testing {

// A star outline: every second corner is reflex, the worst case for ear clipping.
inline std::vector<ShapeContour> star(int points) {
    ShapeContour c;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points, r = i % 2 ? 0.6 : 1.0;
        c.points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return {c};
}

// Many small triangles side by side, each its own outline.
inline std::vector<ShapeContour> separateTriangles(int count) {
    std::vector<ShapeContour> out;
    for (int i = 0; i < count; ++i) {
        const float x = float(i % 400), y = float(i / 400);
        out.push_back({{{x, y}, {x + 0.5f, y}, {x, y + 0.5f}}});
    }
    return out;
}

}  // namespace pivora::testing
