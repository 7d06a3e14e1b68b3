#include "platform/scenegraph/HitTest.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace pivora;

namespace {

double frontArea(const Geometry& g) {
    const GeometrySource* p = g.source(GeometrySemantic::Vertex);
    double area = 0;
    const auto& idx = g.elements().at(0).indices;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const glm::vec3 a = p->vec3At(idx[i]), b = p->vec3At(idx[i + 1]), c = p->vec3At(idx[i + 2]);
        area += 0.5 * glm::cross(b - a, c - a).z;  // signed: clockwise triangles would subtract
    }
    return area;
}

ShapeContour square(float half, glm::vec2 centre = {0, 0}) {
    return {{centre + glm::vec2(-half, -half), centre + glm::vec2(half, -half), centre + glm::vec2(half, half),
             centre + glm::vec2(-half, half)}};
}

}  // namespace

TEST(Shapes, PlaneCornersRoundWithinTheSameBounds) {
    auto plane = PlaneGeometry::make(2, 1);
    EXPECT_NEAR(frontArea(*plane), 2, 1e-6);
    plane->setCornerRadius(0.25);
    const BoundingBox b = plane->boundingBox();
    EXPECT_NEAR(b.max.x, 1, 1e-6);
    EXPECT_NEAR(b.min.y, -0.5, 1e-6);
    // Rounding removes (4 − π) r² of area, up to the polygon's approximation of the arcs.
    EXPECT_NEAR(frontArea(*plane), 2 - (4 - M_PI) * 0.0625, 2e-3);
    // A radius larger than half the short side is clamped to it.
    plane->setCornerRadius(5);
    EXPECT_NEAR(plane->boundingBox().size().y, 1, 1e-6);
    EXPECT_NEAR(frontArea(*plane), 2 - (4 - M_PI) * 0.25, 1e-2);
}

TEST(Shapes, BoxesAndSpheresHaveTheirSizesAndFaces) {
    auto box = BoxGeometry::make(2, 4, 6, 0.5);
    EXPECT_EQ(box->elements().size(), 6u);
    EXPECT_NEAR(box->boundingBox().max.z, 3, 1e-5);
    EXPECT_NEAR(box->boundingBox().min.y, -2, 1e-5);
    // Chamfered corners stay inside the sphere of radius r around the inner corner.
    const GeometrySource* p = box->source(GeometrySemantic::Vertex);
    for (size_t i = 0; i < p->vertexCount(); ++i) {
        const glm::vec3 v = p->vec3At(i);
        const glm::vec3 q = glm::clamp(v, glm::vec3(-0.5f, -1.5f, -2.5f), glm::vec3(0.5f, 1.5f, 2.5f));
        EXPECT_LE(glm::length(v - q), 0.5f + 1e-5f);
    }
    for (bool geodesic : {false, true}) {
        auto sphere = SphereGeometry::make(0.11);
        sphere->setGeodesic(geodesic);
        const GeometrySource* s = sphere->source(GeometrySemantic::Vertex);
        for (size_t i = 0; i < s->vertexCount(); ++i) EXPECT_NEAR(glm::length(s->vec3At(i)), 0.11f, 1e-5f);
        EXPECT_GT(sphere->triangleCount(), 100u);
    }
    EXPECT_EQ(CylinderGeometry::make(1, 2)->elements().size(), 3u);
    EXPECT_NEAR(CapsuleGeometry::make(0.5, 3)->boundingBox().max.y, 1.5, 1e-5);
    auto floor = FloorGeometry::make();
    EXPECT_NEAR(floor->boundingBox().max.x, FloorGeometry::floorExtent, 1e-3);
    EXPECT_EQ(floor->boundingBox().size().y, 0);
}

TEST(Shapes, OutlinesWithHolesAreFilledAroundTheHole) {
    auto shape = ShapeGeometry::make({square(1), square(0.5f)}, 0.2);
    EXPECT_NEAR(frontArea(*shape), 4 - 1, 1e-5);
    EXPECT_EQ(shape->elements().size(), 3u);  // front, back, sides
    EXPECT_NEAR(shape->boundingBox().max.z, 0.1, 1e-6);

    auto root = Node::make();
    root->addChildNode(Node::make(shape));
    EXPECT_TRUE(hitTestWithSegment(root, {0, 0, 5}, {0, 0, -5}).empty());       // through the hole
    EXPECT_EQ(hitTestWithSegment(root, {0.75f, 0, 5}, {0.75f, 0, -5}).size(), 1u);  // through the ring
    // Sides face outwards: a ray from the right reaches the outer wall without back-face culling
    // dropping it.
    EXPECT_EQ(hitTestWithSegment(root, {5, 0.3f, 0}, {0.9f, 0.3f, 0}).size(), 1u);

    // Two separate outlines, one wound clockwise, both filled.
    ShapeContour cw = square(0.5f, {3, 0});
    std::reverse(cw.points.begin(), cw.points.end());
    EXPECT_NEAR(frontArea(*ShapeGeometry::make({square(0.5f), cw}, 0)), 2, 1e-5);
}

TEST(Shapes, TextUsesTheInstalledOutlineProvider) {
    EXPECT_EQ(TextGeometry::make("A")->vertexCount(), 0u);  // no provider: no vertices
    TextGeometry::setOutlineProvider([](const std::string& text, const TextFont& font, double) {
        std::vector<ShapeContour> glyphs;
        for (size_t i = 0; i < text.size(); ++i) glyphs.push_back(square(float(font.pointSize) / 4, {float(i) * 30, 0}));
        return glyphs;
    });
    auto text = TextGeometry::make("Hi", 1);
    EXPECT_NEAR(frontArea(*text), 2 * 18 * 18, 1e-3);
    text->setString("Hey");
    EXPECT_NEAR(frontArea(*text), 3 * 18 * 18, 1e-3);
    TextGeometry::setOutlineProvider(nullptr);
}

TEST(Material, PropertiesAndHooksCanBeSetFromSeveralThreads) {
    auto m = Material::make();
    // The reader below expects a colour from its first read, so one is there before the writer starts.
    m->diffuse()->setContents(Color::white(0));
    std::atomic<bool> stop{false};
    std::atomic<size_t> reads{0};
    // The writer waits at checkpoints until the reader has read again, so that reads and writes
    // overlap however the threads are scheduled: before its first write and every 500 writes.
    auto waitForReader = [&](size_t seen) {
        while (reads.load() <= seen) std::this_thread::yield();
        return reads.load();
    };
    std::thread writer([&] {
        size_t seen = waitForReader(0);
        for (int i = 0; i < 5000; ++i) {
            if (i % 500 == 0) seen = waitForReader(seen);
            m->diffuse()->setContents(Color::white(i % 2));
            m->setShaderArgument("value", float(i));
            m->setShaderHook(ShaderEntryPoint::Fragment, std::string(size_t(i % 50), 'x'));
            m->setBlendMode(i % 2 ? BlendMode::Add : BlendMode::Alpha);
        }
        stop = true;
    });
    bool allColours = true;
    size_t longestHook = 0;
    while (!stop) {
        const auto c = m->diffuse()->contents();
        allColours = allColours && std::holds_alternative<Color>(c);
        if (auto hook = m->shaderHook(ShaderEntryPoint::Fragment)) longestHook = std::max(longestHook, hook->size());
        (void)m->shaderArguments();
        ++reads;
    }
    writer.join();
    EXPECT_TRUE(allColours);
    EXPECT_LE(longestHook, 49u);
    EXPECT_EQ(std::get<float>(*m->shaderArgument("value")), 4999.0f);
    EXPECT_GT(m->revision(), 0u);
    // One read before the first write and one after each of the nine later checkpoints.
    EXPECT_GE(reads.load(), 11u);
}

TEST(Material, CopiesOwnTheirPropertiesButShareContents) {
    auto m = Material::make();
    m->setName("Screen");
    auto img = ImageData::rgba8(1, 1, {1, 2, 3, 4});
    m->diffuse()->setContents(img);
    m->setShaderArgument("k", 1);
    auto c = m->copy();
    EXPECT_NE(c->diffuse(), m->diffuse());
    EXPECT_TRUE(sameContents(c->diffuse()->contents(), MaterialPropertyContents(img)));
    EXPECT_FALSE(sameContents(c->diffuse()->contents(), MaterialPropertyContents(ImageData::rgba8(1, 1, {1, 2, 3, 4}))));
    c->diffuse()->setContents(Color::white(1));
    EXPECT_TRUE(sameContents(m->diffuse()->contents(), MaterialPropertyContents(img)));
    EXPECT_EQ(std::get<int>(*c->shaderArgument("k")), 1);
}
