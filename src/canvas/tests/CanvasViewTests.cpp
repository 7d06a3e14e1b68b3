// The canvas on a real document, drawn off screen: the assembled device shows where it projects, a
// click selects it and outlines it, a click on the background clears the selection, and camera drags
// write the camera keyframes directly or as deltas.
#include "canvas/view/CanvasDeviceController.h"
#include "canvas/view/CanvasDeviceDelegate.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/DuplicationOutline.h"
#include "canvas/view/OffscreenCanvasView.h"
#include "canvas/view/SelectionOutlinePass.h"

#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/NotificationNames.h"
#include "model/camera/CameraControlSettings.h"
#include "document/Shared.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "model/devices/DeviceModel.h"
#include "model/overlays/Text2DUnit.h"
#include "model/devices/DeviceMetadata.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceReplacement.h"
#include "platform/scenegraph/Shapes.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "util/ColorValues.h"
#include "platform/graphics/ImageRef.h"
#include "model/devices/DeviceModel.h"
#include "canvas/operations/CanvasSceneAppearance.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Scene.h"
#include "scene/lighting/RealShadowController.h"
#include "scene/lighting/SceneFadePresets.h"
#include "state/ShadowAppearance.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/Keyframe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace pivora {
namespace {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pivora_canvas_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

void drain(double seconds = 0) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < seconds * 1000);
}

struct Pixel {
    int r, g, b, a;
};

Pixel pixelAt(const ImageData& image, double x, double y) {
    const int px = std::clamp(int(x), 0, image.width - 1), py = std::clamp(int(y), 0, image.height - 1);
    const uint8_t* p = &image.bytes[(size_t(py) * image.width + px) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool isWhite(const Pixel& p) { return p.r > 245 && p.g > 245 && p.b > 245; }
// The outline's accent blue, as drawn over the scene.
bool isOutline(const Pixel& p) { return p.r < 60 && p.g > 90 && p.g < 160 && p.b > 220; }

int countOutlinePixels(const ImageData& image) {
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) count += isOutline(pixelAt(image, x, y));
    return count;
}

class CanvasViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
        registerDocumentCodingSupport();
        installDeviceStateHooks();
        document = Document::make();
        state()->setDeviceScene(makeDeviceScene("phone"));
        canvas = CanvasViewController::make();
        view = std::make_shared<OffscreenCanvasView>(Size{320, 240});
        canvas->viewDidLoad(view);
        canvas->setShared(document->shared());
        // The assembly runs on the main queue and reports its progress there.
        for (int i = 0; i < 100 && state()->values().sceneAssemblyProgress != SceneAssemblyProgress::didFinish; ++i)
            drain(0.01);
        ASSERT_TRUE(canvas->isSceneAssembled());
        ASSERT_EQ(shownDevicesOf(*state()).size(), 1u);
    }
    void TearDown() override { canvas->prepareForDocumentClose(); }

    std::shared_ptr<PivoraState> state() const { return document->shared()->pivoraState(); }
    std::shared_ptr<Device> device() const { return shownDevicesOf(*state()).front(); }
    // The view point of the device's centre.
    Point deviceCentre() const {
        const auto box = device()->deviceNode()->worldBoundingBox();
        const auto p = canvas->projectPoint((box.min + box.max) * 0.5f);
        return p ? Point{p->x, p->y} : Point{-1, -1};
    }
    std::shared_ptr<const ImageData> draw() {
        auto image = view->draw();
        if (!image) ADD_FAILURE() << "no image";
        return image;
    }
    // Orbits by dragging from the centre of the view by (dx, dy) points.
    void orbit(double dx, double dy) {
        auto mover = canvas->cameraMover();
        ASSERT_TRUE(mover);
        const CameraViewport viewport{view->viewSize().width, view->viewSize().height};
        CameraPointerInput input;
        input.kind = CameraPointerInput::Kind::press;
        input.buttons = CameraPointerInput::left;
        input.position = {160, 120};
        mover->handle(input, viewport);
        input.kind = CameraPointerInput::Kind::move;
        for (int step = 1; step <= 4; ++step) {
            input.position = {160 + dx * step / 4, 120 + dy * step / 4};
            mover->handle(input, viewport);
        }
        input.kind = CameraPointerInput::Kind::release;
        mover->handle(input, viewport);
        drain();
    }

    QTemporaryDir home;
    std::shared_ptr<Document> document;
    std::shared_ptr<CanvasViewController> canvas;
    std::shared_ptr<OffscreenCanvasView> view;
};

TEST_F(CanvasViewTest, TheAssembledDeviceShowsWhereItProjects) {
    // The master scene's named nodes hold the camera and the assembled device.
    ASSERT_TRUE(canvas->cameraNode());
    EXPECT_EQ(canvas->cameraNode()->parent(), canvas->rigNode());
    EXPECT_EQ(canvas->displayedPointOfView(), canvas->cameraNode());
    EXPECT_TRUE(device()->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
    EXPECT_EQ(view->renderSettings().sampleCount, 16);
    EXPECT_FALSE(view->renderSettings().rendersContinuously);

    auto image = draw();
    ASSERT_TRUE(image);
    const Point centre = deviceCentre();
    ASSERT_GT(centre.x, 0);
    ASSERT_LT(centre.x, view->viewSize().width);
    ASSERT_GT(centre.y, 0);
    ASSERT_LT(centre.y, view->viewSize().height);
    EXPECT_FALSE(isWhite(pixelAt(*image, centre.x, centre.y))) << "the device is drawn at its projection";
    EXPECT_TRUE(isWhite(pixelAt(*image, 2, 2))) << "the background shows around it";
    EXPECT_EQ(pixelAt(*image, centre.x, centre.y).a, 255);

    // A change of the document shows at once: the background colour follows the state.
    MaterialContents red = state()->values().sceneBackgroundContents;
    red.contentType = MaterialContents::ContentType::color;
    red.colorSettings.color = Color::srgb(1, 0, 0);
    const int requests = view->displayRequests();
    state()->setSceneBackgroundContents(red);
    drain();
    EXPECT_GT(view->displayRequests(), requests);
    const Pixel corner = pixelAt(*draw(), 2, 2);
    EXPECT_GT(corner.r, 200);
    EXPECT_LT(corner.g, 40);
}

// ---- lighting on the canvas ---------------------------------------------------------------------

namespace {

// Waits until no environment or background picture is being drawn for the canvas.
void waitForLook(CanvasViewController& canvas) {
    for (int i = 0; i < 1000 && canvas.isRenderingSceneLook(); ++i) drain(0.01);
    drain();
}

MaterialContents environmentPreset(const std::string& id) {
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    contents.environmentPresetSettings.environmentPresetId = id;
    return contents;
}

// Mean brightness of the drawn device body: the pixels of the device's projected box that are not
// the white background.
double deviceBrightness(const ImageData& image, const CanvasViewController& canvas, const Device& device) {
    const auto box = device.deviceNode()->worldBoundingBox();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                          corner & 4 ? box.max.z : box.min.z};
        if (auto v = canvas.projectPoint(p)) {
            x0 = std::min(x0, v->x), x1 = std::max(x1, v->x);
            y0 = std::min(y0, v->y), y1 = std::max(y1, v->y);
        }
    }
    double sum = 0;
    int count = 0;
    for (int y = int(std::max(0.0f, y0)); y < int(std::min(float(image.height), y1)); ++y)
        for (int x = int(std::max(0.0f, x0)); x < int(std::min(float(image.width), x1)); ++x) {
            const Pixel p = pixelAt(image, x, y);
            if (isWhite(p)) continue;
            sum += (p.r + p.g + p.b) / 3.0;
            ++count;
        }
    return count ? sum / count : -1;
}

const ImageData* lightingMap(const Scene& scene) {
    const auto contents = scene.lightingEnvironment()->contents();
    const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&contents);
    return image ? image->get() : nullptr;
}

}  // namespace

TEST_F(CanvasViewTest, TheEnvironmentLightsTheCanvasAndIsDrawnOnlyWhenItChanges) {
    waitForLook(*canvas);
    auto scene = canvas->currentScene();
    ASSERT_TRUE(scene);

    state()->setEnvironmentContents(environmentPreset("White.png"));
    drain();
    EXPECT_TRUE(canvas->isRenderingSceneLook()) << "the map is made on a worker";
    waitForLook(*canvas);
    const ImageData* white = lightingMap(*scene);
    ASSERT_TRUE(white);
    const double whiteBrightness = deviceBrightness(*draw(), *canvas, *device());

    state()->setEnvironmentContents(environmentPreset("HdrStudioCarFluorescentBlaze001_JPG_3K.jpg"));
    drain();
    waitForLook(*canvas);
    const ImageData* dark = lightingMap(*scene);
    ASSERT_TRUE(dark);
    EXPECT_NE(dark, white);
    const double darkBrightness = deviceBrightness(*draw(), *canvas, *device());
    EXPECT_GT(whiteBrightness, darkBrightness + 10) << whiteBrightness << " vs " << darkBrightness;

    // Changes of other values leave the map alone: nothing is drawn or prefiltered again.
    state()->setShowGlass(!state()->values().showGlass);
    state()->setEnvironmentReflectionRotation(90);
    drain();
    EXPECT_FALSE(canvas->isRenderingSceneLook());
    EXPECT_EQ(lightingMap(*scene), dark);
    // The turned reflections have their probe; a whole turn removes it.
    EXPECT_TRUE(scene->rootNode()->childNode(kEnvironmentRotationNodeName, false));
    state()->setEnvironmentReflectionRotation(360);
    drain();
    EXPECT_FALSE(scene->rootNode()->childNode(kEnvironmentRotationNodeName, false));

    // Shown as the background, the environment replaces the white backdrop; off, it comes back.
    state()->setEnvironmentContents(environmentPreset("Split.png"));
    state()->setShowEnvironmentBackground(true);
    drain();
    waitForLook(*canvas);
    EXPECT_FALSE(isWhite(pixelAt(*draw(), 2, 2)));
    state()->setShowEnvironmentBackground(false);
    drain();
    waitForLook(*canvas);
    EXPECT_TRUE(isWhite(pixelAt(*draw(), 2, 2)));

    // No environment: the scene has no image-based light.
    MaterialContents none;
    none.contentType = MaterialContents::ContentType::transparent;
    state()->setEnvironmentContents(none);
    drain();
    waitForLook(*canvas);
    EXPECT_FALSE(lightingMap(*scene));
}

// The canvas draws the effective fade: the editor's preview at once, while the document keeps its
// own value, then whatever the document holds.
TEST_F(CanvasViewTest, TheFadeShowsTheEffectiveValueOnTheCanvas) {
    waitForLook(*canvas);
    const Point centre = deviceCentre();
    ASSERT_FALSE(isWhite(pixelAt(*draw(), centre.x, centre.y)));
    // An area far up in the corner: the device in the middle fades into the white background.
    SceneFadeSettings away = *sceneFadeSettings(SceneFadePreset::justEnough);
    away.focusX = away.focusY = 0.02;
    away.width = away.height = 0.1;
    away.start = 0;
    away.length = 0.05;
    setSceneFadePreviewing(*state(), true);
    setEffectiveSceneFade(*state(), away);
    drain();
    EXPECT_TRUE(isWhite(pixelAt(*draw(), centre.x, centre.y))) << "the device fades into the background";
    EXPECT_FALSE(state()->values().sceneFade.isEnabled) << "the document keeps its fade while previewing";
    setSceneFadePreviewing(*state(), false);
    drain();
    EXPECT_EQ(state()->values().sceneFade, away);
    EXPECT_TRUE(isWhite(pixelAt(*draw(), centre.x, centre.y)));
    away.isEnabled = false;
    state()->setSceneFade(away);
    drain();
    EXPECT_FALSE(isWhite(pixelAt(*draw(), centre.x, centre.y))) << "switched off, the device is back";
}

// Through a transparent background the canvas shows a checker of 10-point squares in two light
// greys; the fade's transparent part shows it too. An opaque background hides it.
TEST_F(CanvasViewTest, ATransparentBackgroundShowsTheCheckerThroughIt) {
    waitForLook(*canvas);
    MaterialContents clear;
    clear.contentType = MaterialContents::ContentType::transparent;
    state()->setSceneBackgroundContents(clear);
    drain();
    waitForLook(*canvas);
    const auto checkered = draw();
    // Corner squares: (0..9, 0..9) light, (10..19, 0..9) dark, (0..9, 10..19) dark, (10..19, 10..19) light.
    const Pixel light = pixelAt(*checkered, 4, 4), dark = pixelAt(*checkered, 14, 4);
    EXPECT_EQ(light.a, 255);
    EXPECT_EQ(dark.a, 255);
    EXPECT_GT(light.r, dark.r + 15) << "two greys";
    EXPECT_NEAR(light.r, 241, 4);
    EXPECT_NEAR(dark.r, 210, 4);
    EXPECT_NEAR(pixelAt(*checkered, 4, 14).r, dark.r, 2);
    EXPECT_NEAR(pixelAt(*checkered, 14, 14).r, light.r, 2);
    EXPECT_NEAR(pixelAt(*checkered, 24, 4).r, light.r, 2);
    const Point centre = deviceCentre();
    const Pixel device = pixelAt(*checkered, centre.x, centre.y);
    EXPECT_FALSE(std::abs(device.r - light.r) < 3 || std::abs(device.r - dark.r) < 3) << "the device covers it";

    // The fade makes the device transparent: the checker shows where it was.
    SceneFadeSettings away = *sceneFadeSettings(SceneFadePreset::justEnough);
    away.focusX = away.focusY = 0.02;
    away.width = away.height = 0.1;
    away.start = 0;
    away.length = 0.05;
    state()->setSceneFade(away);
    drain();
    const Pixel faded = pixelAt(*draw(), centre.x, centre.y);
    EXPECT_EQ(faded.a, 255);
    EXPECT_TRUE(std::abs(faded.r - light.r) < 3 || std::abs(faded.r - dark.r) < 3) << faded.r;

    MaterialContents red;
    red.contentType = MaterialContents::ContentType::color;
    red.colorSettings.color = Color::srgb(1, 0, 0);
    state()->setSceneBackgroundContents(red);
    drain();
    waitForLook(*canvas);
    const auto opaque = draw();
    for (const auto& [x, y] : {std::pair<double, double>{4, 4}, {14, 4}, {centre.x, centre.y}}) {
        const Pixel p = pixelAt(*opaque, x, y);
        EXPECT_GT(p.r, 245);
        EXPECT_LT(p.g, 10);
    }
}

TEST_F(CanvasViewTest, ShadowsAndClayFollowTheDocument) {
    waitForLook(*canvas);
    auto scene = canvas->currentScene();
    ShadowAppearance custom = state()->values().shadowAppearance;
    custom.mode = ShadowAppearance::Mode::custom;
    state()->setShadowAppearance(custom);
    drain();
    EXPECT_TRUE(RealShadowController::visibleCustomShadowReceiver(scene.get())) << "the real shadow is shown";
    ShadowAppearance none = custom;
    none.mode = ShadowAppearance::Mode::none;
    state()->setShadowAppearance(none);
    drain();
    EXPECT_FALSE(RealShadowController::visibleCustomShadowReceiver(scene.get()));

    // A device in clay: simple lighting, no environment; out of clay the same environment returns.
    const MaterialContents before = environmentPreset("Gray.png");
    state()->setEnvironmentContents(before);
    drain();
    waitForLook(*canvas);
    state()->setDeviceClayEnabled(device()->id(), "Clay", true);
    drain();
    waitForLook(*canvas);
    EXPECT_TRUE(state()->values().simpleLighting);
    EXPECT_EQ(state()->values().environmentContents.contentType, MaterialContents::ContentType::transparent);
    EXPECT_FALSE(lightingMap(*scene));
    state()->setDeviceClayEnabled(device()->id(), "Clay", false);
    drain();
    waitForLook(*canvas);
    EXPECT_EQ(state()->values().environmentContents, before);
    EXPECT_TRUE(lightingMap(*scene));
}

TEST_F(CanvasViewTest, ClicksSelectAndOutlineTheDeviceAndTheBackgroundClearsIt) {
    EXPECT_EQ(countOutlinePixels(*draw()), 0) << "nothing is outlined before a selection";
    canvas->handleClick(deviceCentre(), 0);
    EXPECT_EQ(state()->values().selectedDevice, device());
    EXPECT_EQ(canvas->selectedNode(), device()->deviceNode()->parent());
    int marked = 0;
    device()->deviceNode()->enumerateHierarchy([&](const std::shared_ptr<Node>& n) {
        marked += n->categoryBitMask() == CanvasCategory::outlined;
        return true;
    });
    EXPECT_GT(marked, 0) << "the selected device's geometry is in the outline category";
    auto selected = draw();
    if (qEnvironmentVariableIsSet("CANVAS_DUMP")) {
        QImage(selected->bytes.data(), selected->width, selected->height, QImage::Format_RGBA8888).save("/tmp/canvas_sel.png");
    }
    const int outlined = countOutlinePixels(*selected);
    EXPECT_GT(outlined, 50) << "the selected device has a rim in the outline colour";
    // The rim lies around the device, not across it.
    EXPECT_FALSE(isOutline(pixelAt(*selected, deviceCentre().x, deviceCentre().y)));

    canvas->handleClick({3, 3}, 0);
    EXPECT_FALSE(state()->values().selectedDevice);
    EXPECT_FALSE(canvas->selectedNode());
    EXPECT_EQ(countOutlinePixels(*draw()), 0);
}

TEST_F(CanvasViewTest, ShadowNodesAndTheGizmoCategoryAreNeverSelected) {
    auto shadow = Node::make("device shadow");
    device()->deviceNode()->addChildNode(shadow);
    HitTestResult onShadow;
    onShadow.node = shadow;
    canvas->selectFromHitResults({onShadow}, DeviceSelectionSource::canvas);
    EXPECT_FALSE(state()->values().selectedDevice);
    HitTestResult loose;
    loose.node = Node::make("floating");
    canvas->selectFromHitResults({onShadow, loose}, DeviceSelectionSource::canvas);
    EXPECT_FALSE(state()->values().selectedDevice);
}

// An overlay item placed in the scene hangs under "Overlay3D:<id>"; a click on it selects the item
// (Shift toggles it, a plain click keeps a multiple selection) and leaves the device selection; a
// video overlay cannot be drawn in the scene, so the same click selects the device behind it.
TEST_F(CanvasViewTest, ClicksOnOverlaysPlacedInTheSceneSelectTheOverlay) {
    Text2DUnit text;
    text.rendersIn3D = true;
    Text2DUnit video;
    video.contentKind = Text2DContentKind::image;
    video.rendersIn3D = true;
    video.overlayVideo = EmbeddedOverlayVideo{};
    Text2DUnit other;
    state()->setText2DUnits({text, video, other});
    // A small card in front of the device's centre, between it and the camera.
    const auto box = device()->deviceNode()->worldBoundingBox();
    const glm::vec3 centre = (box.min + box.max) * 0.5f;
    auto placeCard = [&](const Uuid& id) {
        auto holder = Node::make("Overlay3D:" + id.uuidString());
        auto transform = Node::make("transform");
        auto card = Node::make(BoxGeometry::make(1, 1, 0.1), "card");
        transform->addChildNode(card);
        holder->addChildNode(transform);
        holder->setPosition({centre.x, centre.y, box.max.z + 1});
        canvas->currentScene()->rootNode()->addChildNode(holder);
        return holder;
    };
    auto textCard = placeCard(text.id);
    canvas->selectDevice(device(), DeviceSelectionSource::sidebar);

    EXPECT_TRUE(canvas->hasSelectableContent(deviceCentre()));
    EXPECT_FALSE(canvas->hasSelectableContent({3, 3}));
    canvas->handleClick(deviceCentre(), 0);
    EXPECT_EQ(state()->values().selectedText2DUnitIDs, std::set<Uuid>{text.id});
    EXPECT_EQ(state()->values().selectedDevice, device()) << "the device selection stays";

    canvas->handleClick(deviceCentre(), CanvasModifier::shift);
    EXPECT_TRUE(state()->values().selectedText2DUnitIDs.empty()) << "Shift toggles the overlay off";
    state()->setSelectedText2DUnitIDs({text.id, other.id});
    canvas->handleClick(deviceCentre(), 0);
    EXPECT_EQ(state()->values().selectedText2DUnitIDs, (std::set<Uuid>{text.id, other.id}))
        << "a plain click on a member keeps the multiple selection";

    // A video overlay's card is no overlay target: the device behind it is selected.
    textCard->removeFromParentNode();
    placeCard(video.id);
    state()->setSelectedText2DUnitIDs({});
    canvas->clearDeviceSelection();
    canvas->handleClick(deviceCentre(), 0);
    EXPECT_TRUE(state()->values().selectedText2DUnitIDs.empty());
    EXPECT_EQ(state()->values().selectedDevice, device());
    EXPECT_FALSE(canvas->selectOverlayUnit(other.id, false)) << "a flat overlay is not the scene's to select";
}

TEST_F(CanvasViewTest, AnOrbitMovesTheCameraAndWritesTheFirstKeyframe) {
    ASSERT_TRUE(state()->values().keyframes.empty());
    const auto before = canvas->rigNode()->eulerAngles();
    orbit(80, 0);
    const auto after = canvas->rigNode()->eulerAngles();
    EXPECT_GT(std::abs(after.y - before.y), 0.1f) << "a horizontal drag turns the rig about its vertical axis";
    EXPECT_EQ(document->shared()->userIsMovingCamera.get(), CameraInteraction::notInteracting);
    ASSERT_TRUE(state()->values().viewportCamera);
    EXPECT_NEAR(state()->values().viewportCamera->rigEulerAngles.y, after.y, 1e-6);
    // An editable document without keyframes gets its first keyframe from the move, spanning the movie.
    ASSERT_EQ(state()->values().keyframes.size(), 1u);
    const auto& first = state()->values().keyframes.front();
    EXPECT_NEAR(first->rigEulerAngles.y, after.y, 1e-6);
    EXPECT_DOUBLE_EQ(first->duration.get(), state()->totalDuration());

    // A single keyframe is rewritten by the next move, with one undo step for the whole drag.
    orbit(0, 40);
    EXPECT_NEAR(first->rigEulerAngles.x, canvas->rigNode()->eulerAngles().x, 1e-6);
    auto undo = document->undoManager();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Camera changes keyframes");
    undo->undo();
    ASSERT_EQ(state()->values().keyframes.size(), 1u);
    EXPECT_NEAR(state()->values().keyframes.front()->rigEulerAngles.x, before.x, 1e-6);
}

TEST_F(CanvasViewTest, WithKeyframesSelectedAMoveIsAddedToThemAsADelta) {
    // Two keyframes forming a camera move; the timeline selected both for editing.
    auto a = Keyframe::make(), b = Keyframe::make();
    a->rigEulerAngles = {0, 0.2, 0};
    b->rigEulerAngles = {0, 1.0, 0};
    a->duration.set(2);
    b->duration.set(2);
    state()->setKeyframes({a, b});
    state()->setAutoAnimationMode(true);
    state()->mutableValues().selectedKeyframeEditTargets = std::vector<std::shared_ptr<Keyframe>>{a, b};
    state()->mutableValues().cameraKeyframeEditRequiresDelta = true;
    state()->refreshPlayersForAnimationSubState(true);  // as the timeline does while keyframes are selected
    drain();
    auto rig = canvas->rigNode();
    canvas->beginCameraEdit(true, false);
    const auto baseline = state()->values().cameraKeyframeEditBaseline;
    ASSERT_TRUE(baseline);
    const double start = baseline->rigEulerAngles.y;

    struct Step {
        double turn;
        double expectA, expectB;
    };
    for (const Step& step : {Step{0.1, 0.3, 1.1}, Step{0.05, 0.35, 1.15}}) {
        SCOPED_TRACE(step.turn);
        auto e = rig->eulerAngles();
        e.y += float(step.turn);
        rig->setEulerAngles(e);
        canvas->cameraDidMove(std::nullopt, false, false, true, false);
        EXPECT_NEAR(a->rigEulerAngles.y, step.expectA, 1e-5);
        EXPECT_NEAR(b->rigEulerAngles.y, step.expectB, 1e-5);
        EXPECT_NEAR(state()->values().cameraKeyframeEditBaseline->rigEulerAngles.y, rig->eulerAngles().y, 1e-6);
    }
    EXPECT_NEAR(rig->eulerAngles().y - start, 0.15, 1e-5);
    auto undo = document->undoManager();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Camera changes keyframes");
    undo->undo();
    EXPECT_NEAR(state()->values().keyframes[1]->rigEulerAngles.y, 1.0, 1e-6);
}

TEST_F(CanvasViewTest, MovesDuringAssemblyOrPresentingWriteNothing) {
    state()->setAnimationState(PivoraState::AnimationStates::presenting);
    orbit(60, 0);
    EXPECT_TRUE(state()->values().keyframes.empty());
    state()->setAnimationState(PivoraState::AnimationStates::editable);
    state()->mutableValues().sceneAssemblyProgress = SceneAssemblyProgress::didStart;
    orbit(60, 0);
    EXPECT_TRUE(state()->values().keyframes.empty());
}

TEST_F(CanvasViewTest, ResetViewPutsTheCameraBackAndClosingEndsEveryReaction) {
    orbit(80, 30);
    canvas->resetView();
    EXPECT_EQ(canvas->rigNode()->eulerAngles(), glm::vec3(0));
    EXPECT_EQ(canvas->cameraNode()->position(), glm::vec3(0, 0, CanvasViewController::defaultCameraDistance));

    canvas->prepareForDocumentClose();
    canvas->prepareForDocumentClose();
    const int requests = view->displayRequests();
    document->shared()->notificationCenter()->post("rs.cameraSettingsChanged");
    state()->setSceneTime(3);
    drain();
    EXPECT_EQ(view->displayRequests(), requests);
    EXPECT_DOUBLE_EQ(view->sceneTime(), 0);
}

TEST_F(CanvasViewTest, PositionPresetsMoveTheCameraOrResetTheView) {
    orbit(80, 30);
    const auto center = document->shared()->notificationCenter();
    int changes = 0;
    NotificationObserverBag bag;
    bag.observe(center, "rs.cameraSettingsChanged", [&](const Notification&) { ++changes; });
    const glm::vec3 before = canvas->cameraNode()->position();
    const glm::vec3 rigBefore = canvas->rigNode()->eulerAngles();
    // Only z is given: everything else stays.
    center->post(NotificationName::keyboardPositionPresetSelected, CameraControlSettings{{}, {}, 12.0, {}, {}, {}});
    EXPECT_EQ(canvas->cameraNode()->position(), glm::vec3(before.x, before.y, 12));
    EXPECT_EQ(canvas->rigNode()->eulerAngles(), rigBefore);
    EXPECT_EQ(changes, 2);  // from the apply step, then once after the transaction

    center->post(NotificationName::keyboardPositionPresetSelected, CameraControlSettings{0.0, 4.0, 15.0, 0.5, -0.25, 0.0});
    EXPECT_EQ(canvas->cameraNode()->position(), glm::vec3(0, 4, 15));
    EXPECT_EQ(canvas->rigNode()->eulerAngles(), glm::vec3(0.5f, -0.25f, 0));
    // No preset, or an object of another kind: the view is reset.
    for (std::any object : {std::any{}, std::any(std::string("3"))}) {
        canvas->rigNode()->setEulerAngles({0.3f, 0.3f, 0});
        changes = 0;
        center->post(NotificationName::keyboardPositionPresetSelected, object);
        EXPECT_EQ(canvas->rigNode()->eulerAngles(), glm::vec3(0));
        EXPECT_EQ(canvas->cameraNode()->position(), glm::vec3(0, 0, CanvasViewController::defaultCameraDistance));
        EXPECT_EQ(changes, 2);
    }
}

TEST_F(CanvasViewTest, PlaybackFollowsTheFrameClockFromThePlayheadAndLoops) {
    state()->storeTotalDuration(4);
    state()->setSceneTime(2);
    drain();
    state()->mutableValues().animSubState.sceneShouldPlay = true;
    canvas->rendererWillRenderScene(100);
    EXPECT_DOUBLE_EQ(view->sceneTime(), 2);
    canvas->rendererWillRenderScene(101.5);
    EXPECT_DOUBLE_EQ(view->sceneTime(), 3.5);
    EXPECT_DOUBLE_EQ(state()->sceneTime(), 3.5);
    canvas->rendererWillRenderScene(102.5);
    drain();  // the end of the movie was reached: the next frame starts again at zero
    canvas->rendererWillRenderScene(103);
    EXPECT_DOUBLE_EQ(view->sceneTime(), 0);
}


TEST_F(CanvasViewTest, DevicesAreAddedAndDeletedThroughTheCanvasAsOneUndoStepEach) {
    auto undo = document->undoManager();
    ASSERT_TRUE(undo);
    EXPECT_EQ(device()->delegate.lock(), canvas->deviceDelegate()) << "assembled devices ask the canvas";

    canvas->deviceDelegate()->loadDeviceScene("phone");
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 2u);
    auto added = shownDevicesOf(*state()).back();
    EXPECT_EQ(added->delegate.lock(), canvas->deviceDelegate());
    EXPECT_TRUE(added->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
    EXPECT_EQ(undo->undoActionName(), "Add Device");
    undo->undo();
    drain();
    EXPECT_EQ(shownDevicesOf(*state()).size(), 1u);
    EXPECT_FALSE(added->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
    undo->redo();
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 2u);
    EXPECT_EQ(shownDevicesOf(*state()).back(), added);

    // Deleting takes the device and its node out; undo brings both back in their place.
    auto first = device();
    first->deleteFromMultiScene("test");
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 1u);
    EXPECT_EQ(shownDevicesOf(*state()).front(), added);
    EXPECT_EQ(undo->undoActionName(), "Delete Device");
    undo->undo();
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 2u);
    EXPECT_EQ(shownDevicesOf(*state()).front(), first);
    EXPECT_TRUE(first->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
    undo->redo();
    drain();
    EXPECT_EQ(shownDevicesOf(*state()).size(), 1u);
}

// A device the user adds stands beside the others in one row while nobody arranged them by hand;
// once the user has moved a device, a new one no longer moves the others.
TEST_F(CanvasViewTest, AddedDevicesStandBesideTheOthersUntilTheUserArrangesThem) {
    auto undo = document->undoManager();
    ASSERT_TRUE(undo);
    auto first = device();
    const auto firstPlacement = first->deviceNode()->parent()->transform();

    canvas->deviceDelegate()->addDeviceScene("phone");
    drain();
    auto devices = shownDevicesOf(*state());
    ASSERT_EQ(devices.size(), 2u);
    const auto a = devices[0]->deviceNode()->worldBoundingBox();
    const auto b = devices[1]->deviceNode()->worldBoundingBox();
    EXPECT_LT(a.max.x, b.min.x) << "the new device stands to the right, not on top";
    EXPECT_NEAR(devices[0]->deviceNode()->parent()->position().x, -devices[1]->deviceNode()->parent()->position().x, 1e-3)
        << "the row is centred on the origin";
    EXPECT_FALSE(state()->values().devicesHaveBeenUserTransformed) << "an automatic layout is not the user's";
    EXPECT_EQ(undo->undoActionName(), "Add Device");

    // Undo takes the new device away and puts the first one back where it stood; redo restores the row.
    const auto row = devices[1]->deviceNode()->parent()->transform();
    undo->undo();
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 1u);
    EXPECT_EQ(first->deviceNode()->parent()->transform(), firstPlacement);
    undo->redo();
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 2u);
    EXPECT_EQ(shownDevicesOf(*state())[1]->deviceNode()->parent()->transform(), row);

    // Moved by the user: a third device leaves the first two where they are.
    state()->mutableValues().devicesHaveBeenUserTransformed = true;
    const auto kept = first->deviceNode()->parent()->transform();
    canvas->deviceDelegate()->addDeviceScene("phone");
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 3u);
    EXPECT_EQ(first->deviceNode()->parent()->transform(), kept);
    EXPECT_FALSE(canvas->layOutDevicesIfUntouched());
}

// Replacing loads a scene too, but never re-arranges: the replacement takes the old device's place.
TEST_F(CanvasViewTest, LoadingASceneForAReplacementLeavesTheOthersWhereTheyStand) {
    canvas->deviceDelegate()->addDeviceScene("phone");
    drain();
    auto first = device();
    const auto placed = first->deviceNode()->parent()->transform();
    canvas->deviceDelegate()->loadDeviceScene("phone");
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 3u);
    EXPECT_EQ(first->deviceNode()->parent()->transform(), placed);
}

// The document's device-wide settings reach the assembled devices on the canvas: orientation turns a
// lone device (never one of several), the lid angle opens every lid, the corner radius rounds every
// screen ring, and the environment's turn puts a rotation probe in the scene.
TEST_F(CanvasViewTest, DocumentSettingsReachTheDevicesOnTheCanvas) {
    constexpr float pi = 3.14159265f;
    auto phone = device();
    // A device of an older document, placed by orientation rather than by explicit poses.
    auto phoneState = state()->makeDeviceState(phone->id(), &phone->metadata(), &phone->screenContents());
    phoneState.usesExplicitPoses = false;
    state()->storeDeviceState(phoneState);
    // Such a device follows the proportions of what its screen shows, and the document follows it:
    // a wide picture turns it, an upright one stands it up again.
    for (const auto& [size, turned] : {std::pair{QSize(60, 30), true}, std::pair{QSize(30, 60), false}}) {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        phone->setScreenContents(DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(
                                     makeImageRef(picture), std::string("red.png"))),
                                 0, false, true);
        drain();
        EXPECT_NEAR(phone->deviceNode()->eulerAngles().z, turned ? -pi / 2 : 0, 1e-4) << "a lone device turns";
        EXPECT_EQ(state()->values().orientation, turned ? Orientation::landscape : Orientation::portrait);
    }

    canvas->deviceDelegate()->loadDeviceScene("laptop");
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 2u);
    state()->setOrientation(Orientation::landscape);
    drain();
    EXPECT_NEAR(phone->deviceNode()->eulerAngles().z, 0, 1e-4) << "two devices keep their poses";

    auto hinges = canvas->lidHingeNodes();
    ASSERT_EQ(hinges.size(), 1u);
    const float y = hinges[0]->eulerAngles().y;
    state()->setLidRotation(0.7);
    drain();
    EXPECT_NEAR(hinges[0]->eulerAngles().x, 0.7f, 1e-5);
    EXPECT_NEAR(hinges[0]->eulerAngles().y, y, 1e-6) << "only the hinge's x angle moves";

    const auto& planes = phone->deviceModel()->nodes->cornerAdjustables;
    ASSERT_FALSE(planes.empty());
    state()->setScreenCornerRadius(0.004);
    drain();
    for (const auto& device : shownDevicesOf(*state()))
        for (const auto& plane : device->deviceModel()->nodes->cornerAdjustables)
            EXPECT_NEAR(plane->cornerRadius(), std::min(0.004, std::min(plane->width(), plane->height()) / 2), 1e-9);

    auto probe = [&] { return canvas->currentScene()->rootNode()->childNode("Pivora Environment Reflection Rotation", false); };
    state()->setEnvironmentReflectionRotation(45);
    drain();
    ASSERT_TRUE(probe());
    EXPECT_NEAR(probe()->eulerAngles().y, pi / 4, 1e-4);
    state()->setEnvironmentReflectionRotation(360);
    drain();
    EXPECT_FALSE(probe()) << "a whole turn needs no probe";
}

// Editing many devices draws at half rate and with finer edges than playing them.
TEST_F(CanvasViewTest, TheAnimationStateSetsTheFrameRateAndTheEdgeSamples) {
    using S = PivoraState::AnimationStates;
    state()->setAnimationState(S::editable);
    drain();
    EXPECT_EQ(view->renderSettings().preferredFramesPerSecond, 60) << "one device";
    EXPECT_EQ(view->renderSettings().sampleCount, 16);
    for (int i = 0; i < 4; ++i) canvas->deviceDelegate()->loadDeviceScene("phone");
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 5u);
    state()->setAnimationState(S::paused);
    state()->setAnimationState(S::editable);
    drain();
    EXPECT_EQ(view->renderSettings().preferredFramesPerSecond, 30);
    EXPECT_EQ(view->renderSettings().sampleCount, 16);
    state()->setAnimationState(S::playback);
    drain();
    EXPECT_EQ(view->renderSettings().preferredFramesPerSecond, 60);
    EXPECT_EQ(view->renderSettings().sampleCount, 4);
    EXPECT_TRUE(view->renderSettings().rendersContinuously);
}

// While the user moves the camera the canvas draws fast frames (one sample, large views at half
// size); the frame after the gesture is full quality again.
TEST_F(CanvasViewTest, CameraGesturesDrawFastFramesAndTheNextFrameIsFullQuality) {
    view->setViewSize({1280, 720});
    auto mover = canvas->cameraMover();
    const CameraViewport viewport{1280, 720};
    CameraPointerInput input;
    input.kind = CameraPointerInput::Kind::press;
    input.buttons = CameraPointerInput::left;
    input.position = {640, 360};
    mover->handle(input, viewport);
    input.kind = CameraPointerInput::Kind::move;
    input.position = {700, 360};
    mover->handle(input, viewport);
    ASSERT_TRUE(view->renderSettings().interactive);
    auto fast = draw();
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->width, 640);
    EXPECT_EQ(fast->height, 360);
    input.kind = CameraPointerInput::Kind::release;
    mover->handle(input, viewport);
    drain();
    EXPECT_FALSE(view->renderSettings().interactive);
    auto full = draw();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 1280);
    // A small view keeps its size while interactive.
    view->setViewSize({320, 240});
    canvas->setInteractiveDrawing(true);
    auto small = draw();
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 320);
    canvas->setInteractiveDrawing(false);
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

// Duplicates through the canvas and waits for the copy (made one main-queue turn later).
std::shared_ptr<Device> duplicate(CanvasViewController& canvas, const std::shared_ptr<Device>& source, DuplicateMode mode) {
    auto delegate = std::dynamic_pointer_cast<CanvasDeviceDelegate>(canvas.deviceDelegate());
    if (!delegate) return nullptr;
    std::shared_ptr<Device> copy;
    bool finished = false;
    delegate->duplicateDeviceUnlessBusy(source, mode, [&](const std::shared_ptr<Device>& made) {
        copy = made;
        finished = true;
    });
    for (int i = 0; i < 200 && !finished; ++i) drain(0.005);
    drain();
    return copy;
}

glm::vec3 positionOf(const Device& device) { return device.deviceNode()->parent()->position(); }

TEST_F(CanvasViewTest, ADuplicateLooksLikeItsSourceSharesNothingAndLinesUpInARow) {
    auto undo = document->undoManager();
    auto source = device();
    state()->setDeviceCaseColor(source->id(), "Change Device Color", colorFromHexString("#C03020"));
    const auto sourceStart = source->deviceNode()->parent()->transform();

    auto copy = duplicate(*canvas, source, DuplicateMode::onTop);
    ASSERT_TRUE(copy);
    ASSERT_EQ(shownDevicesOf(*state()).size(), 2u);
    EXPECT_EQ(shownDevicesOf(*state()).back(), copy);
    EXPECT_NE(copy->id(), source->id());
    EXPECT_NE(copy->metadata().id, source->metadata().id);
    EXPECT_EQ(copy->metadata().model, source->metadata().model);
    EXPECT_EQ(copy->metadata().screenSize, source->metadata().screenSize);
    EXPECT_EQ(copy->screenContents(), source->screenContents());
    ASSERT_TRUE(state()->deviceCaseColor(*copy));
    EXPECT_EQ(hexString(*state()->deviceCaseColor(*copy)), "#C03020");
    EXPECT_EQ(state()->values().selectedDevice, copy) << "the copy is selected";
    EXPECT_EQ(copy->delegate.lock(), canvas->deviceDelegate());
    EXPECT_TRUE(copy->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
    EXPECT_FALSE(CanvasDeviceDelegate::duplicationInProgress());

    // Nothing mutable is shared: the copy's materials are its own.
    const auto sourceMaterials = source->allMaterials(), copyMaterials = copy->allMaterials();
    ASSERT_FALSE(copyMaterials.empty());
    for (const auto& material : copyMaterials)
        EXPECT_EQ(std::find(sourceMaterials.begin(), sourceMaterials.end(), material), sourceMaterials.end());

    // The user never moved a device: both stand in one row, a width and one unit apart.
    const auto width = source->measures()->width;
    EXPECT_NEAR(positionOf(*copy).x - positionOf(*source).x, width + 1.0, 1e-3);
    EXPECT_NEAR(positionOf(*copy).y, positionOf(*source).y, 1e-4);
    const auto row = copy->deviceNode()->parent()->transform();

    // One undo step takes the copy away and puts the source back where it stood; redo restores both.
    EXPECT_EQ(undo->undoActionName(), "Duplicate Device");
    undo->undo();
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 1u);
    EXPECT_FALSE(copy->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
    EXPECT_EQ(source->deviceNode()->parent()->transform(), sourceStart);
    undo->redo();
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 2u);
    EXPECT_EQ(shownDevicesOf(*state()).back(), copy);
    EXPECT_EQ(copy->deviceNode()->parent()->transform(), row);
    ASSERT_TRUE(state()->deviceCaseColor(*copy));
    EXPECT_EQ(hexString(*state()->deviceCaseColor(*copy)), "#C03020");
}

TEST_F(CanvasViewTest, AfterTheUserArrangedDevicesACopyGoesBesideItsSourceWithItsAnimationMoved) {
    auto undo = document->undoManager();
    auto source = device();
    state()->mutableValues().devicesHaveBeenUserTransformed = true;
    source->deviceNode()->parent()->setPosition({2, 3, 4});
    auto unit = DeviceTransformAnimationUnit::make();
    unit->position = {0, 0, 0};
    auto later = DeviceTransformAnimationUnit::make();
    later->position = {5, 1, 0};
    state()->setTransformAnimationUnits({unit, later}, source->id());

    auto copy = duplicate(*canvas, source, DuplicateMode::right);
    ASSERT_TRUE(copy);
    const auto transform = source->deviceNode()->parent();
    const double step = transform->boundingBox().size().x * transform->scale().x + 1.0;
    EXPECT_NEAR(positionOf(*copy).x, 2 + step, 1e-3);
    EXPECT_NEAR(positionOf(*copy).y, 3, 1e-4);
    EXPECT_NEAR(positionOf(*copy).z, 4, 1e-4);
    EXPECT_EQ(positionOf(*source), glm::vec3(2, 3, 4)) << "no other device moves";

    const auto copied = state()->transformAnimationUnits(copy->id());
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_NEAR(copied[0]->position.x, step, 1e-3);
    EXPECT_NEAR(copied[1]->position.x, 5 + step, 1e-3);
    EXPECT_NE(copied[0]->id, unit->id);
    EXPECT_EQ(state()->transformAnimationUnits(source->id())[0]->position, glm::dvec3(0, 0, 0));

    undo->undo();
    drain();
    EXPECT_EQ(shownDevicesOf(*state()).size(), 1u);
    EXPECT_TRUE(state()->transformAnimationUnits(copy->id()).empty());
}

TEST_F(CanvasViewTest, OnlyOneDuplicationRunsAtATimeAndAVanishedSourceMakesNoCopy) {
    int beeps = 0;
    auto& services = MultiSceneServices::shared();
    const auto savedBeep = services.beep;
    services.beep = [&] { ++beeps; };
    auto delegate = std::dynamic_pointer_cast<CanvasDeviceDelegate>(canvas->deviceDelegate());
    ASSERT_TRUE(delegate);
    int shown = 0, finished = 0;
    delegate->duplicationPreview.show = [&](const std::shared_ptr<Device>&, DuplicateMode) { ++shown; };
    delegate->duplicationPreview.finish = [&](const std::shared_ptr<Device>&) { ++finished; };

    delegate->duplicateDeviceUnlessBusy(device(), DuplicateMode::onTop);
    delegate->duplicateDeviceUnlessBusy(device(), DuplicateMode::onTop);
    EXPECT_EQ(beeps, 1) << "the second request is refused";
    drain(0.05);
    EXPECT_EQ(shownDevicesOf(*state()).size(), 2u) << "exactly one copy";
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(finished, 1);

    // The source leaves the scene while the outline shows: no copy, and the next request runs.
    auto source = shownDevicesOf(*state()).front();
    delegate->duplicateDeviceUnlessBusy(source, DuplicateMode::onTop);
    removeDeviceFromMultiScene(source, *state());
    drain(0.05);
    EXPECT_EQ(shownDevicesOf(*state()).size(), 1u);
    EXPECT_FALSE(CanvasDeviceDelegate::duplicationInProgress());
    EXPECT_TRUE(duplicate(*canvas, shownDevicesOf(*state()).front(), DuplicateMode::onTop));
    services.beep = savedBeep;
}

TEST_F(CanvasViewTest, PropsAreNeverArrangedAndLiddedDevicesKeepTheirLid) {
    canvas->deviceDelegate()->loadDeviceScene("laptop");
    drain();
    auto laptop = shownDevicesOf(*state()).back();
    ASSERT_TRUE(laptop->hasHingeNode());
    state()->mutableValues().devicesHaveBeenUserTransformed = true;
    auto copy = duplicate(*canvas, laptop, DuplicateMode::above);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(std::dynamic_pointer_cast<CustomDeviceModelWithLid>(copy->deviceModel()));
    EXPECT_TRUE(copy->hasHingeNode());
    EXPECT_NE(copy->deviceModel()->nodes->hinge, laptop->deviceModel()->nodes->hinge);

    // A scene with a prop is left as it stands, also while the user never moved a device.
    state()->mutableValues().devicesHaveBeenUserTransformed = false;
    auto phone = shownDevicesOf(*state()).front();
    auto metadata = phone->metadata();
    metadata.propKind = ScenePropKind::box;
    phone->publishedMetadata = metadata;
    std::vector<glm::vec3> before;
    for (const auto& d : shownDevicesOf(*state())) before.push_back(positionOf(*d));
    ASSERT_TRUE(duplicate(*canvas, laptop, DuplicateMode::onTop));
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(positionOf(*shownDevicesOf(*state())[i]), before[i]);
}

// The outline: the box of what is visible, its edges, and its projection.
TEST(DuplicationOutlineTest, TheBoxLeavesOutShadowsLabelsFloorsAndHiddenParts) {
    auto root = Node::make("device");
    auto body = Node::make("body");
    body->setGeometry(BoxGeometry::make(2, 4, 1, 0));
    root->addChildNode(body);
    for (const char* name : {"Shadows", "Labels", "sceneLabel 1", "Device Labels Attachment x"}) {
        auto extra = Node::make(name);
        extra->setGeometry(BoxGeometry::make(50, 50, 50, 0));
        root->addChildNode(extra);
    }
    auto hidden = Node::make("hidden");
    hidden->setGeometry(BoxGeometry::make(50, 50, 50, 0));
    hidden->setHidden(true);
    root->addChildNode(hidden);
    auto floor = Node::make("floor");
    floor->setGeometry(std::make_shared<FloorGeometry>());
    root->addChildNode(floor);
    auto moved = Node::make("camera bump");
    moved->setGeometry(BoxGeometry::make(1, 1, 1, 0));
    moved->setPosition({0, 0, 1});
    root->addChildNode(moved);

    const auto corners = DuplicationOutline::boxCorners(*root, nullptr);
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_EQ(corners[0], glm::vec3(-1, -2, -0.5f));
    EXPECT_EQ(corners[7], glm::vec3(1, 2, 1.5f));
    EXPECT_EQ(corners[4], glm::vec3(1, -2, -0.5f)) << "bit 2 is x";
    EXPECT_TRUE(DuplicationOutline::boxCorners(*root, body.get()).size() == 8u);
    body->setOpacity(0);
    moved->setHidden(true);
    EXPECT_TRUE(DuplicationOutline::boxCorners(*root, nullptr).empty()) << "nothing visible: no corners";
}

TEST(DuplicationOutlineTest, UnusableCornersDropOnlyTheirEdges) {
    EXPECT_EQ(DuplicationOutline::boxEdges(std::vector<bool>(8, true)).size(), 12u);
    std::vector<bool> usable(8, true);
    usable[0] = false;
    EXPECT_EQ(DuplicationOutline::boxEdges(usable).size(), 9u);
    usable[7] = false;
    EXPECT_EQ(DuplicationOutline::boxEdges(usable).size(), 6u);
    EXPECT_TRUE(DuplicationOutline::boxEdges(std::vector<bool>(7, true)).empty());
}

TEST_F(CanvasViewTest, TheOutlineShowsWhereTheCopyWillGoAndFollowsTheView) {
    auto source = device();
    auto project = [&](const glm::vec3& p) { return canvas->projectPoint(p); };
    DuplicationOutline onTop, above;
    onTop.configure(*source, DuplicateMode::onTop);
    above.configure(*source, DuplicateMode::above);
    const auto here = onTop.edges(project, 0), there = above.edges(project, 0);
    ASSERT_EQ(here.size(), 12u);
    ASSERT_EQ(there.size(), 12u);
    // The device's outline surrounds its projected centre; "above" lies higher on screen (y down).
    double top = 1e9, bottom = -1e9, aboveBottom = -1e9;
    for (const auto& [a, b] : here) {
        top = std::min({top, a.y, b.y});
        bottom = std::max({bottom, a.y, b.y});
    }
    for (const auto& [a, b] : there) aboveBottom = std::max({aboveBottom, a.y, b.y});
    EXPECT_LT(top, deviceCentre().y);
    EXPECT_GT(bottom, deviceCentre().y);
    EXPECT_LT(aboveBottom, top + 1) << "the copy's box sits above the source's";

    // A camera inside the box leaves corners behind it: their edges go, the others stay.
    canvas->currentPointOfView()->setPosition(glm::vec3(0));
    const auto inside = onTop.edges(project, 0);
    EXPECT_LT(inside.size(), 12u);
    removeDeviceFromMultiScene(source, *state());
    EXPECT_TRUE(onTop.deviceLeftScene());
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

TEST_F(CanvasViewTest, AReplacementKeepsThePlaceScreenAndAnimationAsOneUndoStep) {
    auto undo = document->undoManager();
    auto phone = device();
    phone->deviceNode()->parent()->setPosition({4, -1, 2});
    QImage picture(30, 60, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const auto contents = DeviceScreenContentType::image(
        DeviceScreenContentType::ImageContent::make(makeImageRef(picture), std::string("red.png")));
    phone->setScreenContents(contents, 0, false, true);
    auto unit = DeviceTransformAnimationUnit::make();
    unit->position = {4, -1, 2};
    state()->setTransformAnimationUnits({unit}, phone->id());
    drain();

    replaceDevice(phone, "tablet", *canvas->deviceDelegate());
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 1u);
    auto tablet = device();
    ASSERT_NE(tablet, phone);
    EXPECT_EQ(positionOf(*tablet), glm::vec3(4, -1, 2));
    EXPECT_EQ(tablet->screenContents(), contents);
    const auto units = state()->transformAnimationUnits(tablet->id());
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->position, glm::dvec3(4, -1, 2));
    EXPECT_TRUE(tablet->deviceNode()->isDescendant(*canvas->deviceSceneNode()));

    EXPECT_EQ(undo->undoActionName(), "Replace Device");
    undo->undo();
    drain();
    ASSERT_EQ(shownDevicesOf(*state()).size(), 1u);
    EXPECT_EQ(device(), phone);
    EXPECT_EQ(positionOf(*phone), glm::vec3(4, -1, 2));
    EXPECT_EQ(state()->transformAnimationUnits(phone->id()).size(), 1u);
    EXPECT_FALSE(tablet->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
    undo->redo();
    drain();
    EXPECT_EQ(device(), tablet);
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

TEST_F(CanvasViewTest, MultiDeviceCatalogueScenesAddEachOfTheirDevicesSideBySide) {
    struct Case {
        const char* scene;
        size_t devices;
        bool hasLaptop;
    };
    const Case cases[] = {{"Apple Device Family", 4, true}, {"Flow 3", 3, false}, {"iPhone 12 Pro Double", 2, false},
                          {"Family Phone On Macbook", 2, true}, {"iPhone 17 Pro", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const size_t before = shownDevicesOf(*state()).size();
        canvas->deviceDelegate()->loadDeviceScene(c.scene);
        drain();
        const auto all = shownDevicesOf(*state());
        ASSERT_EQ(all.size(), before + c.devices);
        std::vector<std::shared_ptr<Device>> added(all.begin() + std::ptrdiff_t(before), all.end());
        bool laptop = false;
        for (size_t i = 0; i < added.size(); ++i) {
            ASSERT_TRUE(added[i]->deviceNode());
            EXPECT_TRUE(added[i]->deviceNode()->isDescendant(*canvas->deviceSceneNode()));
            laptop = laptop || added[i]->hasHingeNode();
            for (size_t j = i + 1; j < added.size(); ++j) {
                const auto a = added[i]->deviceNode()->worldBoundingBox(), b = added[j]->deviceNode()->worldBoundingBox();
                EXPECT_TRUE(a.max.x <= b.min.x + 1e-3f || b.max.x <= a.min.x + 1e-3f) << i << " and " << j << " overlap";
            }
        }
        EXPECT_EQ(laptop, c.hasLaptop);
    }
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

TEST_F(CanvasViewTest, TheDeviceControllerSeeksTurnsLidsSetsScreensAndRedrawsAfterAVideo) {
    auto delegate = std::dynamic_pointer_cast<CanvasDeviceDelegate>(canvas->deviceDelegate());
    ASSERT_TRUE(delegate);
    auto& controller = delegate->deviceController();
    ASSERT_EQ(controller.devices().size(), 1u);

    // Nothing to seek: completion runs at once, exactly once.
    int completions = 0;
    controller.seekVideos(2.5, [&] { ++completions; });
    drain(0.02);
    EXPECT_EQ(completions, 1);

    // Only the x angle of each lid turns.
    delegate->loadDeviceScene("laptop");
    drain();
    const auto hinges = canvas->lidHingeNodes();
    ASSERT_EQ(hinges.size(), 1u);
    hinges[0]->setEulerAngles({0.1f, 0.2f, 0.3f});
    controller.setLidAngle(-0.5);
    EXPECT_EQ(hinges[0]->eulerAngles(), glm::vec3(-0.5f, 0.2f, 0.3f));

    // A picture goes on the screen at its own size, with colours taken from it.
    QImage picture(40, 80, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    controller.setScreenImage(makeImageRef(picture), *device());
    const auto* image = device()->screenContents().asImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->logicalSize, (std::optional<Size>(Size{40, 80})));
    EXPECT_TRUE(image->generateColors);
    controller.setScreenVideo("/tmp/some clip.mp4", *device());
    ASSERT_TRUE(device()->screenContents().asVideo());
    EXPECT_EQ(device()->screenContents().asVideo()->videoURL, "file:///tmp/some clip.mp4");

    // Two video set-ups in a second: each announces the scene appearance a second later.
    int announced = 0;
    auto center = document->shared()->notificationCenter();
    auto token = center->addObserver("rs.sceneAppearanceChanged", [&](const Notification&) { ++announced; });
    drain(0.3);
    const int earlier = announced;
    delegate->deviceScreenVideoDidChange();
    delegate->deviceScreenVideoDidChange();
    drain(0.5);
    EXPECT_EQ(announced, earlier) << "not before a second has passed";
    drain(0.8);
    EXPECT_EQ(announced, earlier + 2);
    center->removeObserver(token);
}

TEST(DroppedFileURL, OnlyDataHoldingAnAbsoluteAddressGivesOne) {
    const QByteArray file("file:///home/user/Movies/clip.mov"), web("https://example.com/a.png"), junk("not a url"),
        empty;
    EXPECT_EQ(loadDroppedFileURL(&file), std::optional<std::string>("file:///home/user/Movies/clip.mov"));
    EXPECT_EQ(loadDroppedFileURL(&web), std::optional<std::string>("https://example.com/a.png"));
    EXPECT_FALSE(loadDroppedFileURL(&junk));
    EXPECT_FALSE(loadDroppedFileURL(&empty));
    EXPECT_FALSE(loadDroppedFileURL(nullptr));
}

}  // namespace
}  // namespace pivora
