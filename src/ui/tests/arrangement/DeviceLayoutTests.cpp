#include "../TestApplication.h"

#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceModel.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"
#include "canvas/layout/DeviceLayoutController.h"
#include "ui/arrangement/GridLayoutView.h"
#include "ui/camera/SidebarLayoutHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Devices under their own transform nodes in one scene.
struct Arrangement {
    std::shared_ptr<Scene> scene = Scene::make();
    std::vector<BuiltInDeviceScene> generated;
    std::vector<std::shared_ptr<Device>> devices;

    std::shared_ptr<Device> addGenerated(const std::string& design) {
        generated.push_back(generateBuiltInDeviceScene(design));
        auto node = generated.back().scene->rootNode()->childNodes().front();
        auto device = place(node);
        device->publishedMetadata = generated.back().metadata;
        device->attach(node, deviceModelForNode(node));
        return device;
    }
    // A plain box device of the given size (a prop when `prop`).
    std::shared_ptr<Device> addBox(float width, float height, bool prop = false) {
        auto node = Node::make(BoxGeometry::make(width, height, 0.1), "Device");
        auto device = place(node);
        auto metadata = DeviceMetadata::makeDefault();
        if (prop) metadata.propKind = ScenePropKind::box;
        device->publishedMetadata = metadata;
        device->attach(node, nullptr);
        return device;
    }
    std::shared_ptr<Device> place(const std::shared_ptr<Node>& node) {
        auto transform = Node::make("transform");
        scene->rootNode()->addChildNode(transform);
        transform->addChildNode(node);
        auto device = Device::make();
        devices.push_back(device);
        return device;
    }
    static glm::vec3 position(const Device& d) { return d.deviceNode()->parent()->position(); }
    static glm::vec3 euler(const Device& d) { return d.deviceNode()->parent()->eulerAngles(); }
};

// The world box of a device's body (its shadow plane left out).
std::pair<glm::vec3, glm::vec3> worldBox(const Device& device) {
    glm::vec3 lo(1e9f), hi(-1e9f);
    const auto shadow = device.deviceModel() && device.deviceModel()->nodes ? device.deviceModel()->nodes->shadow : nullptr;
    device.deviceNode()->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        if (node == shadow) return false;
        if (!node->geometry()) return false;
        const BoundingBox box = node->geometry()->boundingBox();
        const glm::mat4 world = node->worldTransform();
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z);
            const glm::vec3 p(world * glm::vec4(corner, 1));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        return false;
    });
    return {lo, hi};
}

bool overlap(const std::pair<glm::vec3, glm::vec3>& a, const std::pair<glm::vec3, glm::vec3>& b) {
    for (int c = 0; c < 3; ++c)
        if (a.second[c] <= b.first[c] || b.second[c] <= a.first[c]) return false;
    return true;
}

class DeviceLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        pivora::testing::ensureTestApplication();
        undo->setGroupsByEvent(false);
        controller->undoManager = undo;
    }
    template <class F>
    void step(F&& edit) {
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
    }
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::shared_ptr<DeviceLayoutController> controller = std::make_shared<DeviceLayoutController>();
};

}  // namespace

TEST(DeviceLayoutSettings, Defaults) {
    const auto& grid = GridLayoutSettings::defaultSettings();
    EXPECT_EQ(grid.spacing, 1.0);
    EXPECT_EQ(grid.layoutMode, GridLayoutSettings::LayoutMode::grid);
    auto row = grid;
    row.layoutMode = GridLayoutSettings::LayoutMode::row;
    EXPECT_NE(row, grid);
    const CircleLayoutSettings circle;
    EXPECT_EQ(circle.rotation.y, 50.0);
    EXPECT_EQ(circle.radius, 10.0);
    auto broken = circle;
    broken.radius = std::nan("");
    EXPECT_NE(broken, broken);
}

TEST_F(DeviceLayoutTest, GridRowAndColumnPlacesFollowTheLargestDevicesSize) {
    Arrangement a;
    for (int i = 0; i < 5; ++i) a.addBox(0.8f, 1.6f);
    controller->applyGridLayout(a.devices, GridLayoutSettings::defaultSettings(), false, false, false);
    // Three columns, two rows, pitches 1.8 and 2.6.
    const glm::vec3 expected[] = {{-1.8f, 1.3f, 0}, {0, 1.3f, 0}, {1.8f, 1.3f, 0}, {-1.8f, -1.3f, 0}, {0, -1.3f, 0}};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(glm::distance(Arrangement::position(*a.devices[size_t(i)]), expected[i]), 0, 1e-5) << i;

    Arrangement row;
    for (int i = 0; i < 3; ++i) row.addBox(1, 1);
    auto settings = GridLayoutSettings::defaultSettings();
    settings.layoutMode = GridLayoutSettings::LayoutMode::row;
    settings.positionOffset = {0, 1, 0};
    controller->applyGridLayout(row.devices, settings, false, false, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Arrangement::position(*row.devices[size_t(i)]).x, -2.0 + 2.0 * i, 1e-5);
        EXPECT_NEAR(Arrangement::position(*row.devices[size_t(i)]).y, 0.1 * i, 1e-6);
    }
    settings.layoutMode = GridLayoutSettings::LayoutMode::column;
    settings.positionOffset = {};
    controller->applyGridLayout(row.devices, settings, false, false, false);
    EXPECT_NEAR(Arrangement::position(*row.devices[0]).y, 2.0, 1e-5);
    EXPECT_NEAR(Arrangement::position(*row.devices[2]).y, -2.0, 1e-5);
    for (const auto& d : row.devices) EXPECT_EQ(Arrangement::position(*d).x, 0);

    // Devices of different sizes: every cell takes the largest one's size, whichever comes first.
    Arrangement mixed;
    mixed.addBox(0.5f, 1);
    mixed.addBox(3, 2);
    mixed.addBox(0.5f, 1);
    settings.layoutMode = GridLayoutSettings::LayoutMode::row;
    controller->applyGridLayout(mixed.devices, settings, false, false, false);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Arrangement::position(*mixed.devices[size_t(i)]).x, -4.0 + 4.0 * i, 1e-5) << i;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_FALSE(overlap(worldBox(*mixed.devices[size_t(i)]), worldBox(*mixed.devices[size_t(j)]))) << i << " and " << j;

    // Props stay where they are.
    Arrangement withProp;
    withProp.addBox(1, 1);
    auto prop = withProp.addBox(1, 1, true);
    prop->deviceNode()->parent()->setPosition({7, 7, 7});
    controller->applyGridLayout(withProp.devices, GridLayoutSettings::defaultSettings(), false, false, false);
    EXPECT_EQ(Arrangement::position(*prop), glm::vec3(7, 7, 7));
}

TEST_F(DeviceLayoutTest, CirclePlacesAndTurnsEachDevice) {
    Arrangement a;
    for (int i = 0; i < 4; ++i) a.addBox(1, 1);
    CircleLayoutSettings settings;
    settings.rotation = {};
    step([&] { controller->applyCircleLayout(a.devices, settings, false); });
    const glm::vec3 places[] = {{10, 0, 0}, {0, 0, 10}, {-10, 0, 0}, {0, 0, -10}};
    const double turns[] = {kPi / 2, 0, -kPi / 2, -kPi};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(glm::distance(Arrangement::position(*a.devices[i]), places[i]), 0, 1e-4) << i;
        EXPECT_NEAR(Arrangement::euler(*a.devices[i]).y, turns[i], 1e-5) << i;
    }
    settings.circleFullness = 50;
    settings.positionOffset = {0, 1, 0};
    step([&] { controller->applyCircleLayout(a.devices, settings, false); });
    EXPECT_NEAR(Arrangement::position(*a.devices[3]).x, 10 * std::cos(3 * kPi / 4), 1e-4);
    EXPECT_NEAR(Arrangement::position(*a.devices[3]).y, 3, 1e-6);
    step([&] { controller->applyCircleLayout(a.devices, CircleLayoutSettings{}, false); });
    EXPECT_NEAR(Arrangement::euler(*a.devices[1]).y, 50.0, 1e-4) << "the default adds 50 radians";
}

TEST_F(DeviceLayoutTest, OneToTwelveDevicesNeverOverlap) {
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        Arrangement a;
        for (int i = 0; i < n; ++i) a.addGenerated(i % 3 == 2 ? "phone-punch" : "phone-island");
        auto grid = GridLayoutSettings::defaultSettings();
        grid.spacing = 0.005;  // tight, so that a wrong pitch shows
        CircleLayoutSettings circle;
        circle.radius = 0.5;
        circle.rotation = {};
        for (int layout = 0; layout < 2; ++layout) {
            if (layout == 0) controller->applyGridLayout(a.devices, grid, false, false, false);
            else step([&] { controller->applyCircleLayout(a.devices, circle, false); });
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    EXPECT_FALSE(overlap(worldBox(*a.devices[size_t(i)]), worldBox(*a.devices[size_t(j)])))
                        << (layout ? "circle " : "grid ") << i << " and " << j;
        }
    }
}

TEST_F(DeviceLayoutTest, CentringMovesEveryDeviceIncludingProps) {
    Arrangement a;
    auto only = a.addBox(0.5f, 2);
    only->deviceNode()->parent()->setPosition({3, 4, 5});
    controller->centerDevices(a.devices, true, true, false);
    EXPECT_EQ(Arrangement::position(*only), glm::vec3(0, 0, 5));
    auto prop = a.addBox(1, 1, true);
    prop->deviceNode()->parent()->setPosition({4, 0, 0});
    controller->centerDevices(a.devices, true, false, false);
    // The combined extent, from the narrow device's left edge to the prop's right edge, is centred.
    EXPECT_NEAR((Arrangement::position(*only).x - 0.25f) + (Arrangement::position(*prop).x + 0.5f), 0, 1e-5);
    EXPECT_NEAR(Arrangement::position(*prop).x - Arrangement::position(*only).x, 4, 1e-5);
    EXPECT_EQ(undo->undoCount(), 0u) << "centring leaves no undo step";
}

TEST_F(DeviceLayoutTest, PlacementsUndoAndDragsLeaveOneStep) {
    Arrangement a;
    for (int i = 0; i < 3; ++i) a.addBox(1, 1);
    for (size_t i = 0; i < 3; ++i) a.devices[i]->deviceNode()->parent()->setPosition({float(i), 5, 0});
    const glm::mat4 start = a.devices[2]->deviceNode()->parent()->transform();

    step([&] { controller->applyCircleLayout(a.devices, CircleLayoutSettings{}, false); });
    EXPECT_EQ(undo->undoCount(), 1u);
    undo->undo();
    EXPECT_EQ(a.devices[2]->deviceNode()->parent()->transform(), start);

    // A grid drag: many steps, one undo back to the settings at its start.
    auto across = GridLayoutSettings::defaultSettings();
    across.layoutMode = GridLayoutSettings::LayoutMode::row;
    controller->gridSettings = across;
    const auto initial = controller->gridSettings.get();
    step([&] {
        controller->beginGridDrag();
        for (double spacing : {1.5, 2.0, 2.5}) {
            auto s = controller->gridSettings.get();
            s.spacing = spacing;
            controller->gridSettings = s;
            controller->applyGridLayout(a.devices, s, true, true, true);
        }
        controller->endDrag(a.devices);
    });
    EXPECT_FALSE(controller->isDragging());
    EXPECT_EQ(controller->gridSettings.get().spacing, 2.5);
    EXPECT_NEAR(Arrangement::position(*a.devices[2]).x, 3.5, 1e-5);
    undo->undo();
    EXPECT_EQ(controller->gridSettings.get(), initial);
    EXPECT_NEAR(Arrangement::position(*a.devices[2]).x, 2.0, 1e-5);

    // A released controller takes its undo steps with it.
    step([&] { controller->applyCircleLayout(a.devices, CircleLayoutSettings{}, false); });
    ASSERT_TRUE(undo->canUndo());
    controller.reset();
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(DeviceLayoutTest, GridLayoutViewEditsTheBoundSettings) {
    int changes = 0, starts = 0, ends = 0;
    GridLayoutView view(
        3, {[this] { return controller->gridSettings.get(); }, [this](const GridLayoutSettings& s) { controller->gridSettings = s; }},
        {[&] { ++changes; }, [&] { ++starts; }, [&] { ++ends; }});
    view.modeButton(GridLayoutSettings::LayoutMode::row)->click();
    EXPECT_EQ(controller->gridSettings.get().layoutMode, GridLayoutSettings::LayoutMode::row);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(view.modeButton(GridLayoutSettings::LayoutMode::row)->isChecked());
    view.resetButton()->click();
    EXPECT_EQ(controller->gridSettings.get(), GridLayoutSettings::defaultSettings());
    EXPECT_EQ(changes, 2);
    view.resetButton()->click();
    EXPECT_EQ(changes, 2) << "resetting the defaults changes nothing";

    auto* spacing = view.fields()[0];
    EXPECT_EQ(spacing->label()->text(), "Spacing");
    spacing->beginDrag();
    spacing->dragBy(10);
    spacing->dragBy(20);
    spacing->endDrag();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(changes, 4);
    EXPECT_GT(controller->gridSettings.get().spacing, 1.0);

    struct Range {
        size_t field;
        double top;
    } ranges[] = {{0, 50}, {1, 5}, {3, 5}, {4, 15}, {6, 15}};
    for (const auto& r : ranges) {
        view.fields()[r.field]->enterValue(1000);
        EXPECT_EQ(view.fields()[r.field]->value(), r.top) << r.field;
    }
    view.fields()[7]->enterValue(1000);
    EXPECT_EQ(controller->gridSettings.get().positionOffset.x, 1000) << "position offsets have no range";
}
