// Shapes and meshes stored in documents that are made to be slow or large: they open quickly,
// with every outline filled, or fail with a sentence.
#include "platform/foundation/Error.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/tests/HostileShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace pivora;

namespace {

using pivora::testing::separateTriangles;
using pivora::testing::star;

// Squares inside squares: each one is a hole in the one around it, so every pair is tested.
std::vector<ShapeContour> nestedSquares(int count) {
    std::vector<ShapeContour> out;
    for (int i = 0; i < count; ++i) {
        const float r = float(count - i);
        out.push_back({{{-r, -r}, {r, -r}, {r, r}, {-r, r}}});
    }
    return out;
}

size_t frontTriangles(const ShapeGeometry& g) { return g.elements().empty() ? 0 : g.elements()[0].indices.size() / 3; }

}  // namespace

TEST(HostileShapes, LargeOutlinesAreFilledWithBoundedWork) {
    struct Case {
        const char* name;
        std::function<std::vector<ShapeContour>()> contours;
        size_t triangles;  // front triangles expected
        bool throughDocument;  // also stored and read back (writing 100000 outlines takes seconds)
    };
    const Case cases[] = {
        {"star of 100000 corners", [] { return star(100000); }, 99998, true},
        {"100000 separate triangles", [] { return separateTriangles(100000); }, 100000, false},
        {"10000 separate triangles", [] { return separateTriangles(10000); }, 10000, true},
        {"star of 60 corners", [] { return star(60); }, 58, true},
        // 2000 nested squares: 1000 rings, each an outline with one hole (8 triangles a ring).
        {"2000 nested squares", [] { return nestedSquares(2000); }, 8000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = ShapeGeometry::make(c.contours(), 0);
        EXPECT_EQ(frontTriangles(*shape), c.triangles);
        if (!c.throughDocument) continue;
        // Through a document: stored and read back, the shape is built again from its outlines.
        auto scene = Scene::make();
        scene->rootNode()->addChildNode(Node::make(shape, "shape"));
        auto back = unarchiveScene(archiveScene(scene));
        auto g = std::dynamic_pointer_cast<ShapeGeometry>(back->findNode("shape")->geometry());
        ASSERT_TRUE(g);
        EXPECT_EQ(frontTriangles(*g), c.triangles);
    }
}

TEST(HostileShapes, EarsOfASmallStarStayInsideIt) {
    // Bounded work must not cost correctness where there is budget: every triangle of a 60-point
    // star turns the same way as the outline (no fan across reflex corners).
    auto shape = ShapeGeometry::make(star(60), 0);
    const auto* positions = shape->source(GeometrySemantic::Vertex);
    ASSERT_TRUE(positions);
    const auto& idx = shape->elements()[0].indices;
    double area = 0;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        auto p = [&](uint32_t v) { return glm::vec2(positions->data[v * 3], positions->data[v * 3 + 1]); };
        const glm::vec2 a = p(idx[i]), b = p(idx[i + 1]), c = p(idx[i + 2]);
        const double cross = double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
        EXPECT_GE(cross, 0) << "triangle " << i / 3;
        area += cross / 2;
    }
    // The star's own area: 60 kites of two triangles between the radii 1 and 0.6.
    const double expected = 60 * 0.5 * 1.0 * 0.6 * std::sin(2 * M_PI / 60);
    EXPECT_NEAR(area, expected, 1e-4);
}
