#include "model/materials/MaterialContentsRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace pivora {
namespace {

using CT = MaterialContents::ContentType;

class RendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
    // Runs the main queue for a while so that deliveries can arrive.
    static void pump(int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
    }
};

std::string describe(const std::optional<SceneRenderable>& r) {
    const std::string* text = r ? std::get_if<std::string>(&r.value()) : nullptr;
    return text ? *text : std::string("none");
}

// A settings kind that renders slowly, so that a second request overtakes the first.
struct SlowHook {
    static void install() {
        MaterialContentsSettings::registerRenderHook(
            CT::sky, [](const MaterialContentsSettings&, bool isPreview, const MaterialContents& contents, Size) {
                QThread::msleep(60);
                return std::optional<SceneRenderable>(std::string(isPreview ? "preview " : "full ") +
                                                      std::to_string(contents.skySettings.turbidity));
            });
    }
};

TEST_F(RendererTest, ContentsWithoutSettingsCompleteAtOnce) {
    MaterialContentsRenderer renderer;
    MaterialContents contents;
    contents.colorSettings.type = CT::linear;  // nothing of kind colour left
    bool called = false;
    renderer.render(contents, true, [&](std::optional<SceneRenderable> r) { called = !r.has_value(); }, 100, 100);
    EXPECT_TRUE(called);
    EXPECT_EQ(renderer.renderGeneration(), 1);
}

TEST_F(RendererTest, PreviewComesFirstAndOnlyTheLatestRequestIsDelivered) {
    SlowHook::install();
    MaterialContentsRenderer renderer;
    MaterialContents first;
    first.contentType = CT::sky;
    first.skySettings.previewSize = MaterialContents::PreviewSize::small;
    first.skySettings.turbidity = 1;
    MaterialContents second = first;
    second.skySettings.turbidity = 2;
    std::vector<std::string> delivered;
    auto completion = [&](std::optional<SceneRenderable> r) { delivered.push_back(describe(r)); };
    renderer.render(first, true, completion, 100, 100);
    renderer.render(second, true, completion, 100, 100);
    EXPECT_TRUE(renderer.hasPreviewRender());
    EXPECT_EQ(renderer.renderGeneration(), 2);
    pump(900);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], "preview " + std::to_string(2.0f));
    EXPECT_EQ(delivered[1], "full " + std::to_string(2.0f));
}

TEST_F(RendererTest, NoPreviewWithoutPreviewSizeAndNothingAfterCancel) {
    SlowHook::install();
    MaterialContents contents;
    contents.contentType = CT::sky;  // sky has no preview size by default
    std::vector<std::string> delivered;
    auto completion = [&](std::optional<SceneRenderable> r) { delivered.push_back(describe(r)); };
    {
        MaterialContentsRenderer renderer;
        renderer.render(contents, true, completion, 10, 10);
        EXPECT_FALSE(renderer.hasPreviewRender());
        EXPECT_TRUE(renderer.hasBigRender());
        pump(200);  // the full render starts without waiting
        ASSERT_EQ(delivered.size(), 1u);
        renderer.render(contents, false, completion, 10, 10);
        renderer.cancel();
        EXPECT_EQ(renderer.renderGeneration(), 3);
        EXPECT_FALSE(renderer.hasBigRender());
        pump(200);
        EXPECT_EQ(delivered.size(), 1u);
        renderer.render(contents, false, completion, 10, 10);
    }  // released while rendering
    pump(200);
    EXPECT_EQ(delivered.size(), 1u);
}

}  // namespace
}  // namespace pivora
