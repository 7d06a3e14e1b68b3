// The rendered view's worker: its scheduling rules, progressive refinement up to 256 samples, moving
// device groups without a new snapshot, the one-slot mailbox and cancelling.
#include "platform/foundation/Color.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "render/ViewportRender.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace pivora {
namespace {

// An orthographic camera over a unit square of pure (unlit) red held by a "device" root.
struct ViewportRig {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera = Node::make("camera");
    std::shared_ptr<Node> device = Node::make("device");

    ViewportRig() {
        camera->setCamera(Camera::make());
        camera->camera()->usesOrthographicProjection = true;
        camera->camera()->orthographicScale = 1;
        camera->camera()->zFar = 100;
        camera->setPosition({0, 0, 5});
        scene->rootNode()->addChildNode(camera);
        scene->background()->setContents(Color::srgb(0, 0, 0, 0));
        auto material = Material::make();
        material->setLightingModel(LightingModel::Constant);
        material->diffuse()->setContents(Color::srgb(1, 0, 0));
        auto geometry = PlaneGeometry::make(1, 1);
        geometry->setMaterials({material});
        device->addChildNode(Node::make(geometry, "square"));
        scene->rootNode()->addChildNode(device);
    }

    std::shared_ptr<const ViewportSceneSnapshot> snapshot() {
        ViewportSceneSnapshot::Input input;
        input.scene = scene.get();
        input.pointOfView = camera.get();
        input.roots = {device.get()};
        return ViewportSceneSnapshot::capture(input);
    }

    ViewportRenderRequest request(int activation, int sequence, int width, int height, bool navigating = false,
                                  glm::vec3 offset = {0, 0, 0}) {
        ViewportRenderRequest r;
        r.activation = activation;
        r.sequence = sequence;
        r.snapshot = snapshot();
        r.camera = stillCameraScene(*camera, false, 0, width, height);
        r.transforms[scene->rootNode().get()] = glm::mat4(1.0f);
        r.transforms[device.get()] = glm::translate(device->cachedPresentationWorldTransform(), offset);
        r.navigating = navigating;
        return r;
    }
};

struct Frames {
    std::mutex lock;
    std::vector<ViewportFrame> frames;
    std::vector<ViewportPreparation> preparations;
    std::vector<std::string> errors;

    ViewportRenderWorker::Callbacks callbacks() {
        ViewportRenderWorker::Callbacks c;
        c.publish = [this](const ViewportFrame& f) {
            std::lock_guard l(lock);
            frames.push_back(f);
        };
        c.fail = [this](int, const std::string& e) {
            std::lock_guard l(lock);
            errors.push_back(e);
        };
        c.didPrepare = [this](const ViewportPreparation& p) {
            std::lock_guard l(lock);
            preparations.push_back(p);
        };
        return c;
    }
};

QRgb pixel(const QImage& image, double fx, double fy) {
    return image.pixel(std::clamp(int(fx * image.width()), 0, image.width() - 1),
                       std::clamp(int(fy * image.height()), 0, image.height() - 1));
}

TEST(ViewportRenderWorker, SchedulingFollowsTheMeasuredCost) {
    struct Case {
        int width, height;
        bool navigating;
        std::optional<double> secondsPerPixel;
        int scale;
    };
    const double thousandPixels = (1.0 / 15) / 1000;  // a budget of 1,000 pixels when still
    for (const Case& c : std::vector<Case>{{1920, 1080, false, std::nullopt, 8},
                                           {200, 100, false, std::nullopt, 1},
                                           {400, 300, false, thousandPixels, 4},
                                           {400, 300, true, thousandPixels / 2, 4},
                                           {1920, 1080, false, 1e-9, 1},
                                           {95, 4000, false, 1.0, 32}})
        EXPECT_EQ(ViewportRenderWorker::resolutionScale(c.width, c.height, c.navigating, c.secondsPerPixel), c.scale)
            << c.width << "×" << c.height;

    EXPECT_EQ(ViewportRenderWorker::rowsPerBand(1000, 500, std::nullopt), 16);
    EXPECT_EQ(ViewportRenderWorker::rowsPerBand(1000, 500, 1.0), 1) << "at least 1,024 pixels, at least one row";
    EXPECT_EQ(ViewportRenderWorker::rowsPerBand(100, 500, 1e-12), 500) << "at most the whole height";
    EXPECT_EQ(ViewportRenderWorker::rowsPerBand(1000, 500, (1.0 / 60) / 32768), 32);

    EXPECT_DOUBLE_EQ(ViewportRenderWorker::updatedEstimate(std::nullopt, 2.0), 2.0);
    EXPECT_DOUBLE_EQ(ViewportRenderWorker::updatedEstimate(1.0, 3.0), 3.0) << "a slower pass raises it at once";
    EXPECT_DOUBLE_EQ(ViewportRenderWorker::updatedEstimate(2.0, 1.0), 1.8) << "a faster one lowers it by a fifth of the gap";
}

TEST(ViewportRenderWorker, AStillViewRefinesToTwoHundredFiftySixSamplesAndShowsTheLast) {
    ViewportRig rig;
    Frames out;
    ViewportRenderWorker worker(out.callbacks(), 2);
    worker.submit(ViewportRenderWorker::JobKind::render, rig.request(1, 1, 32, 24));
    worker.waitUntilIdle();
    std::lock_guard l(out.lock);
    ASSERT_FALSE(out.frames.empty());
    EXPECT_TRUE(out.errors.empty());
    const ViewportFrame& last = out.frames.back();
    EXPECT_EQ(last.sampleCount, 256);
    EXPECT_EQ(last.image.size(), QSize(32, 24));
    EXPECT_EQ(last.fullWidth, 32);
    EXPECT_EQ(out.frames.front().sampleCount, 1);
    for (size_t i = 1; i < out.frames.size(); ++i) {
        if (out.frames[i].image.size() == out.frames[i - 1].image.size()) {
            EXPECT_GT(out.frames[i].sampleCount, out.frames[i - 1].sampleCount);
        }
    }
    // The red square fills the middle (a unit square under an orthographic view two units high).
    const QColor middle = QColor::fromRgba(pixel(last.image, 0.5, 0.5));
    EXPECT_GT(middle.red(), 240);
    EXPECT_LT(middle.green(), 15);
    EXPECT_EQ(qAlpha(pixel(last.image, 0.02, 0.02)), 0) << "the transparent background stays transparent";
    EXPECT_TRUE(worker.secondsPerPixel().has_value());
}

TEST(ViewportRenderWorker, MovingADeviceMovesItsMeshesWithoutANewSnapshot) {
    ViewportRig rig;
    Frames out;
    ViewportRenderWorker worker(out.callbacks(), 2);
    auto still = rig.request(1, 1, 40, 40);
    auto moved = still;
    moved.sequence = 2;
    moved.transforms[rig.device.get()] = glm::translate(glm::mat4(1.0f), glm::vec3(0.75f, 0, 0));
    worker.submit(ViewportRenderWorker::JobKind::render, still);
    worker.waitUntilIdle();
    worker.submit(ViewportRenderWorker::JobKind::render, moved);
    worker.waitUntilIdle();
    std::lock_guard l(out.lock);
    ASSERT_FALSE(out.frames.empty());
    const QImage& image = out.frames.back().image;
    EXPECT_EQ(out.frames.back().request.sequence, 2);
    EXPECT_EQ(qAlpha(pixel(image, 0.3, 0.5)), 0) << "the square left the middle";
    EXPECT_GT(qRed(pixel(image, 0.8, 0.5)), 240) << "and shows three eighths of the view further right";
}

TEST(ViewportRenderWorker, ANewerRequestTakesTheMailboxAndCancelDropsEverything) {
    ViewportRig rig;
    Frames out;
    ViewportRenderWorker worker(out.callbacks(), 2);
    // The first runs long; the second waits and is replaced by the third before it starts.
    worker.submit(ViewportRenderWorker::JobKind::render, rig.request(1, 1, 640, 480));
    worker.submit(ViewportRenderWorker::JobKind::render, rig.request(1, 2, 64, 48, false, {0.1f, 0, 0}));
    worker.submit(ViewportRenderWorker::JobKind::render, rig.request(1, 3, 64, 48, false, {0.2f, 0, 0}));
    worker.waitUntilIdle();
    {
        std::lock_guard l(out.lock);
        EXPECT_LE(worker.jobsRun(), 2);
        for (const auto& frame : out.frames) EXPECT_NE(frame.request.sequence, 2) << "the replaced job never ran";
        ASSERT_FALSE(out.frames.empty());
        EXPECT_EQ(out.frames.back().request.sequence, 3);
        EXPECT_EQ(out.frames.back().sampleCount, 256);
        out.frames.clear();
    }
    EXPECT_TRUE(worker.holdsScene());

    // A cancelled activation publishes nothing more; a purge releases the prepared scene.
    worker.submit(ViewportRenderWorker::JobKind::render, rig.request(2, 4, 640, 480));
    worker.cancel(true);
    worker.waitUntilIdle();
    EXPECT_FALSE(worker.holdsScene());
    std::lock_guard l(out.lock);
    for (const auto& frame : out.frames) EXPECT_LE(frame.sampleCount, 1) << "at most the pass under way finished";
    EXPECT_TRUE(out.errors.empty());
}

TEST(ViewportRenderWorker, AnEmptySceneShowsOneClearedFrameAndPreparationShowsNothing) {
    ViewportRig rig;
    rig.device->setHidden(true);
    Frames out;
    ViewportRenderWorker worker(out.callbacks(), 2);
    worker.submit(ViewportRenderWorker::JobKind::preparation, rig.request(1, 1, 16, 16));
    worker.waitUntilIdle();
    {
        std::lock_guard l(out.lock);
        EXPECT_TRUE(out.frames.empty()) << "preparation never publishes";
        ASSERT_EQ(out.preparations.size(), 1u);
        EXPECT_EQ(out.preparations[0].sequence, 1);
    }
    worker.submit(ViewportRenderWorker::JobKind::render, rig.request(1, 2, 16, 16));
    worker.waitUntilIdle();
    std::lock_guard l(out.lock);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].sampleCount, 1);
    EXPECT_EQ(qAlpha(pixel(out.frames[0].image, 0.5, 0.5)), 0);
}

TEST(ViewportSceneSnapshot, RevisionsFollowTheContentAndBudgetsBoundPreparation) {
    ViewportRig rig;
    const auto first = rig.snapshot();
    ASSERT_EQ(first->groups.size(), 2u);
    EXPECT_EQ(first->groups[1].id, rig.device.get());
    ASSERT_EQ(first->captured.meshGroups, std::vector<int>{0});
    EXPECT_EQ(rig.snapshot()->revision, first->revision) << "an unchanged scene keeps its revision";
    rig.device->childNodes()[0]->geometry()->firstMaterial()->diffuse()->setContents(Color::srgb(0, 1, 0));
    EXPECT_NE(rig.snapshot()->revision, first->revision);

    ViewportSceneSnapshot::Input input;
    input.scene = rig.scene.get();
    input.pointOfView = rig.camera.get();
    input.budget = ViewportCaptureBudget{};
    input.budget->geometryBytes = 10;
    EXPECT_THROW(ViewportSceneSnapshot::capture(input), ViewportPreparationError);
    input.budget = ViewportCaptureBudget{};
    EXPECT_NO_THROW(ViewportSceneSnapshot::capture(input));

    auto camera = stillCameraScene(*rig.camera, false, 0, 100, 50);
    const auto hash = ViewportSceneSnapshot::cameraHash(camera);
    camera.apertureRadius = -0.0f;
    EXPECT_EQ(ViewportSceneSnapshot::cameraHash(camera), hash) << "−0 counts as 0";
    camera.width = 101;
    EXPECT_NE(ViewportSceneSnapshot::cameraHash(camera), hash);
}

}  // namespace
}  // namespace pivora
