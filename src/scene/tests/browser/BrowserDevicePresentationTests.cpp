// The chrome of the built-in browser window, set up as a device is: fitting to page sizes, its
// relief and depths, colours by appearance and clay, the address texture's cache, and older
// models.
#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/browser/BrowserDevicePresentation.h"
#include "scene/lighting/MultiShadowsController.h"
#include "scene/devices/Device.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include "../devices/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

using namespace pivora;

namespace {

// The built-in window's screen plane is authored for a page of 1440 × 808 points.
constexpr double kScreenGeometryHeight = 808 * 11.94 / 1440;

// The built-in browser window set up as a device in a document.
struct BrowserDevice {
    BuiltInDeviceScene generated = generateBuiltInDeviceScene("browser");
    std::shared_ptr<Node> deviceNode;
    std::shared_ptr<Device> device = Device::make();
    std::shared_ptr<PivoraState> state = PivoraState::make();

    BrowserDevice() {
        screentest::ensureApplication();
        deviceNode = generated.scene->rootNode()->childNodes().front();
        device->publishedMetadata = generated.metadata;
        state->setShownDevices({device});
        device->setUp(deviceNode, deviceModelForNode(deviceNode), nullptr, state, false);
    }
    std::shared_ptr<BrowserDevicePresentation> presentation() const { return browserPresentation(*device); }
    std::shared_ptr<Node> node(const std::string& name) const { return deviceNode->childNode(name, true); }
    std::shared_ptr<Material> material(const std::string& name) const { return node(name)->geometry()->firstMaterial(); }
    void update(const BrowserDeviceSettings& settings, double w, double h) const { presentation()->update(settings, w, h); }
};

BrowserDeviceSettings lightSettings(std::string address = "https://example.org") {
    BrowserDeviceSettings s;
    s.address = std::move(address);
    s.appearance = DesktopAppearance::light;
    return s;
}

std::optional<Color> diffuseColour(const std::shared_ptr<Material>& m) {
    const auto contents = m->diffuse()->contents();
    if (auto c = std::get_if<Color>(&contents)) return *c;
    return std::nullopt;
}

std::shared_ptr<const ImageData> diffuseImage(const std::shared_ptr<Material>& m) {
    const auto contents = m->diffuse()->contents();
    if (auto image = std::get_if<std::shared_ptr<const ImageData>>(&contents)) return *image;
    return nullptr;
}

bool sameColour(const std::optional<Color>& c, uint32_t rgb) {
    return c && std::lround(c->red * 255) == ((rgb >> 16) & 0xFF) && std::lround(c->green * 255) == ((rgb >> 8) & 0xFF) &&
           std::lround(c->blue * 255) == (rgb & 0xFF);
}

// The node's extent in the chrome's own units (its parent's space), y only.
std::pair<double, double> verticalExtent(const std::shared_ptr<Node>& node) {
    const auto box = node->geometry()->boundingBox();
    const double sy = node->scale().y, y = node->position().y;
    return {y + box.min.y * sy, y + box.max.y * sy};
}

}  // namespace

TEST(BrowserDevicePresentation, TheBuiltInWindowIsABrowserDeviceWithItsChrome) {
    BrowserDevice b;
    ASSERT_TRUE(b.presentation());
    EXPECT_EQ(b.device->metadata().model, "Browser");
    EXPECT_TRUE(b.device->isBrowserWindowDevice());
    for (const char* name : {"Screen", "Glass_Screen", "BrowserBody", "BrowserToolbar", "BrowserGlyphs", "Shadows",
                             "BrowserSidebar", "BrowserNavigation", "BrowserExtension", "BrowserAddress", "BrowserActions",
                             "TrafficLight0", "TrafficLight1", "TrafficLight2", "Soft_behind_shadow"})
        EXPECT_TRUE(b.presentation()->nodes().count(name)) << name;
    // The set-up gave the device materials of its own: a second window's chrome is not touched.
    BrowserDevice other;
    EXPECT_NE(b.material("BrowserToolbar"), other.material("BrowserToolbar"));
    b.update(lightSettings(), 1440, 808);
    BrowserDeviceSettings dark = lightSettings();
    dark.appearance = DesktopAppearance::dark;
    other.update(dark, 1440, 808);
    EXPECT_TRUE(sameColour(diffuseColour(b.material("BrowserToolbar")), 0xE4E5E5));
    EXPECT_TRUE(sameColour(diffuseColour(other.material("BrowserToolbar")), 0x333336));
}

TEST(BrowserDevicePresentation, TheScreenFollowsThePageAndTheChromeSitsOnIt) {
    BrowserDevice b;
    struct Case {
        double width, height;
    };
    for (const auto& c : {Case{1440, 808}, Case{1440, 3000}, Case{390, 844}, Case{2048, 200}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        b.update(lightSettings(), c.width, c.height);
        const double screenH = c.height * 11.94 / c.width;
        EXPECT_NEAR(b.node("Screen")->scale().y, screenH / kScreenGeometryHeight, 1e-5);
        EXPECT_NEAR(b.node("Glass_Screen")->scale().y, screenH / kScreenGeometryHeight, 1e-5);
        // Screen from centre −0.29; toolbar 0.012 above it, 52 points tall; body to 0.043 below.
        const double k = 11.986 / c.width, screenTop = screenH / 2 - 0.29;
        const auto [toolbarBottom, toolbarTop] = verticalExtent(b.node("BrowserToolbar"));
        EXPECT_NEAR(toolbarBottom, screenTop + 0.012, 1e-4);
        EXPECT_NEAR(toolbarTop - toolbarBottom, 52 * k, 1e-4);
        const auto [bodyBottom, bodyTop] = verticalExtent(b.node("BrowserBody"));
        EXPECT_NEAR(bodyTop, toolbarTop, 1e-4);
        EXPECT_NEAR(bodyBottom, -screenH / 2 - 0.29 - 0.043, 1e-4);
        EXPECT_NEAR(b.node("Shadows")->scale().y, (bodyTop - bodyBottom) / 7.366, 1e-4);
        // Capsules are shaped in points and scaled by k.
        EXPECT_NEAR(b.node("BrowserAddress")->scale().x, k, 1e-7);
    }
    // The default page leaves the screen as authored.
    b.update(lightSettings(), 1440, 808);
    EXPECT_NEAR(b.node("Screen")->scale().y, 1, 1e-6);
    // Nothing changes for a size that is not positive.
    b.update(lightSettings(), 0, 808);
    b.update(lightSettings(), 1440, -1);
    EXPECT_NEAR(b.node("Screen")->scale().y, 1, 1e-6);
}

TEST(BrowserDevicePresentation, NarrowPagesHideWhatDoesNotFit) {
    BrowserDevice b;
    b.update(lightSettings(), 91, 400);
    EXPECT_FALSE(b.node("TrafficLight0")->isHidden());
    EXPECT_NEAR(b.node("TrafficLight2")->position().x, (72 - 45.5) * 11.986 / 91, 1e-5);
    b.update(lightSettings(), 90, 400);
    for (const char* name : {"TrafficLight0", "TrafficLight1", "TrafficLight2", "BrowserSidebar", "BrowserNavigation",
                             "BrowserExtension", "BrowserAddress", "BrowserActions"})
        EXPECT_TRUE(b.node(name)->isHidden()) << name;
    b.update(lightSettings(), 600, 400);
    EXPECT_FALSE(b.node("BrowserNavigation")->isHidden());
    EXPECT_TRUE(b.node("BrowserExtension")->isHidden());
    EXPECT_FALSE(b.node("BrowserAddress")->isHidden());
}

TEST(BrowserDevicePresentation, DepthsRaiseOrEngraveGlyphsAndDecideLighting) {
    BrowserDevice b;
    auto settings = lightSettings();
    b.update(settings, 1440, 808);
    const double k = 11.986 / 1440;
    const auto& relief = b.presentation()->relief;
    const auto& address = relief.capsules().at("BrowserAddress");
    const auto geometry = address.node->geometry();
    const auto surface = relief.surfaceTextures().at("BrowserAddress");

    // Flat: unlit chrome, the upper layer hidden, a hair of ink on the face, unlit ink.
    const double base = std::max(1.25 * k + 0.038, 0.06);
    EXPECT_NEAR(b.node("BrowserGlyphs")->position().z, base + 0.0002, 1e-6);
    EXPECT_TRUE(address.upper->isHidden());
    EXPECT_EQ(b.material("BrowserToolbar")->lightingModel(), LightingModel::Constant);
    EXPECT_EQ(b.material("TrafficLight0")->lightingModel(), LightingModel::Constant);
    EXPECT_EQ(relief.ink(BrowserChromeInkRole::secondary)->lightingModel(), LightingModel::Constant);
    EXPECT_NEAR(address.glyphs->scale().z * address.node->scale().z, 0.00005, 1e-9);

    // Engraved by 2 points: the upper layer shows, 2k thick above the face.
    settings.glyphDepth = -2;
    b.update(settings, 1440, 808);
    EXPECT_FALSE(address.upper->isHidden());
    EXPECT_NEAR(address.upper->scale().z * address.node->scale().z, 2 * k, 1e-7);
    EXPECT_EQ(b.material("BrowserToolbar")->lightingModel(), LightingModel::PhysicallyBased);
    EXPECT_EQ(b.material("BrowserBody")->lightingModel(), LightingModel::PhysicallyBased);  // never changed
    EXPECT_EQ(relief.ink(BrowserChromeInkRole::secondary)->lightingModel(), LightingModel::PhysicallyBased);

    // Raised by 2 points: no upper layer, glyphs 2k thick.
    settings.glyphDepth = 2;
    b.update(settings, 1440, 808);
    EXPECT_TRUE(address.upper->isHidden());
    EXPECT_NEAR(address.glyphs->scale().z * address.node->scale().z, 2 * k, 1e-7);
    // Depth changes kept the capsule shapes and their painted surfaces.
    EXPECT_EQ(relief.capsules().at("BrowserAddress").node->geometry(), geometry);
    EXPECT_EQ(relief.surfaceTextures().at("BrowserAddress"), surface);

    // A button depth moves the front face forwards and the address plane with it.
    settings.buttonDepth = 3;
    b.update(settings, 1440, 808);
    EXPECT_NEAR(b.node("BrowserGlyphs")->position().z, 3 * k + base + 0.0002, 1e-6);

    // Non-finite depths count as 0.
    settings.buttonDepth = std::nan("");
    settings.glyphDepth = INFINITY;
    b.update(settings, 1440, 808);
    EXPECT_EQ(b.material("BrowserToolbar")->lightingModel(), LightingModel::Constant);
}

TEST(BrowserDevicePresentation, CapsulesAreRebuiltOnlyWhenWidthOrAddressChange) {
    BrowserDevice b;
    b.update(lightSettings(), 1440, 808);
    const auto& relief = b.presentation()->relief;
    const auto geometry = relief.capsules().at("BrowserAddress").node->geometry();
    const auto surface = relief.surfaceTextures().at("BrowserAddress");
    auto inkRoles = [&](const std::string& capsule) {
        std::vector<std::string> names;
        for (const auto& child : relief.capsules().at(capsule).glyphs->childNodes()) names.push_back(child->name());
        return names;
    };
    EXPECT_EQ(inkRoles("BrowserAddress"), std::vector<std::string>{"BrowserRelief_ink_secondary"});
    EXPECT_EQ(inkRoles("BrowserNavigation"),
              (std::vector<std::string>{"BrowserRelief_ink_disabled", "BrowserRelief_ink_separator"}));

    // The height alone reshapes the body only.
    b.update(lightSettings(), 1440, 2000);
    EXPECT_EQ(relief.capsules().at("BrowserAddress").node->geometry(), geometry);

    // Dark repaints the surfaces and keeps the shapes.
    auto dark = lightSettings();
    dark.appearance = DesktopAppearance::dark;
    b.update(dark, 1440, 2000);
    EXPECT_EQ(relief.capsules().at("BrowserAddress").node->geometry(), geometry);
    EXPECT_NE(relief.surfaceTextures().at("BrowserAddress"), surface);
    EXPECT_TRUE(sameColour(diffuseColour(relief.ink(BrowserChromeInkRole::active)), 0xE6E6E6));

    // A new width rebuilds the capsules, once: the old relief children are gone.
    b.update(dark, 1000, 2000);
    const auto rebuilt = relief.capsules().at("BrowserAddress").node->geometry();
    EXPECT_NE(rebuilt, geometry);
    int reliefChildren = 0;
    for (const auto& child : b.node("BrowserAddress")->childNodes()) reliefChildren += child->name().rfind("BrowserRelief_", 0) == 0;
    EXPECT_EQ(reliefChildren, 2);

    // Without an address the field holds the search glyph, still in the secondary ink.
    b.update(lightSettings("  "), 1000, 2000);
    EXPECT_EQ(inkRoles("BrowserAddress"), std::vector<std::string>{"BrowserRelief_ink_secondary"});
    EXPECT_NE(relief.capsules().at("BrowserAddress").node->geometry(), rebuilt);
}

TEST(BrowserDevicePresentation, AddressTextureIsRedrawnOnlyWhenItsInputsChange) {
    BrowserDevice b;
    auto settings = lightSettings();
    b.update(settings, 1440, 808);
    const auto glyphs = b.material("BrowserGlyphs");
    const auto first = diffuseImage(glyphs);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 8192);
    EXPECT_FALSE(glyphs->writesToDepthBuffer());
    EXPECT_EQ(glyphs->lightingModel(), LightingModel::Constant);

    settings.glyphDepth = 2;
    b.update(settings, 1440, 3000);
    EXPECT_EQ(diffuseImage(glyphs), first);  // depth and height are not its inputs

    // Clay alone redraws it (dark forced off), and so do address, appearance and width.
    b.device->setClay(true);
    b.update(settings, 1440, 3000);
    const auto clay = diffuseImage(glyphs);
    EXPECT_NE(clay, first);
    b.device->setClay(false);
    b.update(settings, 1440, 3000);
    settings.address = "example.com";
    b.update(settings, 1440, 3000);
    const auto other = diffuseImage(glyphs);
    b.update(settings, 1000, 3000);
    EXPECT_NE(diffuseImage(glyphs), other);
}

TEST(BrowserDevicePresentation, ClayModeLeavesTheChromeAlone) {
    BrowserDevice b;
    b.update(lightSettings(), 1440, 808);
    const auto toolbarColour = diffuseColour(b.material("BrowserToolbar"));
    b.device->setClay(true);
    auto dark = lightSettings();
    dark.appearance = DesktopAppearance::dark;
    b.material("BrowserToolbar")->diffuse()->setContents(Color::srgb(0.5, 0.5, 0.5));
    b.update(dark, 1000, 808);
    EXPECT_TRUE(sameColour(diffuseColour(b.material("BrowserToolbar")), 0x808080));
    EXPECT_FALSE(toolbarColour == diffuseColour(b.material("BrowserToolbar")));
    // No capsule gets a painted surface in clay mode.
    EXPECT_TRUE(b.presentation()->relief.surfaceTextures().empty());
}

TEST(BrowserDevicePresentation, AppearanceNoneFollowsTheApplication) {
    BrowserDevice b;
    auto follow = lightSettings();
    follow.appearance.reset();
    b.state->mutableValues().deviceStates[b.device->id()].browser = follow;
    const QPalette original = QGuiApplication::palette();
    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
    QPalette lightPalette = original;
    lightPalette.setColor(QPalette::Window, QColor(236, 236, 236));
    QGuiApplication::setPalette(lightPalette);
    screentest::drainMainQueue();
    b.update(follow, 1440, 808);
    EXPECT_TRUE(sameColour(diffuseColour(b.material("BrowserToolbar")), 0xE4E5E5));

    // A change of the application's appearance alone re-runs the update.
    QGuiApplication::setPalette(darkPalette);
    screentest::drainMainQueue();
    EXPECT_TRUE(sameColour(diffuseColour(b.material("BrowserToolbar")), 0x333336));
    QGuiApplication::setPalette(original);
    screentest::drainMainQueue();
}

TEST(BrowserDevicePresentation, CaseColouredChromeKeepsItsLightingAndTakesTheColour) {
    BrowserDevice b;
    // Make the toolbar's material one of the model's colourable ones, as a model may.
    auto toolbar = b.material("BrowserToolbar");
    b.device->deviceModel()->materials->colorables.push_back(toolbar);
    b.device->setCaseColor(Color::srgb(1, 0, 0));
    b.update(lightSettings(), 1440, 808);
    EXPECT_TRUE(sameColour(diffuseColour(toolbar), 0xFF0000));
    EXPECT_EQ(toolbar->lightingModel(), LightingModel::PhysicallyBased);
    EXPECT_FALSE(b.presentation()->relief.surfaceTextures().empty());
}

TEST(BrowserDevicePresentation, SoftShadowTakesTheStoredOffsetThroughTheShadowControls) {
    BrowserDevice b;
    b.state->mutableValues().multiShadowPositions["Soft Behind"] = {0.5, -0.25};
    // Without the scene's shadow controls the plane stays at its base behind the window.
    b.update(lightSettings(), 1440, 808);
    EXPECT_EQ(b.node("Soft_behind_shadow")->position(), glm::vec3(0, 0, -0.15f));

    auto scene = std::make_shared<DeviceScene>("browser", std::nullopt, false);
    scene->shadowsController = std::make_shared<MultiShadowsController>(std::vector{b.node("Shadows")});
    EXPECT_EQ(scene->shadowsController->shadowNames(), std::vector<std::string>{"Soft Behind"});
    b.state->mutableValues().deviceScene = scene;
    // With them the offset moves it from that base, in the world, for any page height.
    for (double height : {808.0, 3000.0}) {
        b.update(lightSettings(), 1440, height);
        const auto plane = b.node("Soft_behind_shadow");
        const glm::vec3 base = plane->parent()->convertPositionTo(glm::vec3(0, 0, -0.15f), nullptr);
        const glm::vec3 moved = plane->worldPosition() - base;
        EXPECT_NEAR(moved.x, 0.5, 1e-5);
        EXPECT_NEAR(moved.y, -0.25, 1e-5);
        EXPECT_NEAR(moved.z, 0, 1e-5);
    }
}

TEST(BrowserDevicePresentation, ModelsWithoutTheChromeOrWithOlderChrome) {
    screentest::ensureApplication();
    // A phone has no chrome: no preparation, no presentation.
    auto phone = generateBuiltInDeviceScene("phone");
    auto phoneNode = phone.scene->rootNode()->childNodes().front();
    const auto phoneGeometry = phoneNode->childNode("Main", true)->geometry();
    BrowserDevicePresentation::prepareModel(phoneNode);
    EXPECT_EQ(phoneNode->childNode("Main", true)->geometry(), phoneGeometry);
    EXPECT_FALSE(BrowserDevicePresentation::make(Device::make(), phoneNode));

    // Without one of the required nodes there is none either.
    auto partial = generateBuiltInDeviceScene("browser");
    auto partialNode = partial.scene->rootNode()->childNodes().front();
    partialNode->childNode("BrowserGlyphs", true)->removeFromParentNode();
    EXPECT_FALSE(BrowserDevicePresentation::make(Device::make(), partialNode));

    // An older model without the extension capsule gains one with a copy of the sidebar's material.
    auto older = generateBuiltInDeviceScene("browser");
    auto olderNode = older.scene->rootNode()->childNodes().front();
    olderNode->childNode("BrowserExtension", true)->removeFromParentNode();
    auto sidebar = olderNode->childNode("BrowserSidebar", true)->geometry()->firstMaterial();
    BrowserDevicePresentation::ensureExtensionNode(olderNode);
    auto extension = olderNode->childNode("BrowserExtension", true);
    ASSERT_TRUE(extension && extension->geometry());
    EXPECT_NE(extension->geometry()->firstMaterial(), sidebar);
    EXPECT_EQ(extension->geometry()->firstMaterial()->name(), sidebar->name());
    // …or a new material named for the controls when the sidebar has none.
    olderNode->childNode("BrowserExtension", true)->removeFromParentNode();
    olderNode->childNode("BrowserSidebar", true)->removeFromParentNode();
    BrowserDevicePresentation::ensureExtensionNode(olderNode);
    EXPECT_EQ(olderNode->childNode("BrowserExtension", true)->geometry()->firstMaterial()->name(), "BrowserControls_clayable");

    // Preparation copies every material once, keeping shared ones shared.
    auto fresh = generateBuiltInDeviceScene("browser");
    auto freshNode = fresh.scene->rootNode()->childNodes().front();
    auto screenNode = freshNode->childNode("Screen", true);
    const auto screenMaterial = screenNode->geometry()->firstMaterial();
    BrowserDevicePresentation::prepareModel(freshNode);
    EXPECT_NE(screenNode->geometry()->firstMaterial(), screenMaterial);
    EXPECT_EQ(screenNode->geometry()->firstMaterial()->name(), "Screen");
}
