// A device's side of a website capture: request ids, the status, the live preview on the screen
// material and what copies of the device show while a preview is on.
#include "scene/devices/DeviceScreenCopies.h"
#include "scene/devices/DeviceWebCapture.h"
#include "scene/tests/devices/ScreenTestSupport.h"

#include "model/screens/ContentsTransformer.h"
#include "platform/scenegraph/ImageData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace pivora {
namespace {

using namespace screentest;

class CountingTask : public WebCaptureTask {
public:
    void cancel() override { ++cancels; }
    int cancels = 0;
};

std::shared_ptr<const ImageData> shownPixels(const ScreenFixture& f) { return f.diffuseImage(); }

TEST(DeviceWebCapture, PreviewReplacesTheScreenUntilItEndsAndThenTheOldPictureComesBack) {
    ScreenFixture f;
    const auto before = f.screen()->diffuse()->contents();
    const Uuid request = f.device->beginWebCapture();
    EXPECT_EQ(f.device->webCapture().status.get(), BrowserCaptureStatus::loading(0));

    f.device->setWebCapturePreview(makeImage(8, 6, 0xffff0000), request);
    auto first = shownPixels(f);
    ASSERT_TRUE(first);
    EXPECT_TRUE(f.device->isShowingWebCapturePreview());
    EXPECT_EQ(f.services->count("requestCanvasRedraw"), 1u);
    f.device->setWebCapturePreview(makeImage(8, 6, 0xff00ff00), request);
    EXPECT_NE(shownPixels(f), first);
    EXPECT_TRUE(f.device->isShowingWebCapturePreview());

    // An older request's end leaves the preview alone; the current one's puts the picture back.
    f.device->endWebCapturePreview(Uuid::random(), true);
    EXPECT_TRUE(f.device->isShowingWebCapturePreview());
    f.device->endWebCapturePreview(request, true);
    EXPECT_FALSE(f.device->webCapture().preview);
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), before));
    EXPECT_EQ(f.services->count("requestCanvasRedraw"), 3u);
}

TEST(DeviceWebCapture, PreviewsOfStaleOrFinishedCapturesAndDuringExportsAreDropped) {
    struct Case {
        const char* name;
        std::function<void(ScreenFixture&, Uuid&)> arrange;
    };
    const Case cases[] = {
        {"stale request", [](ScreenFixture&, Uuid& request) { request = Uuid::random(); }},
        {"failed", [](ScreenFixture& f, Uuid&) { f.device->webCapture().status = BrowserCaptureStatus::failed("x"); }},
        {"idle", [](ScreenFixture& f, Uuid&) { f.device->webCapture().status = BrowserCaptureStatus::idle(); }},
        {"rendering",
         [](ScreenFixture& f, Uuid&) { f.state->setAnimationState(PivoraState::AnimationStates::rendering); }},
    };
    for (const auto& c : cases) {
        ScreenFixture f;
        const auto before = f.screen()->diffuse()->contents();
        Uuid request = f.device->beginWebCapture();
        c.arrange(f, request);
        f.device->setWebCapturePreview(makeImage(4, 4), request);
        EXPECT_FALSE(f.device->webCapture().preview) << c.name;
        EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), before)) << c.name;
    }
    // A render holding the device's lock wins: the picture is dropped rather than waited for.
    ScreenFixture f;
    const Uuid request = f.device->beginWebCapture();
    std::atomic<bool> locked = false, release = false;
    std::thread renderer([&] {
        std::lock_guard lock(f.device->foldDisplayEffectLock);
        locked = true;
        while (!release) std::this_thread::yield();
    });
    while (!locked) std::this_thread::yield();
    f.device->setWebCapturePreview(makeImage(4, 4), request);
    release = true;
    renderer.join();
    EXPECT_FALSE(f.device->webCapture().preview);
}

TEST(DeviceWebCapture, DisplacedPreviewIsNotFoughtOver) {
    ScreenFixture f;
    const Uuid request = f.device->beginWebCapture();
    f.device->setWebCapturePreview(makeImage(4, 4, 0xffff0000), request);
    // The user puts other media on the screen meanwhile.
    const auto replacement = ImageData::rgba8(2, 2, std::vector<uint8_t>(16, 200), "user picture");
    f.screen()->diffuse()->setContents(replacement);
    EXPECT_FALSE(f.device->isShowingWebCapturePreview());
    f.device->setWebCapturePreview(makeImage(4, 4, 0xff00ff00), request);
    EXPECT_EQ(shownPixels(f), replacement);
    f.device->endWebCapturePreview(std::nullopt, true);
    EXPECT_EQ(shownPixels(f), replacement);
    EXPECT_FALSE(f.device->webCapture().preview);
}

TEST(DeviceWebCapture, NewCaptureCancelsTheRunningOneAndRemovesItsPreview) {
    ScreenFixture f;
    const auto before = f.screen()->diffuse()->contents();
    const Uuid first = f.device->beginWebCapture();
    auto task = std::make_shared<CountingTask>();
    f.device->webCapture().task = task;
    f.device->setWebCapturePreview(makeImage(4, 4), first);
    const Uuid second = f.device->beginWebCapture();
    EXPECT_NE(first, second);
    EXPECT_EQ(task->cancels, 1);
    EXPECT_TRUE(sameContents(f.screen()->diffuse()->contents(), before));
    f.device->setWebCapturePreview(makeImage(4, 4), first);  // a late picture of the first capture
    EXPECT_FALSE(f.device->webCapture().preview);
}

TEST(DeviceWebCapture, CopiesShowThePictureFromBeforeAPreview) {
    ScreenFixture f;
    const auto original = ImageData::rgba8(2, 2, std::vector<uint8_t>(16, 90), "shown before");
    f.screen()->diffuse()->setContents(original);
    const Uuid request = f.device->beginWebCapture();
    f.device->setWebCapturePreview(makeImage(4, 4), request);
    const auto replacements = snapshotMaterialReplacements(*f.device);
    const auto it = replacements.find(f.screen().get());
    ASSERT_NE(it, replacements.end());
    EXPECT_TRUE(sameContents(it->second->diffuse()->contents(), original));
    EXPECT_NE(it->second, f.screen());
    EXPECT_TRUE(f.device->isShowingWebCapturePreview()) << "the live material keeps the preview";
}

TEST(DeviceWebCapture, BrowserSettingsComeFromThePreviewThenTheDocumentThenTheDefaults) {
    ScreenFixture f;
    EXPECT_EQ(f.device->browserSettings(), BrowserDeviceSettings{});
    BrowserDeviceSettings stored;
    stored.address = "pivora.test";
    f.editDeviceState([&](DeviceState& s) { s.browser = stored; });
    EXPECT_EQ(f.device->browserSettings(), stored);
    BrowserDeviceSettings dragged = stored;
    dragged.width = 900;
    f.device->webCapture().previewSettings = dragged;
    EXPECT_EQ(f.device->browserSettings(), dragged);
}

TEST(DeviceScreenRefresh, WrapModeFramesAFittingVideoOnlyWithoutASamplingRectangle) {
    struct Case {
        const char* name;
        bool explicitLayout, videoLayout, fits, sampling;
        WrapMode expected;
    };
    const Case cases[] = {
        {"fitting video", false, true, true, false, WrapMode::ClampToBorder},
        {"fitting video sampled", false, true, true, true, WrapMode::Clamp},
        {"video filling the screen", false, true, false, false, WrapMode::Clamp},
        {"explicit layout wins", true, true, false, false, WrapMode::Clamp},
        {"no layout", false, false, false, false, WrapMode::Clamp},
    };
    for (const auto& c : cases) {
        ScreenFixture f;
        f.screen()->diffuse()->setWrapS(WrapMode::Repeat);
        auto& t = *f.device->screenTransformer;
        t.explicitLayout.reset();
        t.videoLayout.reset();
        t.samplingRect.reset();
        if (c.explicitLayout) t.explicitLayout = DeviceScreenLayout{};
        if (c.videoLayout) {
            t.videoLayout = DeviceScreenLayout{};
            t.videoLayout->fitsVideo = c.fits;
        }
        if (c.sampling) t.samplingRect = Rect{{0, 0}, {0.5, 0.5}};
        f.device->refreshScreenContentsTransform();
        EXPECT_EQ(f.screen()->diffuse()->wrapS(), c.expected) << c.name;
        EXPECT_EQ(f.screen()->diffuse()->wrapT(), c.expected) << c.name;
        EXPECT_EQ(f.services->count("updateDesktopScreen"), 1u) << c.name;
        EXPECT_EQ(f.services->count("requestCanvasRedraw"), 1u) << c.name;
    }
}

}  // namespace
}  // namespace pivora
