#include "scene/devices/Device.h"

#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/foundation/Codable.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "util/ColorValues.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/TestImages.h"

using namespace pivora;
using nlohmann::json;

namespace {

// A built-in scene placed under a transform node, with an attached device.
struct AttachedDevice {
    BuiltInDeviceScene generated;
    std::shared_ptr<Node> transform = Node::make("transform");
    std::shared_ptr<Node> deviceNode;
    std::shared_ptr<Device> device = Device::make();

    explicit AttachedDevice(const std::string& name) : generated(generateBuiltInDeviceScene(name)) {
        deviceNode = generated.scene->rootNode()->childNodes().front();
        generated.scene->rootNode()->addChildNode(transform);
        transform->addChildNode(deviceNode);
        device->publishedMetadata = generated.metadata;
        device->attach(deviceNode, deviceModelForNode(deviceNode));
    }
    const DeviceModel::Materials& materials() const { return *device->deviceModel()->materials; }
    std::shared_ptr<Material> material(const std::string& name) const {
        for (const auto& m : device->allMaterials())
            if (m->name() == name) return m;
        return nullptr;
    }
};

std::optional<Color> diffuseColor(const std::shared_ptr<Material>& m) {
    const auto contents = m->diffuse()->contents();
    if (auto c = std::get_if<Color>(&contents)) return *c;
    return std::nullopt;
}


const char* kMetadata = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","supportsScreenScroll":true,"isUniversal":false,"model":"Phone"})";

}  // namespace

TEST(DeviceCodedForm, RoundTripsAndReadsWithDefaults) {
    auto device = Device::make();
    EXPECT_FALSE(device->idWasDecodedFromFile());
    EXPECT_EQ(device->screenContents(), DeviceScreenContentType::placeholder());
    EXPECT_TRUE(device->showGlass());
    EXPECT_EQ(device->deviceNodeTransform.get(), Device::DeviceNodeTransform{});
    EXPECT_NE(Device::make()->id(), device->id());

    const json written = device->codedForm();
    EXPECT_FALSE(written.contains("duplicationSource"));
    EXPECT_EQ(written.size(), 3u);

    device->duplicationSource = DeviceDuplicationSource::fromSingleDeviceScene("laptop");
    device->publishedScreenContents = DeviceScreenContentType::video("file:///clip.mov");
    auto read = Device::decode(device->codedForm());
    EXPECT_EQ(read->id(), device->id());
    EXPECT_TRUE(read->idWasDecodedFromFile());
    EXPECT_EQ(toJSON(read->metadata()), toJSON(device->metadata()));
    EXPECT_EQ(read->screenContents(), device->screenContents());
    EXPECT_EQ(read->duplicationSource, device->duplicationSource);
    EXPECT_FALSE(read->isConnected());

    auto onlyMetadata = Device::decode(json{{"metadata", json::parse(kMetadata)}, {"id", nullptr}});
    EXPECT_FALSE(onlyMetadata->idWasDecodedFromFile());
    EXPECT_EQ(onlyMetadata->screenContents(), DeviceScreenContentType::placeholder());
    EXPECT_FALSE(onlyMetadata->duplicationSource);

    EXPECT_THROW(Device::decode(json{{"id", "A"}}), DecodingError);
    EXPECT_THROW(Device::decode(json{{"id", 5}, {"metadata", json::parse(kMetadata)}}), DecodingError);
    EXPECT_THROW(Device::decode(json{{"metadata", json::parse(kMetadata)},
                                     {"duplicationSource", {{"unavailable", json::object()}, {"singleDeviceScene", {{"_0", "x"}}}}}}),
                 DecodingError);
}

TEST(DeviceIdentity, DisplayNamesNumberDevicesOfOneModel) {
    auto named = [](std::optional<std::string> model) {
        auto d = Device::make();
        d->publishedMetadata.modify([&](DeviceMetadata& m) { m.model = model; });
        return d;
    };
    auto a = named("Phone"), b = named("Phone"), c = named(std::nullopt), d = named(std::nullopt), e = named("Tablet");
    const std::vector<std::shared_ptr<Device>> list{a, c, b, e, d};
    EXPECT_EQ(a->displayName(list), "Phone");
    EXPECT_EQ(b->displayName(list), "Phone (2)");
    EXPECT_EQ(c->displayName(list), "Device");
    EXPECT_EQ(d->displayName(list), "Device (2)");
    EXPECT_EQ(e->displayName(list), "Tablet");
    EXPECT_EQ(a->displayName({b, a}), "Phone (2)");
    EXPECT_EQ(b->displayName({a}), "Phone");
}

TEST(DeviceIdentity, RegenerationRenamesTheLabelRoot) {
    AttachedDevice phone("phone");
    auto labels = phone.device->labelContainer(nullptr);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->name(), "Labels");
    EXPECT_EQ(phone.device->labelContainer(nullptr), labels);
    auto root = phone.device->labelAttachmentRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->parent(), phone.transform);
    EXPECT_EQ(root->name(), "Device Labels Attachment " + phone.device->id());

    const auto oldID = phone.device->id();
    const auto oldMetadataID = phone.device->metadata().id;
    phone.device->regenerateIdentity();
    EXPECT_NE(phone.device->id(), oldID);
    EXPECT_NE(phone.device->metadata().id, oldMetadataID);
    EXPECT_EQ(root->name(), "Device Labels Attachment " + phone.device->id());

    // A second device on the same node finds the attachment its id names.
    auto decoded = Device::decode(phone.device->codedForm());
    decoded->attach(phone.deviceNode, deviceModelForNode(phone.deviceNode));
    EXPECT_EQ(decoded->labelAttachmentRoot(), root);
    EXPECT_EQ(decoded->labelContainerNode(), labels);
}

TEST(DeviceIdentity, SelectingScreensOnlyAnnouncesChanges) {
    AttachedDevice foldable("foldable");
    int changes = 0;
    auto subscription = foldable.device->selectedScreenID.sinkChanges([&](const auto&) { ++changes; });
    foldable.device->selectScreen("outer");
    EXPECT_EQ(foldable.device->selectedScreenID.get(), "outer");
    foldable.device->selectScreen("outer");
    EXPECT_EQ(changes, 1);
    foldable.device->selectScreen("nowhere");
    EXPECT_FALSE(foldable.device->selectedScreenID.get());
    EXPECT_EQ(changes, 2);
}

TEST(DeviceAppearance, CaseAndBandColoursReachTheirGroups) {
    AttachedDevice watch("watch");
    auto body = watch.material("Body_colorable_clayable");
    auto crown = watch.material("Crown_colorable");
    auto band = watch.material("Band_band_colorable_clayable");
    ASSERT_TRUE(body && crown && band);
    const auto authoredCrown = diffuseColor(crown);

    const Color red = Color::srgb(1, 0, 0), blue = Color::srgb(0, 0, 1);
    watch.device->setCaseColor(red);
    watch.device->setBandColor(blue);
    watch.device->applyClayMode();
    EXPECT_EQ(diffuseColor(body), red);
    EXPECT_EQ(diffuseColor(crown), red);
    EXPECT_EQ(diffuseColor(band), blue);
    EXPECT_EQ(body->lightingModel(), LightingModel::PhysicallyBased);
    EXPECT_EQ(watch.materials().screen->lightingModel(), LightingModel::Constant);

    // In clay mode only the clay case materials follow the case colour.
    const Color green = Color::srgb(0, 1, 0);
    watch.device->setClay(true);
    watch.device->setCaseColor(green);
    watch.device->applyClayMode();
    EXPECT_EQ(diffuseColor(body), green);
    EXPECT_EQ(diffuseColor(crown), red);
    EXPECT_EQ(diffuseColor(band), blue);
    EXPECT_EQ(body->lightingModel(), LightingModel::Blinn);
    EXPECT_FALSE(watch.device->showGlass());
    for (const auto& glass : watch.materials().glass) EXPECT_EQ(glass->colorBufferWriteMask(), unsigned(ColorMaskNone));
    EXPECT_TRUE(watch.deviceNode->childNode("Screen_Light", true)->isHidden());

    // Leaving restores what clay replaced; the reset restores the authored look.
    watch.device->setClay(false);
    watch.device->applyClayMode();
    EXPECT_EQ(body->lightingModel(), LightingModel::PhysicallyBased);
    EXPECT_TRUE(watch.device->showGlass());
    EXPECT_FALSE(watch.deviceNode->childNode("Screen_Light", true)->isHidden());
    for (const auto& glass : watch.materials().glass) EXPECT_EQ(glass->colorBufferWriteMask(), unsigned(ColorMaskAll));
    watch.device->refreshColorMaterials();
    EXPECT_FALSE(watch.device->caseColor());
    EXPECT_EQ(diffuseColor(crown), authoredCrown);

    watch.device->setClay(true);
    watch.device->refreshBandColorMaterials();
    EXPECT_EQ(diffuseColor(band), Color::srgb(0, 0, 0));
}

TEST(DeviceAppearance, UnconnectedDevicesChangeNothing) {
    auto generated = generateBuiltInDeviceScene("phone");
    auto device = Device::make();
    device->setCaseColor(Color::srgb(1, 0, 0));
    device->applyClayMode();
    device->applyCaseColor();
    device->leaveClayMode();
    EXPECT_FALSE(device->isConnected());
    EXPECT_TRUE(device->materials() && !device->materials()->screen && device->materials()->colorables.empty());
    EXPECT_FALSE(device->measures());
    auto node = generated.scene->rootNode()->childNodes().front();
    device->attach(node, deviceModelForNode(node));
    // Measures read before the device had a transform node stay absent.
    EXPECT_FALSE(device->measures());
}

TEST(DeviceAppearance, CaseColourPresetsChooseByNormalisedHex) {
    AttachedDevice phone("phone");
    auto button = phone.material("Button_colorable");
    auto bezel = phone.material("Bezel_clayablenocolor");
    ASSERT_TRUE(button && bezel);
    phone.device->publishedMetadata.modify([&](DeviceMetadata& m) {
        m.nativeCaseColorHex = "#00f";
        m.caseColorMaterialPresets = std::vector<CaseColorMaterialPreset>{
            {"Button_colorable", "#101010", {{"FF0000", "#AA0000"}}, {}},
            {"Bezel_clayablenocolor", "#202020", {{"#ff0000", "#330000"}},
             std::map<std::string, std::vector<uint8_t>>{{"#0000FF", pivora::testing::flatPNG(QColor(0, 0, 255), 2)}}}};
    });
    // A mapped colour given in another spelling matches.
    phone.device->applyCaseColorMaterialPresets(colorFromHexString("#f00"));
    EXPECT_EQ(diffuseColor(button), colorFromHexString("#AA0000"));
    // The bezel has no texture for red: the native colour's texture stands in.
    const auto contents = bezel->diffuse()->contents();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const ImageData>>(contents));
    const auto texture = std::get<std::shared_ptr<const ImageData>>(contents);
    phone.device->applyCaseColorMaterialPresets(colorFromHexString("#f00"));
    EXPECT_EQ(std::get<std::shared_ptr<const ImageData>>(bezel->diffuse()->contents()), texture);  // cached, untouched

    // An unmapped colour leaves a case-coloured material to the plain case colour.
    button->diffuse()->setContents(Color::srgb(0, 1, 0));
    phone.device->applyCaseColorMaterialPresets(colorFromHexString("#123456"));
    EXPECT_EQ(diffuseColor(button), Color::srgb(0, 1, 0));
    // No colour chosen: the native colour, which has no mapping, gives the default.
    phone.device->applyCaseColorMaterialPresets(std::nullopt);
    EXPECT_EQ(diffuseColor(button), colorFromHexString("#101010"));
    phone.device->setClay(true);
    button->diffuse()->setContents(Color::srgb(0, 1, 0));
    phone.device->applyCaseColorMaterialPresets(std::nullopt);
    EXPECT_EQ(diffuseColor(button), Color::srgb(0, 1, 0));
}

TEST(DeviceAppearance, FinishPresetsFollowTheirControllingColour) {
    AttachedDevice watch("watch");
    auto band = watch.material("Band_band_colorable_clayable");
    ASSERT_TRUE(band);
    const auto bandBefore = band->diffuse()->contents();
    watch.device->publishedMetadata.modify([&](DeviceMetadata& m) {
        m.bandColorPresets.reset();
        m.finishMaterialPresets = std::vector<FinishMaterialPreset>{
            {"Band_band_colorable_clayable", FinishMaterialPreset::Control::bandColor,
             {{"#FF0000", pivora::testing::flatPNG(QColor(255, 0, 0), 2)}}, {{"#FF0000", pivora::testing::flatPNG(QColor(9, 9, 9), 2)}}, {}}};
    });
    watch.device->applyFinishMaterialPresets(std::nullopt, std::nullopt);
    EXPECT_TRUE(sameContents(band->diffuse()->contents(), bandBefore));
    watch.device->applyFinishMaterialPresets(std::nullopt, colorFromHexString("#ff0000"));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const ImageData>>(band->diffuse()->contents()));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const ImageData>>(band->roughness()->contents()));
    EXPECT_FALSE(std::holds_alternative<std::shared_ptr<const ImageData>>(band->metalness()->contents()));
}

TEST(DeviceLidAndMeasures, LaptopLidTurnsItsJoint) {
    AttachedDevice laptop("laptop");
    ASSERT_TRUE(laptop.device->hasHingeNode());
    ASSERT_TRUE(laptop.device->lidSettings());
    auto displays = laptop.device->resolvedDisplays();
    ASSERT_TRUE(displays);
    ASSERT_EQ(displays->size(), 1u);
    EXPECT_EQ((*displays)[0].factor, 0.5);
    laptop.device->applyLidRotation(1.0);
    EXPECT_FLOAT_EQ(laptop.device->hingeEulerAngles()->x, 1.0f);
    EXPECT_FLOAT_EQ(laptop.deviceNode->childNode("HingeCover", false)->eulerAngles().x, 0.5f);
    laptop.device->setDisplayAngle(0, 0, 0.25);
    EXPECT_FLOAT_EQ(laptop.deviceNode->childNode("HingeCover", false)->eulerAngles().x, 0.25f);
}

TEST(DeviceLidAndMeasures, MeasuresLeaveOutShadowAndLabels) {
    AttachedDevice phone("phone");
    phone.transform->setScale({2, 2, 2});
    auto shadowNode = phone.device->deviceModel()->nodes->shadow;
    auto labels = phone.device->labelContainer(nullptr);
    labels->addChildNode(Node::make(BoxGeometry::make(5, 5, 5), "big label"));
    auto measures = phone.device->measures();
    ASSERT_TRUE(measures);
    auto screen = phone.device->screenPlane();
    ASSERT_TRUE(screen);
    EXPECT_GT(measures->width, 2 * screen->width());
    EXPECT_LT(measures->width, 2 * (screen->width() + 0.012));
    EXPECT_GT(measures->height, 2 * screen->height());
    EXPECT_LT(measures->depth, 2 * 0.012);
    EXPECT_FALSE(shadowNode->isHidden());
    EXPECT_FALSE(phone.device->labelAttachmentRoot()->isHidden());

    AttachedDevice floor("phone");
    floor.device->publishedMetadata.modify([](DeviceMetadata& m) { m.propKind = ScenePropKind::floor; });
    auto floorMeasures = floor.device->measures();
    ASSERT_TRUE(floorMeasures);
    EXPECT_EQ(floorMeasures->width + floorMeasures->height + floorMeasures->depth, 0);
}

TEST(DeviceDuplication, SourceFallsBackToTheCatalogue) {
    const std::vector<Device::CatalogueScene> catalogue{
        {"phone", "Generic Phone"}, {"tablet", "Generic Tablet"}, {"tv-a", "Big TV"}, {"tv_b", "Big-TV!"}};
    auto device = Device::make();
    auto withModel = [&](std::optional<std::string> model) {
        device->publishedMetadata.modify([&](DeviceMetadata& m) { m.model = model; });
        return device->resolvedDuplicationSource(catalogue);
    };
    EXPECT_EQ(withModel("tablet"), "tablet");
    EXPECT_EQ(withModel("Generic Phone"), "phone");
    EXPECT_EQ(withModel("generic   TABLET."), "tablet");
    EXPECT_EQ(withModel("big tv"), std::nullopt);  // two scenes normalise alike
    EXPECT_EQ(withModel(std::nullopt), std::nullopt);
    device->duplicationSource = DeviceDuplicationSource::unavailable();
    EXPECT_EQ(withModel("Generic Tablet"), "tablet");
    device->duplicationSource = DeviceDuplicationSource::fromSingleDeviceScene("laptop");
    EXPECT_EQ(withModel("Generic Tablet"), "laptop");
}
