#include "ScreenTestSupport.h"

#include "model/screens/ContentWindowDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/devices/ContentWindowRendering.h"
#include "scene/devices/DeviceScreenContentTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pivora;
using namespace pivora::screentest;

namespace {

// The content-window option for the length of a test, taken away afterwards.
struct WindowOption {
    explicit WindowOption(bool on) { ContentWindowDefaults::setEnabled(on); }
    ~WindowOption() {
        UserDefaults::standard().removeObject(ContentWindowDefaults::enabledKey);
        UserDefaults::standard().removeObject(ContentWindowDefaults::scaleKey);
        UserDefaults::standard().removeObject(ContentWindowDefaults::offsetXKey);
        UserDefaults::standard().removeObject(ContentWindowDefaults::offsetYKey);
    }
};

ImageRef picture(int width, int height, QColor colour = Qt::red) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return makeImageRef(image);
}

DeviceScreenContentType imageContent(const ImageRef& image) {
    return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(image, std::string("shot.png")));
}

// A laptop of 1440×900 screen pixels.
void makeLaptop(ScreenFixture& f) {
    f.device->publishedMetadata.modify([](DeviceMetadata& m) {
        m.model = "MacBook Pro 16";
        m.screenSize = Size{1440, 900};
    });
}

TEST(ContentWindowRendering, CanvasAndWindowSizesProportionsAndPlacement) {
    struct SizeCase {
        const char* name;
        Size screen, raster;
    } rasters[] = {
        {"doubled below 4096", {1440, 900}, {2880, 1800}},
        {"kept from 4096", {5120, 2880}, {5120, 2880}},
        {"doubled, then capped at 8192", {4000, 3000}, {8000, 6000}},
        {"a huge screen is scaled down", {10000, 5000}, {8192, 4096}},
        {"never below one pixel", {0.2, 0.2}, {1, 1}},
        {"not finite", {std::numeric_limits<double>::infinity(), 10}, {1, 1}},
    };
    for (const auto& c : rasters) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentWindowRasterSize(c.screen), c.raster);
    }

    // 1000×1000 on 1440×900: fitted inside the screen less a margin of 144 (756 / 1000), then doubled.
    const auto window = contentWindowSize({1000, 1000}, {1440, 900});
    ASSERT_TRUE(window);
    EXPECT_NEAR(window->width, 1512, 1e-9);
    EXPECT_NEAR(window->height, 1512, 1e-9);
    const auto small = contentWindowSize({100, 50}, {1440, 900});
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, (Size{200, 100})) << "never enlarged, only rastered";
    EXPECT_FALSE(contentWindowSize({0, 100}, {1440, 900}));
    EXPECT_FALSE(contentWindowSize({100, 100}, {1440, 0.1})) << "the margin leaves no room";

    struct AspectCase {
        const char* name;
        Size image, screen;
        bool differ;
    } aspects[] = {
        {"square on 16:10", {1000, 1000}, {2880, 1800}, true},
        {"same proportions", {2880, 1800}, {2880, 1800}, false},
        {"exactly ten per cent apart", {0.9, 1}, {1, 1}, false},
        {"just over ten per cent", {0.89, 1}, {1, 1}, true},
    };
    for (const auto& c : aspects) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentWindowRenderer::proportionsDiffer(c.image, c.screen), c.differ);
    }

    auto apply = [](const glm::mat4& m, double u, double v) {
        const glm::vec4 r = m * glm::vec4(float(u), float(v), 0, 1);
        return std::pair<double, double>(r.x, r.y);
    };
    EXPECT_EQ(ContentWindowRenderer::placementTransform(1, 0, 0), glm::mat4(1.0f));
    const auto twice = ContentWindowRenderer::placementTransform(2, 0.5, 0);
    EXPECT_NEAR(twice[0][0], 0.5, 1e-6);
    EXPECT_NEAR(twice[1][1], 0.5, 1e-6);
    EXPECT_NEAR(twice[3][0], 0, 1e-6);
    EXPECT_NEAR(twice[3][1], 0.25, 1e-6);
    // Half size shows the whole content in the middle: the screen's quarter point reads the texture's edge.
    const auto [u, v] = apply(ContentWindowRenderer::placementTransform(0.5, 0, 0), 0.25, 0.75);
    EXPECT_NEAR(u, 0, 1e-6);
    EXPECT_NEAR(v, 1, 1e-6);
    const auto clamped = ContentWindowRenderer::placementTransform(10, 4, -4);
    EXPECT_EQ(clamped, ContentWindowRenderer::placementTransform(3, 1, -1));
}

TEST(ContentWindowRendering, LaptopPicturesOfOtherProportionsAreDrawnInAWindowFromTheirOriginal) {
    WindowOption option(true);
    ScreenFixture f;
    makeLaptop(f);
    const auto square = picture(1000, 1000);

    ASSERT_TRUE(ContentWindowRenderer::shouldRenderWindow(imageContent(square), false, *f.device));
    const auto rendered = ContentWindowRenderer::renderWindowImage(square, false, *f.device);
    ASSERT_NE(rendered, square);
    EXPECT_EQ(rendered->size(), QSize(2880, 1800));
    EXPECT_EQ(QColor(rendered->pixel(1440, 900)), QColor(Qt::red)) << "the picture in the middle";
    EXPECT_EQ(QColor(rendered->pixel(100, 900)), QColor(Qt::black)) << "black around the window";
    EXPECT_EQ(qAlpha(rendered->pixel(0, 0)), 0) << "rounded corners";

    const auto fitting = picture(1440, 900);
    EXPECT_FALSE(ContentWindowRenderer::shouldRenderWindow(imageContent(fitting), false, *f.device));
    EXPECT_EQ(ContentWindowRenderer::renderWindowImage(fitting, false, *f.device), fitting);
    EXPECT_NE(ContentWindowRenderer::renderWindowImage(fitting, true, *f.device), fitting) << "forced";

    // The made content remembers its unrendered picture and keeps its fields.
    const auto made = ContentWindowRenderer::makeWindowRenderedContent(imageContent(square), false, *f.device);
    ASSERT_TRUE(made.asImage());
    EXPECT_EQ(made.asImage()->sourceName, "shot.png");
    EXPECT_EQ(made.asImage()->logicalSize, (Size{2880, 1800}));
    EXPECT_EQ(windowRenderingOriginalImage(*f.device), square);
    ContentWindowRenderer::makeWindowRenderedContent(DeviceScreenContentType::video("file:///m.mp4"), false, *f.device);
    EXPECT_FALSE(windowRenderingOriginalImage(*f.device)) << "a video forgets the original";

    // Drawing again starts from the original: the same size each time, never a window in a window.
    ContentWindowDefaults::storePlacement({2, 0.5, 0});
    f.device->setScreenContents(imageContent(square), false, false, false);
    rerenderContentWindow(*f.device);
    const auto first = f.device->screenContents().asImage()->image;
    rerenderContentWindow(*f.device);
    const auto second = f.device->screenContents().asImage()->image;
    EXPECT_EQ(first->size(), QSize(2880, 1800));
    EXPECT_EQ(second->size(), first->size());
    EXPECT_EQ(QColor(second->pixel(1440, 900)), QColor(Qt::red));
    EXPECT_EQ(windowRenderingOriginalImage(*f.device), square);
    drainMainQueue();
    const glm::mat4 placed = f.screen()->diffuse()->contentsTransform();
    EXPECT_EQ(placed, ContentWindowRenderer::placementTransform(2, 0.5, 0)) << "the user's placement, after the layout";
    EXPECT_EQ(f.screen()->diffuse()->wrapS(), WrapMode::ClampToBorder);

    // Turning the option off puts the original back and keeps it remembered.
    ContentWindowDefaults::setEnabled(false);
    rerenderContentWindow(*f.device);
    EXPECT_EQ(f.device->screenContents().asImage()->image, square);
    EXPECT_EQ(windowRenderingOriginalImage(*f.device), square);
}

TEST(ContentWindowRendering, AClipWithoutARecordedOriginalIsDrawnFromItsOwnPicture) {
    WindowOption option(true);
    ScreenFixture f;
    makeLaptop(f);
    f.state->storeTotalDuration(4);
    const auto square = picture(1000, 1000);
    // A clip stored straight into the document, as an opened document holds it: nothing was recorded.
    ASSERT_TRUE(f.state->addScreenContents({imageContent(square)}, f.device->id(), std::nullopt, 0, true));
    // A document from before screens followed their media: no desktop took the picture over.
    f.editDeviceState([](DeviceState& s) { s.desktopScreens.clear(); });
    f.device->setScreenContents(imageContent(square), false, false, false);
    rerenderContentWindow(*f.device);
    rerenderContentWindow(*f.device);
    const auto shown = f.device->screenContents().asImage()->image;
    EXPECT_EQ(shown->size(), QSize(2880, 1800));
    EXPECT_EQ(QColor(shown->pixel(700, 900)), QColor(Qt::red)) << "one window, not a window in a window";
    EXPECT_EQ(windowRenderingOriginalImage(*f.device), square);
}

TEST(ContentWindowRendering, PhonesDesktopsAndTheOptionOffDrawNoWindow) {
    const auto square = picture(1000, 1000);
    {
        WindowOption option(false);
        ScreenFixture laptop;
        makeLaptop(laptop);
        EXPECT_FALSE(ContentWindowRenderer::shouldRenderWindow(imageContent(square), true, *laptop.device));
        EXPECT_EQ(ContentWindowRenderer::renderWindowImage(square, true, *laptop.device), square) << "option off";
    }
    WindowOption option(true);
    ScreenFixture phone;
    EXPECT_EQ(ContentWindowRenderer::renderWindowImage(square, true, *phone.device), square) << "a phone";
    const glm::mat4 before = phone.screen()->diffuse()->contentsTransform();
    applyContentWindowTransform(*phone.device);
    EXPECT_EQ(phone.screen()->diffuse()->contentsTransform(), before) << "a phone gets no placement";

    ScreenFixture desktop;
    makeLaptop(desktop);
    desktop.editDeviceState([](DeviceState& s) { s.desktopScreens[DeviceState::primaryScreenKey] = DesktopScreenSettings{}; });
    EXPECT_EQ(ContentWindowRenderer::renderWindowImage(square, true, *desktop.device), square) << "a simulated desktop";

    ScreenFixture video;
    makeLaptop(video);
    video.device->currentContentType = DeviceContentType::video;
    const glm::mat4 videoBefore = video.screen()->diffuse()->contentsTransform();
    ContentWindowDefaults::storePlacement({2, 0.5, 0});
    applyContentWindowTransform(*video.device);
    EXPECT_EQ(video.screen()->diffuse()->contentsTransform(), videoBefore) << "a video keeps its own layout";
}

TEST(ContentWindowRendering, ARememberedOriginalGoesAwayWithItsDevice) {
    const size_t before = rememberedWindowRenderingOriginals();
    {
        ScreenFixture f;
        setWindowRenderingOriginalImage(*f.device, picture(4, 4));
        EXPECT_EQ(rememberedWindowRenderingOriginals(), before + 1);
        setWindowRenderingOriginalImage(*f.device, picture(8, 8));
        EXPECT_EQ(rememberedWindowRenderingOriginals(), before + 1) << "one entry per device";
    }
    EXPECT_EQ(rememberedWindowRenderingOriginals(), before);
}

TEST(ContentWindowRendering, PlacedAndReplacedPicturesAreRecordedPerClip) {
    ScreenFixture f;
    f.state->storeTotalDuration(4);
    const auto red = picture(30, 60, Qt::red), blue = picture(30, 60, Qt::blue);
    f.device->setContent(imageContent(red), 0, true, "drag and drop");
    ASSERT_EQ(f.device->contentUnits().size(), 1u);
    const Uuid first = f.device->contentUnits().front().id;
    auto timeline = f.device->primaryScreenContentTimeline();
    EXPECT_EQ(timeline->windowRenderingOriginal(first), red) << "the picture as given, before preparation";
    EXPECT_EQ(windowRenderingOriginalImage(*f.device), red) << "the clip under the playhead";

    f.device->setContent(imageContent(blue), 2, false, "drag and drop");
    ASSERT_EQ(f.device->contentUnits().size(), 2u);
    const Uuid second = f.device->contentUnits().back().id;
    EXPECT_EQ(timeline->windowRenderingOriginal(second), blue);
    EXPECT_EQ(windowRenderingOriginalImage(*f.device), red) << "the playhead is still on the first clip";

    f.device->replaceContent(first, DeviceScreenContentType::video("file:///gone.mp4"), "screen_sidebar");
    EXPECT_FALSE(timeline->windowRenderingOriginal(first)) << "a video takes the entry away";
    EXPECT_FALSE(windowRenderingOriginalImage(*f.device));
    f.device->replaceContent(first, imageContent(blue), "screen_sidebar");
    EXPECT_EQ(timeline->windowRenderingOriginal(first), blue);
    EXPECT_EQ(windowRenderingOriginalImage(*f.device), blue);
}

}  // namespace
