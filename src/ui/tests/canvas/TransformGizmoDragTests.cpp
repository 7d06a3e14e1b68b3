// The transform gizmo driven by mouse events on the window canvas's scene view: a move along an axis
// stays on it and snaps to a peer's position, equal spacing puts a device midway between two, a
// rotation turns by the swept angle and snaps to 45° steps, the lid ring opens a laptop's lid
// within its limits, Escape puts everything back, and each finished drag is one undo step. Also the
// canvas's pan gestures, which go through the window's translation model.
#include "canvas/gizmo/TransformGizmos.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/Shared.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/contact/DeviceContactPreparation.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/DocumentCanvas.h"
#include "ui/canvas/RotationWidgetView.h"
#include "ui/canvas/TransformGizmoOverlayView.h"
#include "platform/foundation/NotificationCenter.h"

#include "ui/tests/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace pivora {
namespace {

void drain(int milliseconds = 0) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < milliseconds);
}

using Type = TransformGizmoTransformType;

class TransformGizmoDragTest : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& scenes) {
        testing::ensureTestApplication();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
        registerDocumentCodingSupport();
        installDeviceStateHooks();
        document = Document::make();
        state()->setDeviceScene(makeDeviceScene(scenes.front()));
        canvas = std::make_unique<DocumentCanvas>();
        // Hidden: nothing is drawn, while hit tests and projections use the widget's size.
        canvas->view()->resize(800, 600);
        canvas->setShared(document->shared());
        for (int i = 0; i < 200 && state()->values().sceneAssemblyProgress != SceneAssemblyProgress::didFinish; ++i)
            drain(10);
        ASSERT_TRUE(controller()->isSceneAssembled()) << int(state()->values().sceneAssemblyProgress);
        for (size_t i = 1; i < scenes.size(); ++i) controller()->deviceDelegate()->loadDeviceScene(scenes[i]);
        drain();
        ASSERT_EQ(devices().size(), scenes.size());
        undo()->removeAllActions();
    }
    void TearDown() override {
        if (canvas) canvas->prepareForDocumentClose();
        canvas.reset();
        drain();
    }

    std::shared_ptr<PivoraState> state() const { return document->shared()->pivoraState(); }
    const std::shared_ptr<CanvasViewController>& controller() const { return canvas->controller(); }
    TransformGizmos& gizmo() const { return *controller()->gizmo(); }
    std::vector<std::shared_ptr<Device>> devices() const { return shownDevicesOf(*state()); }
    static std::shared_ptr<Node> holder(const std::shared_ptr<Device>& device) { return device->deviceNode()->parent(); }
    // Puts a device's transform node at a world position, upright, as the document's placement.
    void place(const std::shared_ptr<Device>& device, glm::vec3 position) {
        auto node = holder(device);
        node->setEulerAngles(glm::vec3(0));
        node->setWorldPosition(position);
        device->applyNodeTransformIfChanged(
            {glm::dvec3(node->position()), glm::dvec3(node->eulerAngles()), double(node->scale().x)});
    }
    // The first move of a device measures its body in the background and moves unsnapped; presses
    // until the body is ready, as a user's second drag would find it.
    void pressUntilSnapping(glm::dvec2 at) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            press(at);
            if (gizmo().translationSnapState()) return;
            release(at);
            drain(20);
        }
        FAIL() << "the body never became ready for snapping";
    }
    void select(const std::shared_ptr<Device>& device) {
        controller()->selectDevice(device, DeviceSelectionSource::canvas);
        ASSERT_EQ(gizmo().targetNode(), holder(device));
        ASSERT_TRUE(gizmo().overlayModel().snapshot.get().isVisible);
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        auto* view = canvas->view();
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(view, &event);
    }
    void press(glm::dvec2 at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, {at.x, at.y}, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void moveTo(glm::dvec2 at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, {at.x, at.y}, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(glm::dvec2 at) { send(QEvent::MouseButtonRelease, {at.x, at.y}, Qt::LeftButton, Qt::NoButton); }
    // Moves the pointer in steps, as a hand would.
    void dragTo(glm::dvec2 from, glm::dvec2 to, int steps = 6) {
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * (double(i) / steps));
    }
    const TransformGizmoOverlayArrow& arrow(TransformGizmoAxis axis) const {
        for (const auto& a : gizmo().overlayModel().snapshot.get().arrows)
            if (a.axis == axis) return a;
        throw std::runtime_error("no arrow");
    }
    const TransformGizmoOverlayRing& ring(TransformGizmoAxis axis, bool lid) const {
        for (const auto& r : gizmo().overlayModel().snapshot.get().rings)
            if (r.axis == axis && r.isLid == lid) return r;
        throw std::runtime_error("no ring");
    }
    std::shared_ptr<UndoManager> undo() const { return document->undoManager(); }
    // A box prop beside the phone, selected.
    std::shared_ptr<Device> addSelectedBoxProp() {
        auto boxNode = Node::make(BoxGeometry::make(6, 6, 6), "Box");
        auto transform = Node::make("Box holder");
        transform->addChildNode(boxNode);
        controller()->devicesNode()->addChildNode(transform);
        auto prop = Device::make();
        auto metadata = DeviceMetadata::makeDefault();
        metadata.propKind = ScenePropKind::box;
        prop->publishedMetadata = metadata;
        prop->attach(boxNode, nullptr, state());
        prop->connected = true;
        prop->delegate = controller()->deviceDelegate();
        auto shown = state()->values().shownDevices;
        shown.push_back(prop);
        state()->setShownDevices(shown);
        place(prop, {-8, 0, 0});
        place(devices()[0], {8, 0, 0});
        select(prop);
        return prop;
    }
    static std::shared_ptr<BoxGeometry> boxOf(const std::shared_ptr<Device>& prop) {
        return std::dynamic_pointer_cast<BoxGeometry>(prop->deviceNode()->geometry());
    }
    // The selected box's kept edge handle that stretches along an axis.
    std::optional<TransformGizmoPropMidpoint> edgeHandle(TransformGizmoAxis axis) const {
        const auto& bounds = gizmo().overlayModel().snapshot.get().propBounds;
        if (!bounds) return std::nullopt;
        for (const auto& m : bounds->midpoints)
            if (m.axis == axis) return m;
        return std::nullopt;
    }
    glm::dvec2 projected(const glm::dvec3& world) const {
        const auto p = controller()->projectPoint(glm::vec3(world));
        return p ? glm::dvec2(p->x, p->y) : glm::dvec2(NAN);
    }
    static double centreX(const std::shared_ptr<Device>& device) {
        const auto box = device->deviceNode()->worldBoundingBox();
        return (box.min.x + box.max.x) / 2;
    }

    QTemporaryDir home;
    std::shared_ptr<Document> document;
    std::unique_ptr<DocumentCanvas> canvas;
};

TEST_F(TransformGizmoDragTest, AxisMoveStaysOnItsAxisSnapsToAPeerAndIsOneUndoStep) {
    start({"phone", "phone"});
    auto moving = devices()[0], peer = devices()[1];
    // The peer stands where the moving device's centre, lined up with it, is far from the canvas's
    // centre and third lines, so only the peer can capture the move.
    place(moving, {9, -2, 0});
    float peerX = 0;
    for (float x : {-4.f, -2.f, 0.f, 2.f, 4.f, -6.f, 6.f}) {
        const auto box = moving->deviceNode()->worldBoundingBox();
        const auto p = controller()->projectPoint((box.min + box.max) * 0.5f + glm::vec3(x - 9, 0, 0));
        ASSERT_TRUE(p);
        const double w = canvas->view()->width();
        if (std::abs(p->x - w / 2) > 25 && std::abs(p->x - w / 3) > 25 && std::abs(p->x - 2 * w / 3) > 25) {
            peerX = x;
            break;
        }
    }
    place(peer, {peerX, 14, 0});
    select(moving);
    const glm::vec3 before = holder(moving)->worldPosition();

    // Press the x arrow halfway along and drag left until the unsnapped position is 2 points short
    // of the peer's x: the move holds y and z and lands exactly on the peer's x.
    const auto& x = arrow(TransformGizmoAxis::x);
    const glm::dvec2 grab = (x.start + x.end) / 2.0;
    // Setting the device up measured its body in the background; once that is done the very first
    // press can snap.
    for (int i = 0; i < 500 && isPreparingContacts(*moving); ++i) drain(10);
    ASSERT_FALSE(isPreparingContacts(*moving));
    press(grab);
    ASSERT_TRUE(canvas->view()->isDraggingGizmo());
    ASSERT_TRUE(gizmo().translationDragState());
    EXPECT_TRUE(gizmo().translationSnapState()) << "the body was measured when the device was set up";
    release(grab);
    EXPECT_FALSE(undo()->canUndo()) << "a press without a move changes nothing";
    pressUntilSnapping(grab);
    const double unitsPerPoint = gizmo().translationDragState()->worldDeltaPerScreenX.x;
    ASSERT_GT(std::abs(unitsPerPoint), 1e-4);
    const double pointsToPeer = (peerX - 9) / unitsPerPoint;
    const double sign = pointsToPeer < 0 ? -1 : 1;
    auto shortOfPeer = [&](double points) { return grab + glm::dvec2(pointsToPeer - sign * points, 0); };
    dragTo(grab, shortOfPeer(2));
    glm::vec3 now = holder(moving)->worldPosition();
    EXPECT_FLOAT_EQ(now.y, before.y);
    EXPECT_FLOAT_EQ(now.z, before.z);
    EXPECT_NEAR(now.x, peerX, 1e-4) << "snapped onto the peer's x";
    EXPECT_FALSE(gizmo().overlayModel().dragFeedback.get().deviceAlignments.empty()) << "the alignment is shown";

    // 15 points short of it is out of reach: the device follows the pointer.
    moveTo(shortOfPeer(15));
    now = holder(moving)->worldPosition();
    EXPECT_NEAR(now.x, peerX + 15 * std::abs(unitsPerPoint), 1e-3);
    EXPECT_FLOAT_EQ(now.y, before.y);
    // Back within 6 points it snaps again; Option suspends snapping.
    moveTo(shortOfPeer(4));
    EXPECT_NEAR(holder(moving)->worldPosition().x, peerX, 1e-4);
    moveTo(shortOfPeer(4), Qt::AltModifier);
    EXPECT_NEAR(holder(moving)->worldPosition().x, peerX + 4 * std::abs(unitsPerPoint), 1e-3);
    moveTo(shortOfPeer(2));
    release(shortOfPeer(2));
    EXPECT_FALSE(canvas->view()->isDraggingGizmo());
    EXPECT_TRUE(gizmo().overlayModel().dragFeedback.get() == TransformGizmoDragFeedback::empty());

    // The document has the new placement, and one undo step puts it back.
    EXPECT_NEAR(moving->deviceNodeTransform.get().position.x, holder(moving)->position().x, 1e-6);
    EXPECT_TRUE(state()->values().devicesHaveBeenUserTransformed);
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(undo()->undoActionName(), "Move Device");
    undo()->undo();
    drain();
    EXPECT_NEAR(holder(moving)->worldPosition().x, before.x, 1e-4);
    EXPECT_NEAR(moving->deviceNodeTransform.get().position.x, before.x, 1e-4);
    EXPECT_EQ(gizmo().targetNode(), holder(moving)) << "the gizmo stays on the device";
    undo()->redo();
    drain();
    EXPECT_NEAR(holder(moving)->worldPosition().x, peerX, 1e-4);
}

TEST_F(TransformGizmoDragTest, ABodyNotYetMeasuredMovesUnsnappedFirstAndIsMeasuredForTheNextMove) {
    start({"phone"});
    auto prop = addSelectedBoxProp();  // put in place without a set-up: nothing measured its box yet
    ASSERT_FALSE(isPreparingContacts(*prop));
    const auto& x = arrow(TransformGizmoAxis::x);
    const glm::dvec2 grab = (x.start + x.end) / 2.0;
    press(grab);
    ASSERT_TRUE(gizmo().translationDragState());
    EXPECT_FALSE(gizmo().translationSnapState()) << "the first move starts measuring the body";
    EXPECT_TRUE(isPreparingContacts(*prop));
    release(grab);
    pressUntilSnapping(grab);
    release(grab);
}

// A move along y snaps the device's lowest edge onto a peer's lowest edge (a box of another
// height, so the bottom line is not the peer's position), and shows that alignment.
TEST_F(TransformGizmoDragTest, AMoveAlongYSnapsTheBottomOntoAPeersBottomEdge) {
    start({"phone"});
    auto prop = addSelectedBoxProp();
    auto phone = devices()[0];
    // Measure the box as a peer: its first move prepares its body.
    {
        const auto& x = arrow(TransformGizmoAxis::x);
        const glm::dvec2 grab = (x.start + x.end) / 2.0;
        pressUntilSnapping(grab);
        release(grab);
    }
    place(phone, {8, 6, 0});
    select(phone);
    const auto& y = arrow(TransformGizmoAxis::y);
    const glm::dvec2 grab = (y.start + y.end) / 2.0;
    pressUntilSnapping(grab);
    const auto& snap = *gizmo().translationSnapState();
    std::optional<double> bottomHeight;
    for (const auto& target : snap.targets)
        if (const auto* device = std::get_if<TransformGizmoDeviceAlignmentSnapshot>(&target.value))
            if (device->kind.isBottom()) bottomHeight = device->originOffset;
    ASSERT_TRUE(bottomHeight) << "both bodies are measured";
    ASSERT_GT(std::abs(*bottomHeight), 1) << "the bottom line is not the box's position";
    const double unitsPerPoint = gizmo().translationDragState()->worldDeltaPerScreenY.y;
    ASSERT_GT(std::abs(unitsPerPoint), 1e-4);
    const double points = (*bottomHeight - 6) / unitsPerPoint;
    const double sign = points < 0 ? -1 : 1;
    const glm::dvec2 near = grab + glm::dvec2(0, points - sign * 2);
    dragTo(grab, near);
    EXPECT_NEAR(holder(phone)->worldPosition().y, *bottomHeight, 1e-4) << "the lowest edges meet";
    EXPECT_FLOAT_EQ(holder(phone)->worldPosition().x, 8);
    const auto& alignments = gizmo().overlayModel().dragFeedback.get().deviceAlignments;
    EXPECT_TRUE(std::any_of(alignments.begin(), alignments.end(), [](const auto& a) { return a.kind.isBottom(); }));
    release(near);
    EXPECT_EQ(undo()->undoActionName(), "Move Device");
}

TEST_F(TransformGizmoDragTest, EqualSpacingPutsADeviceMidwayBetweenTwo) {
    start({"phone", "phone", "phone"});
    auto left = devices()[0], right = devices()[1], moving = devices()[2];
    place(left, {-16, -4, 0});
    place(right, {10, -4, 0});
    place(moving, {5, 9, 0});
    select(moving);
    const auto& x = arrow(TransformGizmoAxis::x);
    const glm::dvec2 grab = (x.start + x.end) / 2.0;
    pressUntilSnapping(grab);
    ASSERT_TRUE(gizmo().translationSnapState()->spacing);
    EXPECT_FALSE(gizmo().translationSnapState()->spacingTargets.empty());
    // Midway is where the centres are: −3. Stop 3 points short of it.
    const double unitsPerPoint = gizmo().translationDragState()->worldDeltaPerScreenX.x;
    const double midway = (centreX(left) + centreX(right)) / 2;
    const double offset = centreX(moving) - holder(moving)->worldPosition().x;
    const double target = midway - offset;
    const glm::dvec2 near = grab + glm::dvec2((target - 5) / unitsPerPoint + 3, 0);
    dragTo(grab, near);
    const auto l = left->deviceNode()->worldBoundingBox(), r = right->deviceNode()->worldBoundingBox(),
               m = moving->deviceNode()->worldBoundingBox();
    EXPECT_NEAR(m.min.x - l.max.x, r.min.x - m.max.x, 1e-3) << "equal gaps on both sides";
    const auto& spacing = gizmo().overlayModel().dragFeedback.get().spacing;
    ASSERT_EQ(spacing.size(), 2u) << "both gaps are shown";
    EXPECT_TRUE(spacing[0].matched && spacing[1].matched);
    EXPECT_FALSE(gizmo().overlayModel().dragFeedback.get().verticalGuide) << "no guides while spacing holds";
    release(near);
    EXPECT_EQ(undo()->undoActionName(), "Move Device");
}

TEST_F(TransformGizmoDragTest, RotationTurnsBySweptAngleSnapsTo45AndEscapeRestores) {
    start({"phone"});
    auto device = devices()[0];
    place(device, {0, 0, 0});
    select(device);
    // The z ring faces this camera: an open circle.
    const auto& z = ring(TransformGizmoAxis::z, false);
    const glm::dvec2 grab = z.samples[10].point;
    press(grab);
    ASSERT_EQ(gizmo().currentTransformType(), Type::rotate);
    ASSERT_TRUE(gizmo().rotationDragState());
    ASSERT_TRUE(gizmo().rotationDragState()->ring.indicator);
    const auto indicator = *gizmo().rotationDragState()->ring.indicator;
    const double start = indicator.startDegrees;
    auto sweep = [&](double degrees) {
        for (int i = 1; i <= 8; ++i) moveTo(indicator.dialPoint(start + degrees * i / 8));
    };
    auto turned = [&] { return (holder(device)->eulerAngles().z - 0.0) * 180 / std::numbers::pi - start; };
    sweep(30);
    EXPECT_NEAR(turned(), 30, 0.5) << "the angle the pointer swept";
    EXPECT_NEAR(holder(device)->eulerAngles().x, 0, 1e-6);
    EXPECT_NEAR(holder(device)->eulerAngles().y, 0, 1e-6);
    ASSERT_TRUE(gizmo().overlayModel().dragFeedback.get().rotation) << "the dial shows";
    moveTo(indicator.dialPoint(start + 43.2));
    EXPECT_NEAR(turned(), 45, 1e-4) << "captured to the 45° step";
    ASSERT_TRUE(gizmo().overlayModel().dragFeedback.get().rotation->capture);
    moveTo(indicator.dialPoint(start + 49));
    EXPECT_NEAR(turned(), 45, 1e-4) << "held within 5°";
    moveTo(indicator.dialPoint(start + 52));
    EXPECT_NEAR(turned(), 52, 0.5) << "released beyond 5°";

    // Escape puts the device back and the release that follows does nothing.
    const bool couldUndo = undo()->canUndo();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas->view(), &escape);
    EXPECT_NEAR(turned(), 0, 1e-4);
    release(indicator.dialPoint(start + 52));
    EXPECT_NEAR(turned(), 0, 1e-4);
    EXPECT_EQ(undo()->canUndo(), couldUndo) << "a cancelled drag leaves no undo step";
    EXPECT_FALSE(gizmo().overlayModel().activeHandle.get());

    // A finished rotation is one "Rotate Device" step.
    press(grab);
    sweep(30);
    release(indicator.dialPoint(start + 30));
    EXPECT_EQ(undo()->undoActionName(), "Rotate Device");
    EXPECT_NEAR(device->deviceNodeTransform.get().rotation.z, holder(device)->eulerAngles().z, 1e-6);
    undo()->undo();
    drain();
    EXPECT_NEAR(turned(), 0, 1e-4);
}

TEST_F(TransformGizmoDragTest, EscapeDuringAMoveRestoresThePlacement) {
    start({"phone"});
    auto device = devices()[0];
    place(device, {2, 1, 0});
    select(device);
    const glm::vec3 before = holder(device)->worldPosition();
    const auto& y = arrow(TransformGizmoAxis::y);
    const glm::dvec2 grab = (y.start + y.end) / 2.0;
    press(grab);
    dragTo(grab, grab + glm::dvec2(0, -60));
    ASSERT_GT(glm::length(holder(device)->worldPosition() - before), 0.5f);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas->view(), &escape);
    moveTo(grab + glm::dvec2(0, -90));
    release(grab + glm::dvec2(0, -90));
    EXPECT_EQ(holder(device)->worldPosition(), before);
    EXPECT_NEAR(device->deviceNodeTransform.get().position.y, holder(device)->position().y, 1e-6);
    EXPECT_FALSE(undo()->canUndo());
}

// S in the middle of a move turns the rest of the drag into a scale along the dragged axis: the
// position stops where the move left it, only that axis's scale component changes, from where the
// pointer was at the switch, and the drag is one "Scale Device" step.
TEST_F(TransformGizmoDragTest, SDuringAMoveScalesAlongTheDraggedAxisAsOneStep) {
    start({"phone"});
    auto device = devices()[0];
    place(device, {0, 0, 0});
    select(device);
    const auto& y = arrow(TransformGizmoAxis::y);
    const glm::dvec2 grab = (y.start + y.end) / 2.0;
    const glm::dvec2 outward = glm::normalize(y.end - y.start);
    press(grab);
    dragTo(grab, grab + outward * 20.0);
    const glm::vec3 moved = holder(device)->worldPosition();
    ASSERT_GT(moved.y, 0.05f) << "the move went up the y arrow";
    ASSERT_EQ(holder(device)->scale(), glm::vec3(1));

    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
    QApplication::sendEvent(canvas->view(), &s);
    EXPECT_EQ(gizmo().currentTransformType(), Type::scale);
    moveTo(grab + outward * 200.0);
    EXPECT_EQ(holder(device)->scale(), glm::vec3(1)) << "the first step after S only takes the pointer's place";
    dragTo(grab + outward * 200.0, grab + outward * 260.0);
    const glm::vec3 scaled = holder(device)->scale();
    EXPECT_GT(scaled.y, 1.01f) << "dragging outward along the arrow grows the y scale";
    EXPECT_EQ(scaled.x, 1);
    EXPECT_EQ(scaled.z, 1);
    EXPECT_EQ(holder(device)->worldPosition(), moved) << "the position stays where the move left it";
    EXPECT_NEAR(device->deviceNodeTransform.get().scale, scaled.y, 1e-6) << "the device takes the dragged component";
    release(grab + outward * 260.0);
    EXPECT_EQ(undo()->undoActionName(), "Scale Device");
    undo()->undo();
    drain();
    EXPECT_NEAR(device->deviceNodeTransform.get().scale, 1, 1e-6);
    EXPECT_NEAR(device->deviceNodeTransform.get().position.y, 0, 1e-5);
}

TEST_F(TransformGizmoDragTest, LidRingOpensTheLidWithinItsLimitsAsOneUndoStep) {
    start({"laptop"});
    auto laptop = devices()[0];
    place(laptop, {0, 0, 0});
    select(laptop);
    const auto frame = gizmo().lidHandleFrame();
    ASSERT_TRUE(frame);
    const auto hinge = laptop->deviceModel()->nodes->hinge;
    const double before = hinge->eulerAngles().x;
    const auto& lidConfig = *laptop->metadata().lidConfig;
    const double lo = std::min(*lidConfig.minRotation, *lidConfig.maxRotation);
    const double hi = std::max(*lidConfig.minRotation, *lidConfig.maxRotation);

    const auto& lid = ring(frame->axis, true);
    // Grab the lid ring where no other handle is nearer.
    glm::dvec2 grab = lid.samples.front().point;
    for (const auto& sample : lid.samples) {
        const auto hit = gizmo().hitTest(true, {sample.point.x, sample.point.y});
        if (hit && hit->isLid) {
            grab = sample.point;
            break;
        }
    }
    press(grab);
    ASSERT_TRUE(gizmo().lidDragState());
    const auto indicator = *gizmo().lidDragState()->ring.indicator;
    const double startDegrees = indicator.startDegrees;
    // Turn 20° one way, then far past both limits.
    for (int i = 1; i <= 6; ++i) moveTo(indicator.dialPoint(startDegrees - 20.0 * i / 6));
    const double opened = hinge->eulerAngles().x;
    EXPECT_GT(std::abs(opened - before), 0.1) << "the lid turned";
    EXPECT_GE(opened, lo - 1e-6);
    EXPECT_LE(opened, hi + 1e-6);
    for (int i = 1; i <= 36; ++i) moveTo(indicator.dialPoint(startDegrees - 20 - 10.0 * i));
    EXPECT_GE(hinge->eulerAngles().x, lo - 1e-6);
    EXPECT_LE(hinge->eulerAngles().x, hi + 1e-6);
    for (int i = 1; i <= 6; ++i) moveTo(indicator.dialPoint(startDegrees - 20.0 * i / 6));
    release(indicator.dialPoint(startDegrees - 20));
    EXPECT_FALSE(gizmo().lidDragState());
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(undo()->undoActionName(), "Change Rotation");
    const double committed = hinge->eulerAngles().x;
    ASSERT_TRUE(state()->baseLidRotation(laptop->id()));
    // The hinge keeps its angle in single precision.
    EXPECT_NEAR(*state()->baseLidRotation(laptop->id()), committed, 1e-6);
    undo()->undo();
    drain();
    EXPECT_NEAR(hinge->eulerAngles().x, before, 1e-6);
}

TEST_F(TransformGizmoDragTest, OptionDragMovesACopyThatOneUndoTakesAway) {
    start({"phone"});
    auto source = devices()[0];
    place(source, {0, 0, 0});
    select(source);
    const glm::vec3 sourceAt = holder(source)->worldPosition();
    const auto& x = arrow(TransformGizmoAxis::x);
    const glm::dvec2 grab = (x.start + x.end) / 2.0;

    // Option-press and release without moving makes nothing.
    press(grab, Qt::AltModifier);
    EXPECT_TRUE(gizmo().duplicationPending());
    moveTo(grab, Qt::AltModifier);
    release(grab);
    EXPECT_EQ(devices().size(), 1u);
    EXPECT_FALSE(undo()->canUndo());

    // Dragging makes the copy, selects it and moves it; the source stays.
    press(grab, Qt::AltModifier);
    dragTo(grab, grab + glm::dvec2(40, 0));
    ASSERT_EQ(devices().size(), 2u);
    auto copy = devices()[1];
    EXPECT_EQ(state()->values().selectedDevice, copy);
    EXPECT_EQ(gizmo().targetNode(), holder(copy));
    release(grab + glm::dvec2(40, 0));
    EXPECT_EQ(holder(source)->worldPosition(), sourceAt);
    EXPECT_GT(glm::length(holder(copy)->worldPosition() - sourceAt), 0.5f);
    EXPECT_FLOAT_EQ(holder(copy)->worldPosition().y, sourceAt.y) << "the copy moved along x only";
    EXPECT_EQ(undo()->undoActionName(), "Duplicate Device");
    undo()->undo();
    drain();
    EXPECT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0], source);
    EXPECT_EQ(holder(source)->worldPosition(), sourceAt);
}

TEST_F(TransformGizmoDragTest, EscapeDuringAnOptionDragTakesTheCopyAway) {
    start({"phone"});
    auto source = devices()[0];
    place(source, {0, 0, 0});
    select(source);
    const auto& x = arrow(TransformGizmoAxis::x);
    const glm::dvec2 grab = (x.start + x.end) / 2.0;
    press(grab, Qt::AltModifier);
    dragTo(grab, grab + glm::dvec2(40, 0));
    ASSERT_EQ(devices().size(), 2u);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas->view(), &escape);
    release(grab + glm::dvec2(40, 0));
    EXPECT_EQ(devices().size(), 1u);
    EXPECT_EQ(state()->values().selectedDevice, source);
    EXPECT_EQ(gizmo().targetNode(), holder(source));
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(TransformGizmoDragTest, AMoveWhileKeyframesAreEditedChangesTheSelectedUnitAsOneStep) {
    start({"phone"});
    auto device = devices()[0];
    place(device, {0, 0, 0});
    // Two movement stops; the first is selected on the timeline and auto-animation is on.
    auto first = DeviceTransformAnimationUnit::make(), second = DeviceTransformAnimationUnit::make();
    first->position = glm::dvec3(holder(device)->position());
    second->position = first->position + glm::dvec3(0, 5, 0);
    state()->setTransformAnimationUnitsByDevice({{device->id(), {first, second}}});
    state()->setAutoAnimationMode(true);
    const auto units = state()->transformAnimationUnitsByDevice().at(device->id());
    state()->setSelectedDeviceTransformAnimationUnits(TransformUnitsByDevice{{device->id(), {units[0]}}});
    undo()->removeAllActions();
    select(device);
    const glm::dvec3 firstBefore = units[0]->position, secondBefore = units[1]->position;

    const auto& x = arrow(TransformGizmoAxis::x);
    const glm::dvec2 grab = (x.start + x.end) / 2.0;
    press(grab);
    const glm::dvec2 end = grab + glm::normalize(x.end - x.start) * 50.0;
    dragTo(grab, end);
    release(end);
    const auto now = state()->transformAnimationUnitsByDevice().at(device->id());
    EXPECT_GT(std::abs(now[0]->position.x - firstBefore.x), 0.5) << "the selected stop moved with the drag";
    EXPECT_NEAR(now[0]->position.y, firstBefore.y, 1e-6);
    EXPECT_EQ(now[1]->position, secondBefore) << "the other stop stays";
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(undo()->undoActionName(), "Change Device Animation Keyframe");
    undo()->undo();
    drain();
    EXPECT_NEAR(state()->transformAnimationUnitsByDevice().at(device->id())[0]->position.x, firstBefore.x, 1e-6);
    EXPECT_FALSE(undo()->canUndo()) << "the drag was one step";
}

TEST_F(TransformGizmoDragTest, TheRotationWidgetTurnsTheCameraRigInSteps) {
    start({"phone"});
    auto* widget = canvas->rotationWidget();
    ASSERT_TRUE(widget);
    auto rig = controller()->rigNode();
    rig->setEulerAngles(glm::vec3(0));
    int posted = 0;
    [[maybe_unused]] auto token = document->shared()->notificationCenter()->addObserver("rs.cameraSettingsChanged",
                                                                        [&](const Notification&) { ++posted; });
    auto click = [&](RotationType type, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at = widget->buttonRect(type).center();
        QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(widget, &event);
    };
    const double coarse = std::numbers::pi / 8, fine = std::numbers::pi / 40;
    click(RotationType::top);
    EXPECT_NEAR(rig->eulerAngles().x, coarse, 1e-6) << "22.5° about x";
    click(RotationType::leading, Qt::ShiftModifier);
    EXPECT_NEAR(rig->eulerAngles().y, fine, 1e-6) << "4.5° with Shift";
    click(RotationType::topLeading);
    EXPECT_NEAR(rig->eulerAngles().z, -coarse, 1e-6);
    EXPECT_EQ(posted, 3) << "each step ends the camera edit";
    EXPECT_EQ(document->shared()->userIsMovingCamera.get(), CameraInteraction::notInteracting);
    click(RotationType::middle);
    EXPECT_EQ(rig->eulerAngles(), glm::vec3(0)) << "the centre puts the rig back";
    // The keyboard's commands step the same model.
    EXPECT_EQ(rotationTypeForCommand("camera.rotate.z.down.small"), RotationType::topLeading);
    EXPECT_FALSE(rotationTypeForCommand("camera.rotate"));
    ASSERT_TRUE(canvas->stepRotationModel(RotationKind::yDown, true));
    EXPECT_NEAR(rig->eulerAngles().y, -fine, 1e-6);
}

TEST_F(TransformGizmoDragTest, APropCornerDragScalesThePropUniformlyAsOneStep) {
    start({"phone"});
    auto prop = addSelectedBoxProp();

    const auto& bounds = gizmo().overlayModel().snapshot.get().propBounds;
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->edges.size(), 12u) << "a box's outline";
    ASSERT_FALSE(bounds->corners.empty());
    const auto corner = bounds->corners.front();
    const auto origin = controller()->projectPoint(holder(prop)->worldPosition());
    ASSERT_TRUE(origin);
    const glm::dvec2 o(origin->x, origin->y);

    // Dragging the corner out by its own distance from the prop's origin scales the prop up (by
    // less than 2 under this perspective camera: the corner comes nearer) with the corner staying
    // under the pointer.
    press(corner.point);
    ASSERT_TRUE(gizmo().propScaleDrag());
    EXPECT_EQ(gizmo().currentTransformType(), Type::scale);
    const glm::dvec2 target = o + 2.0 * (corner.point - o);
    dragTo(corner.point, target);
    const glm::vec3 scale = holder(prop)->scale();
    EXPECT_GT(scale.x, 1.5);
    EXPECT_EQ(scale.x, scale.y);
    EXPECT_EQ(scale.x, scale.z);
    const glm::vec3 centre = holder(prop)->worldPosition();
    const auto cornerNow = controller()->projectPoint(centre + scale.x * (glm::vec3(corner.world) - centre));
    ASSERT_TRUE(cornerNow);
    EXPECT_NEAR(cornerNow->x, target.x, 1.5);
    EXPECT_NEAR(cornerNow->y, target.y, 1.5);
    // Past the origin the scale stops at its floor, never mirrored.
    dragTo(target, o - (corner.point - o));
    EXPECT_NEAR(holder(prop)->scale().x, 0.01, 1e-6);
    dragTo(o - (corner.point - o), target);
    release(target);
    EXPECT_EQ(undo()->undoActionName(), "Scale Device");
    EXPECT_NEAR(prop->deviceNodeTransform.get().scale, holder(prop)->scale().x, 1e-6);
    undo()->undo();
    drain();
    EXPECT_NEAR(holder(prop)->scale().x, 1, 1e-6);
}

// An edge handle of a box stretches the box along its axis with the handle under the pointer, the
// other sizes kept; through the middle plane the size stops at its floor; only the box geometry
// changes until the release, which is one "Resize Box" step.
TEST_F(TransformGizmoDragTest, APropEdgeDragStretchesTheBoxAlongItsAxisAsOneStep) {
    start({"phone"});
    auto prop = addSelectedBoxProp();
    auto box = boxOf(prop);
    const auto& bounds = gizmo().overlayModel().snapshot.get().propBounds;
    ASSERT_TRUE(bounds);
    EXPECT_FALSE(bounds->midpoints.empty());
    const auto handle = edgeHandle(TransformGizmoAxis::y);
    ASSERT_TRUE(handle) << "a box seen from above the floor shows a height handle";
    EXPECT_EQ(handle->dimension, 6);
    const glm::dvec3 fixedWorld = handle->world - handle->dimensionRay;
    const glm::dvec2 fixed = projected(fixedWorld);

    press(handle->point);
    ASSERT_TRUE(gizmo().propStretchDrag());
    ASSERT_TRUE(gizmo().overlayModel().activeHandle.get());
    EXPECT_EQ(gizmo().overlayModel().activeHandle.get()->propEdge, handle->id);
    const glm::dvec2 target = fixed + 2.0 * (handle->point - fixed);
    dragTo(handle->point, target);
    EXPECT_EQ(box->width(), 6);
    EXPECT_EQ(box->length(), 6);
    EXPECT_GT(box->height(), 9);
    const glm::dvec2 handleNow = projected(fixedWorld + box->height() / 6 * handle->dimensionRay);
    EXPECT_NEAR(handleNow.x, target.x, 1.5);
    EXPECT_NEAR(handleNow.y, target.y, 1.5);
    EXPECT_FALSE(undo()->canUndo()) << "the preview is no document change";
    dragTo(target, fixed - (handle->point - fixed));
    EXPECT_NEAR(box->height(), 0.01, 1e-9) << "never negative";
    dragTo(fixed - (handle->point - fixed), target);
    release(target);
    EXPECT_FALSE(gizmo().propStretchDrag());
    EXPECT_FALSE(gizmo().overlayModel().activeHandle.get());
    EXPECT_EQ(undo()->undoActionName(), "Resize Box");
    const double stretched = box->height();
    undo()->undo();
    drain();
    EXPECT_EQ(box->height(), 6);
    EXPECT_FALSE(undo()->canUndo()) << "one step";
    undo()->redo();
    EXPECT_EQ(box->height(), stretched);
}

// Escape, or a release at the start size, leaves the box as it was with no undo step (the preview
// still announces the appearance change); a press while a stretch runs, or while the focus blur
// tool is open, starts nothing.
TEST_F(TransformGizmoDragTest, AStretchThatEndsAtItsStartLeavesNoUndoStep) {
    start({"phone"});
    auto prop = addSelectedBoxProp();
    auto box = boxOf(prop);
    const auto handle = edgeHandle(TransformGizmoAxis::y);
    ASSERT_TRUE(handle);
    int appearance = 0;
    [[maybe_unused]] auto token = document->shared()->notificationCenter()->addObserver(
        "rs.sceneAppearanceChanged", [&](const Notification&) { ++appearance; });

    press(handle->point);
    dragTo(handle->point, handle->point + glm::dvec2(0, -40));
    ASSERT_NE(box->height(), 6);
    EXPECT_FALSE(gizmo().beginPropStretchDrag(handle->id, handle->axis, {handle->point.x, handle->point.y}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas->view(), &escape);
    release(handle->point + glm::dvec2(0, -40));
    EXPECT_EQ(box->height(), 6);
    EXPECT_FALSE(gizmo().propStretchDrag());
    EXPECT_EQ(appearance, 1);

    // Out and back to exactly the start size.
    ASSERT_TRUE(gizmo().beginPropStretchDrag(handle->id, handle->axis, {handle->point.x, handle->point.y}));
    gizmo().updatePropStretch(9);
    EXPECT_EQ(box->height(), 9);
    gizmo().updatePropStretch(-1);
    EXPECT_EQ(box->height(), 9) << "an invalid size is ignored";
    gizmo().updatePropStretch(6);
    gizmo().endPropStretchDrag(true);
    EXPECT_EQ(box->height(), 6);
    EXPECT_EQ(appearance, 2);
    EXPECT_FALSE(undo()->canUndo());

    auto tool = state()->values().focusBlurTool;
    tool.isShown = true;
    state()->setFocusBlurTool(tool);
    press(handle->point);
    EXPECT_FALSE(gizmo().propStretchDrag());
    release(handle->point);
}

// Accessibility clients see each corner handle of the selected prop as an adjustable element;
// increasing one scales the prop by 1.05 as one finished drag, decreasing undoes that factor.
TEST_F(TransformGizmoDragTest, CornerHandlesAreAdjustableForAccessibilityClients) {
    start({"phone"});
    auto prop = addSelectedBoxProp();
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(canvas->view()->gizmoOverlay());
    ASSERT_TRUE(overlay);
    const auto& bounds = gizmo().overlayModel().snapshot.get().propBounds;
    ASSERT_TRUE(bounds);
    // The edge handles come first, then the corners.
    const int edges = int(bounds->midpoints.size());
    ASSERT_EQ(overlay->childCount(), edges + int(bounds->corners.size()));
    QAccessibleInterface* handle = overlay->child(edges);
    ASSERT_TRUE(handle && handle->actionInterface() && handle->valueInterface());
    const int number = int(bounds->corners.front().id);
    EXPECT_EQ(handle->text(QAccessible::Name).toStdString(),
              "Scale " + bounds->objectName + ", corner " + std::to_string(number + 1));
    EXPECT_EQ(handle->text(QAccessible::UserText).toStdString(), "prop-scale-corner-" + std::to_string(number));

    handle->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_NEAR(holder(prop)->scale().x, 1.05, 1e-5);
    EXPECT_EQ(holder(prop)->scale().x, holder(prop)->scale().z);
    EXPECT_NEAR(prop->deviceNodeTransform.get().scale, 1.05, 1e-5);
    EXPECT_EQ(undo()->undoActionName(), "Scale Device");
    EXPECT_FALSE(gizmo().isDragging()) << "each adjustment is a finished drag";
    EXPECT_NEAR(overlay->child(edges)->valueInterface()->currentValue().toDouble(), 1.05, 1e-5);
    drain();  // the user's next adjustment comes in a later turn

    overlay->child(edges)->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(holder(prop)->scale().x, 1.0, 1e-5);
    undo()->undo();
    drain();
    EXPECT_NEAR(holder(prop)->scale().x, 1.05, 1e-5) << "each adjustment is its own undo step";
}

// Each edge handle of a box is an adjustable element too: increasing it stretches the box along
// the handle's axis by 1.05 as one "Resize Box" step.
TEST_F(TransformGizmoDragTest, EdgeHandlesAreAdjustableForAccessibilityClients) {
    start({"phone"});
    auto prop = addSelectedBoxProp();
    auto box = boxOf(prop);
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(canvas->view()->gizmoOverlay());
    ASSERT_TRUE(overlay);
    const auto& bounds = gizmo().overlayModel().snapshot.get().propBounds;
    ASSERT_TRUE(bounds && !bounds->midpoints.empty());
    const auto first = bounds->midpoints.front();
    QAccessibleInterface* handle = overlay->child(0);
    ASSERT_TRUE(handle && handle->actionInterface() && handle->valueInterface());
    const char* words[] = {"Width", "Height", "Depth"};
    EXPECT_EQ(handle->text(QAccessible::Name).toStdString(), std::string(words[int(first.axis)]) + " of " + bounds->objectName);
    EXPECT_EQ(handle->text(QAccessible::UserText).toStdString(),
              "prop-stretch-edge-" + std::to_string(int(first.id.first) * 8 + int(first.id.second)));
    EXPECT_EQ(handle->valueInterface()->currentValue().toDouble(), 6);

    handle->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    const double sizes[] = {box->width(), box->height(), box->length()};
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(sizes[axis], axis == int(first.axis) ? 6.3 : 6, 1e-9) << axis;
    EXPECT_EQ(undo()->undoActionName(), "Resize Box");
    EXPECT_FALSE(gizmo().propStretchDrag()) << "each adjustment is a finished drag";
    undo()->undo();
    drain();
    EXPECT_EQ(box->width(), 6);
    EXPECT_EQ(box->height(), 6);
    EXPECT_EQ(box->length(), 6);
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

// Shift-drags and Alt-scrolling on the canvas pan the camera through the translation model: a slow
// drag starting on the centre line is held there, a fast one moves 0.02 units a point, a wheel
// notch 0.25; each gesture ends with one camera change from the drag widget.
TEST_F(TransformGizmoDragTest, ShiftDragAndAltWheelPanTheCameraThroughTheTranslationModel) {
    start({"phone"});
    auto camera = controller()->cameraNode();
    camera->setPosition({0, 0, camera->position().z});
    const float z = camera->position().z;
    std::vector<CameraControlSource> posted;
    [[maybe_unused]] auto token = document->shared()->notificationCenter()->addObserver(
        "rs.cameraSettingsChanged", [&](const Notification& note) {
            if (const auto* source = std::any_cast<CameraControlSource>(&note.object)) posted.push_back(*source);
        });
    const glm::dvec2 corner(40, 40);  // background, away from the device

    // Slowly, one point at a time: the camera stays on the centre line (0.1 pushed of 0.2).
    press(corner, Qt::ShiftModifier);
    for (int i = 1; i <= 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        moveTo(corner + glm::dvec2(i, 0), Qt::ShiftModifier);
    }
    EXPECT_EQ(camera->position().x, 0);
    EXPECT_EQ(document->shared()->userIsMovingCamera.get(), CameraInteraction::translatingWithDragWidget);
    release(corner + glm::dvec2(5, 0));
    EXPECT_EQ(posted, std::vector<CameraControlSource>{CameraControlSource::dragWidget});
    EXPECT_EQ(document->shared()->userIsMovingCamera.get(), CameraInteraction::notInteracting);

    // Fast: straight through, opposite to the pointer sideways and with it up and down.
    posted.clear();
    press(corner, Qt::ShiftModifier);
    moveTo(corner + glm::dvec2(30, 0), Qt::ShiftModifier);
    moveTo(corner + glm::dvec2(30, 10), Qt::ShiftModifier);
    release(corner + glm::dvec2(30, 10));
    EXPECT_NEAR(camera->position().x, -0.6, 1e-5);
    EXPECT_NEAR(camera->position().y, 0.2, 1e-5);
    EXPECT_EQ(camera->position().z, z);
    EXPECT_EQ(posted.size(), 1u);

    // A Shift-click without a drag moves nothing and commits nothing.
    posted.clear();
    press(corner, Qt::ShiftModifier);
    release(corner);
    EXPECT_TRUE(posted.empty());

    // Alt-wheel: one notch up moves the camera up 0.25 and never dollies.
    camera->setPosition({1, 1, z});
    auto* view = canvas->view();
    QWheelEvent wheel(QPointF(corner.x, corner.y), view->mapToGlobal(QPointF(corner.x, corner.y)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::AltModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(camera->position().y, 1.25, 1e-6);
    EXPECT_EQ(camera->position().x, 1);
    EXPECT_EQ(camera->position().z, z);
    EXPECT_EQ(document->shared()->userIsMovingCamera.get(), CameraInteraction::translatingWithScrollWheel);
    controller()->cameraMover()->endWheelGesture();
    EXPECT_EQ(posted, std::vector<CameraControlSource>{CameraControlSource::dragWidget});
    EXPECT_EQ(document->shared()->userIsMovingCamera.get(), CameraInteraction::notInteracting);
}

}  // namespace
}  // namespace pivora
