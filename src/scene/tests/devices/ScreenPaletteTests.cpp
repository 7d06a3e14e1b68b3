#include "scene/devices/ScreenImagePalette.h"

#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace pivora;

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "pivora_scene_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// A picture with a border of one colour around a centre of another.
ImageRef framed(QColor border, QColor centre) {
    QImage image = filled(80, 80, border);
    QPainter painter(&image);
    painter.fillRect(20, 20, 40, 40, centre);
    painter.end();
    return makeImageRef(image);
}

void expectColourNear(const Color& actual, double r, double g, double b, double tolerance = 1.0 / 255) {
    EXPECT_NEAR(actual.red, r, tolerance);
    EXPECT_NEAR(actual.green, g, tolerance);
    EXPECT_NEAR(actual.blue, b, tolerance);
}

}  // namespace

TEST(ScreenImagePalette, PicturesGiveTheirColoursOrNone) {
    // A 1 × 1 picture: its one colour is both the edge suggestion and the background.
    const auto single = ScreenImagePalette::make(filled(1, 1, QColor(200, 40, 60)));
    ASSERT_TRUE(single);
    ASSERT_EQ(single->suggestions.size(), 1u);
    expectColourNear(single->suggestions[0], 200 / 255.0, 40 / 255.0, 60 / 255.0);
    expectColourNear(single->background, 200 / 255.0, 40 / 255.0, 60 / 255.0);

    // A saturated flat picture gives one suggestion; so does a grey one (as its edge colour).
    EXPECT_EQ(ScreenImagePalette::make(filled(50, 50, QColor(0, 0, 255)))->suggestions.size(), 1u);
    EXPECT_EQ(ScreenImagePalette::make(filled(50, 50, QColor(128, 128, 128)))->suggestions.size(), 1u);

    // Transparent: no palette; translucent or unsupported layouts: a background without suggestions.
    EXPECT_FALSE(ScreenImagePalette::make(filled(10, 10, QColor(0, 0, 0, 0))));
    const auto translucent = ScreenImagePalette::make(filled(10, 10, QColor(255, 0, 0, 128)));
    ASSERT_TRUE(translucent);
    EXPECT_TRUE(translucent->suggestions.empty());
    const auto grey = ScreenImagePalette::make(filled(10, 10, QColor(90, 90, 90), QImage::Format_Grayscale8));
    ASSERT_TRUE(grey);
    EXPECT_TRUE(grey->suggestions.empty());
    const auto deep = ScreenImagePalette::make(filled(10, 10, QColor(0, 200, 0), QImage::Format_RGBA64));
    ASSERT_TRUE(deep);
    EXPECT_TRUE(deep->suggestions.empty());
}

TEST(ScreenImagePalette, BackgroundIsTheBorderColourAndLayoutsAgree) {
    const auto picture = framed(QColor(255, 0, 0), QColor(0, 0, 255));
    const auto palette = ScreenImagePalette::make(*picture);
    ASSERT_TRUE(palette);
    expectColourNear(palette->background, 1, 0, 0);
    // Both colours qualify and are far apart; the edge colour (red) is not listed twice.
    EXPECT_EQ(palette->suggestions.size(), 2u);

    // The lighting picture decides the background, the source the suggestions.
    const QImage green = filled(20, 20, QColor(0, 255, 0));
    const auto lit = ScreenImagePalette::make(*picture, &green);
    expectColourNear(lit->background, 0, 1, 0);
    EXPECT_EQ(lit->suggestions, palette->suggestions);

    // The same picture as RGBA bytes gives the same palette.
    const auto rgba = ScreenImagePalette::make(picture->convertToFormat(QImage::Format_RGBA8888));
    EXPECT_EQ(rgba, palette);
}

TEST(ScreenImagePaletteRequest, ComputesOnceAndDeliversOnTheMainQueue) {
    ensureApplication();
    const auto picture = framed(QColor(0, 128, 0), QColor(255, 255, 0));
    auto request = ScreenImagePaletteRequest::make(picture);
    int calls = 0;
    std::optional<ScreenImagePalette> delivered;
    int observerA = 0, observerB = 0;
    request->observe(&observerA, [&](const auto&) { calls += 100; });
    request->observe(&observerA, [&](const auto& palette) {
        ++calls;
        delivered = palette;
    });
    request->observe(&observerB, [&](const auto&) { calls += 10; });
    request->removeObserver(&observerB);
    EXPECT_FALSE(request->started());
    request->start();
    request->start();
    EXPECT_TRUE(request->started());
    ASSERT_TRUE(spinUntil([&] { return request->completed(); }));
    EXPECT_EQ(calls, 1);  // one registration per observer, removed ones not called
    ASSERT_TRUE(delivered);
    expectColourNear(delivered->background, 0, 128 / 255.0, 0);
    EXPECT_FALSE(request->isObservedBy(&observerA));

    // A completed request answers a new observer at once with the kept result.
    std::optional<ScreenImagePalette> late;
    request->observe(&observerB, [&](const auto& palette) { late = palette; });
    EXPECT_EQ(late, request->result());

    // A request whose picture is gone completes without a palette.
    auto orphan = ScreenImagePaletteRequest::make(makeImageRef(filled(4, 4, Qt::red)));
    orphan->start();
    ASSERT_TRUE(spinUntil([&] { return orphan->completed(); }));
    EXPECT_FALSE(orphan->result());
}

namespace {

// A phone whose screen shows stills; palettes colour its screen light.
struct PalettePhone {
    BuiltInDeviceScene generated = generateBuiltInDeviceScene("phone");
    std::shared_ptr<PivoraState> state = PivoraState::make();
    std::shared_ptr<Device> device = Device::make();
    PalettePhone() {
        ensureApplication();
        auto node = generated.scene->rootNode()->childNodes().front();
        auto transform = Node::make("transform");
        generated.scene->rootNode()->addChildNode(transform);
        transform->addChildNode(node);
        device->publishedMetadata = generated.metadata;
        device->attach(node, deviceModelForNode(node), state);
    }
    Light& light() const { return *device->deviceModel()->nodes->screenLight; }
    void show(const ImageRef& image) const {
        device->deviceModel()->materials->screen->diffuse()->setContents(screenImageData(image));
    }
};

}  // namespace

TEST(DeviceScreenPalette, LightFollowsTheImageStillShown) {
    PalettePhone phone;
    ASSERT_TRUE(phone.device->deviceModel()->nodes->screenLight);
    const auto imageA = framed(QColor(255, 0, 0), QColor(0, 0, 0));
    const auto imageB = framed(QColor(0, 0, 255), QColor(255, 255, 255));

    // A then B before A's palette arrives: only B lights the screen.
    phone.show(imageA);
    phone.device->requestScreenPalette(imageA);
    const auto requestA = phone.device->activePalette();
    phone.show(imageB);
    phone.device->requestScreenPalette(imageB);
    const auto requestB = phone.device->activePalette();
    ASSERT_NE(requestA, requestB);
    ASSERT_TRUE(spinUntil([&] { return requestA->completed() && requestB->completed(); }));
    expectColourNear(phone.light().color, 0, 0, 1, 0.02);

    // Showing B again reuses its finished request and applies it at once.
    phone.light().color = Color::srgb(0.5, 0.5, 0.5);
    phone.device->requestScreenPalette(imageB);
    EXPECT_EQ(phone.device->activePalette(), requestB);
    expectColourNear(phone.light().color, 0, 0, 1, 0.02);

    // A palette for a picture that is no longer on the screen changes nothing.
    phone.light().color = Color::srgb(0.5, 0.5, 0.5);
    phone.show(imageA);
    phone.device->requestScreenPalette(imageB);
    expectColourNear(phone.light().color, 0.5, 0.5, 0.5);

    // A failed palette (fully transparent picture) leaves the light as it was.
    const auto clear = makeImageRef(filled(8, 8, QColor(0, 0, 0, 0)));
    phone.show(clear);
    phone.device->requestScreenPalette(clear);
    const auto failed = phone.device->activePalette();
    ASSERT_TRUE(spinUntil([&] { return failed->completed(); }));
    EXPECT_FALSE(failed->result());
    expectColourNear(phone.light().color, 0.5, 0.5, 0.5);

    phone.device->releaseActivePalette();
    EXPECT_FALSE(phone.device->activePalette());
}

TEST(DeviceScreenPalette, PreparedStillsAndSourceImagesChooseTheRequest) {
    PalettePhone phone;
    const auto still = framed(QColor(0, 255, 0), QColor(0, 0, 0));
    phone.device->installedScreenImage = PreparedScreenImage::make(still);
    phone.device->deviceModel()->materials->screen->diffuse()->setContents(phone.device->installedScreenImage->pixels);
    EXPECT_EQ(phone.device->currentScreenImage(), still);
    phone.device->requestScreenPalette(still);
    EXPECT_EQ(phone.device->activePalette(), phone.device->installedScreenImage->palette);
    ASSERT_TRUE(spinUntil([&] { return phone.device->installedScreenImage->palette->completed(); }));
    expectColourNear(phone.light().color, 0, 1, 0, 0.02);

    // A recorded source image is sampled instead; the light still belongs to the shown image.
    const auto shown = framed(QColor(255, 255, 0), QColor(0, 0, 0));
    const auto source = makeImageRef(filled(10, 10, QColor(255, 0, 255)));
    Device::setPaletteSourceImage(*phone.device, source);
    EXPECT_EQ(Device::paletteSourceImage(*phone.device), source);
    phone.show(shown);
    phone.device->requestScreenPalette(shown);
    auto request = std::const_pointer_cast<ScreenImagePaletteRequest>(phone.device->activePalette());
    EXPECT_EQ(request->image.lock(), source);
    EXPECT_EQ(request->lightingImage.lock(), shown);
    ASSERT_TRUE(spinUntil([&] { return request->completed(); }));
    expectColourNear(request->result()->suggestions.front(), 1, 0, 1);
    expectColourNear(phone.light().color, 1, 1, 0, 0.02);
    Device::removePaletteSourceImage(*phone.device);
    EXPECT_FALSE(Device::paletteSourceImage(*phone.device));
}

#include "scene/devices/ScreenColorSuggestions.h"

TEST(ScreenColorSuggestions, MergesPalettesOfTheListedRequestsInOrder) {
    ensureApplication();
    auto suggestions = ScreenColorSuggestions::make();
    int published = 0;
    auto subscription = suggestions->palettes.sinkChanges([&](const auto&) { ++published; });
    const auto red = makeImageRef(filled(20, 20, QColor(255, 0, 0)));
    const auto blue = makeImageRef(filled(20, 20, QColor(0, 0, 255)));
    auto first = ScreenImagePaletteRequest::make(red);
    auto second = ScreenImagePaletteRequest::make(blue);
    suggestions->update({first, second, first});
    ASSERT_EQ(suggestions->requests().size(), 2u);  // the repeat keeps its first place
    EXPECT_TRUE(first->started() && second->started());
    ASSERT_TRUE(spinUntil([&] { return suggestions->palettes->size() == 2; }));
    // Blue's hue sector (8) comes after red's (0).
    const auto colours = suggestions->colors();
    ASSERT_EQ(colours.size(), 2u);
    expectColourNear(colours[0], 1, 0, 0);
    expectColourNear(colours[1], 0, 0, 1);

    // The same list changes nothing; another order republishes.
    const int before = published;
    suggestions->update({first, second});
    EXPECT_EQ(published, before);
    suggestions->update({second, first});
    EXPECT_GT(published, before);
    EXPECT_EQ(suggestions->requests().front(), second);

    // A request no longer listed is no longer observed.
    suggestions->update({second});
    EXPECT_FALSE(first->isObservedBy(suggestions.get()));
    ASSERT_EQ(suggestions->palettes->size(), 1u);
}

TEST(ScreenColorSuggestions, SwatchesAreCappedDedupedAndSortedByHueThenLightness) {
    auto suggestions = ScreenColorSuggestions::make();
    ScreenImagePalette a, b;
    a.suggestions = {Color::srgb(0.5, 0.5, 0.5), Color::srgb(0, 0, 0.9), Color::srgb(0.9, 0.1, 0.1)};
    b.suggestions = {Color::srgb(0.1, 0.1, 0.1), Color::srgb(0, 0, 0.895), Color::srgb(0.5, 0.05, 0.05)};
    suggestions->palettes = std::vector<ScreenImagePalette>{a, b};
    const auto colours = suggestions->colors();
    // The near-twin of the blue is dropped; reds (dark first), then blue, then the greys (dark first).
    ASSERT_EQ(colours.size(), 5u);
    EXPECT_EQ(colours[0], Color::srgb(0.5, 0.05, 0.05));
    EXPECT_EQ(colours[1], Color::srgb(0.9, 0.1, 0.1));
    EXPECT_EQ(colours[2], Color::srgb(0, 0, 0.9));
    EXPECT_EQ(colours[3], Color::srgb(0.1, 0.1, 0.1));
    EXPECT_EQ(colours[4], Color::srgb(0.5, 0.5, 0.5));

    ScreenImagePalette many;
    for (int i = 0; i < 20; ++i) many.suggestions.push_back(Color::srgb(i / 19.0, 1 - i / 19.0, (i % 5) / 4.0));
    suggestions->palettes = std::vector<ScreenImagePalette>{many};
    EXPECT_LE(suggestions->colors().size(), 16u);
}
