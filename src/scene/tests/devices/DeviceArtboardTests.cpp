#include "scene/devices/DeviceArtboard.h"

#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pivora;

namespace {

const std::string kSep = "\xF0\x9F\x94\xA0";

// A layer file name: name, x, y, two unread fields, artboard width and height, index, colour.
std::string layerFileName(const std::string& name, double x, double y, int index, const std::string& extra = {}) {
    return name + kSep + std::to_string(int(x)) + kSep + std::to_string(int(y)) + kSep + "a" + kSep + "b" + kSep + "100" + kSep +
           "200" + kSep + std::to_string(index) + kSep + "FF0000" + extra;
}

void writeImage(const QString& path, int w, int h, QRgb colour = qRgb(10, 200, 30)) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// Screen switches publish at once only on the application's main thread.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "pivora_scene_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A phone from the built-in catalogue, attached under a document state.
struct ArtboardPhone {
    BuiltInDeviceScene generated = generateBuiltInDeviceScene("phone");
    std::shared_ptr<PivoraState> state = PivoraState::make();
    std::shared_ptr<Device> device = Device::make();
    std::shared_ptr<Node> deviceNode;
    ArtboardPhone() {
        ensureApplication();
        deviceNode = generated.scene->rootNode()->childNodes().front();
        auto transform = Node::make("transform");
        generated.scene->rootNode()->addChildNode(transform);
        transform->addChildNode(deviceNode);
        device->publishedMetadata = generated.metadata;
        device->attach(deviceNode, deviceModelForNode(deviceNode), state);
    }
    std::shared_ptr<Node> placeholder() const { return device->deviceModel()->nodes->artboardPlaceholder; }
    MaterialPropertyContents screenDiffuse() const { return device->deviceModel()->materials->screen->diffuse()->contents(); }
};

}  // namespace

TEST(DeviceArtboard, LayerDepthKeepsLayersApartAndInFront) {
    struct Case {
        double scaling, position, levitation, expected;
    };
    const Case cases[] = {
        {1, 0.0, 1.0, 1.0},   {1, 0.2, 1.0, 1.2},   {1, 0.4, 1.0, 1.4},     // spread by levitation
        {1, 0.0, 0.0, 0.04},  {1, 0.2, 0.0, 0.0402}, {1, 0.4, 0.0, 0.0404},  // minimum distance, spaced
        {1, 0.2, -3.0, 0.0402},                                               // negative counts as none
        {5, 0.0, 0.0, 0.08},                                                  // scaled device: m = 0.5
        {5, 0.0, 10.0, 2.0},
    };
    for (const auto& c : cases) {
        auto root = Node::make("root");
        root->setScale(glm::vec3(float(c.scaling)));
        auto placeholder = Node::make(PlaneGeometry::make(1, 2), "artboardPlaceholder");
        root->addChildNode(placeholder);
        DeviceArtboard artboard;
        artboard.setScreenPlaceholderWithoutExploding(placeholder);
        EXPECT_NEAR(artboard.layerDepth(c.position, c.levitation), c.expected, 1e-9)
            << "S " << c.scaling << " p " << c.position << " L " << c.levitation;
        // The scaling is read once and kept.
        root->setScale(glm::vec3(3));
        EXPECT_DOUBLE_EQ(artboard.deviceScaling(), c.scaling);
    }
    DeviceArtboard unplaced;
    EXPECT_DOUBLE_EQ(unplaced.layerDepth(0, 0.5), 0.5);
}

TEST(DeviceArtboard, FolderReadsLayersSubfoldersAndTheCompleteImage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    writeImage(root + "/Artboard.png", 500, 1000);
    // 50 × 25 pixels at scale 5 is 10 × 5 points; a doubled separator counts once; a tenth field is ignored.
    writeImage(root + "/" + QString::fromStdString(layerFileName("Title", 12, 30, 2, kSep + kSep + "extra.png")), 50, 25);
    ASSERT_TRUE(QDir(root).mkdir("group"));
    writeImage(root + "/group/" + QString::fromStdString(layerFileName("Button", 4, 8, 1)), 25, 25);
    writeImage(root + "/.hidden" + QString::fromStdString(layerFileName("Hidden", 1, 1, 3)), 5, 5);
    writeImage(root + "/not a layer.png", 5, 5);

    auto artboard = DeviceArtboard::make();
    artboard->loadFromFolder(root.toStdString());
    ASSERT_TRUE(artboard->completeArtboard);
    EXPECT_EQ(artboard->completeArtboard->width(), 500);
    ASSERT_EQ(artboard->layers.size(), 2u);
    const SketchLayer* title = nullptr;
    const SketchLayer* button = nullptr;
    for (const auto& layer : artboard->layers) (layer.name == "Title" ? title : button) = &layer;
    ASSERT_TRUE(title && button);
    EXPECT_EQ(button->name, "Button");
    EXPECT_EQ(title->index, 2);
    EXPECT_DOUBLE_EQ(title->frame.origin.x, 12);
    EXPECT_DOUBLE_EQ(title->frame.origin.y, 30);
    EXPECT_DOUBLE_EQ(title->frame.size.width, 10);
    EXPECT_DOUBLE_EQ(title->frame.size.height, 5);
    EXPECT_EQ(button->index, 1);
    EXPECT_EQ(artboard->size, (Size{100, 200}));
    EXPECT_EQ(artboard->artboardBackgroundColor, Color::srgb(1, 0, 0));

    auto missing = DeviceArtboard::make();
    missing->loadFromFolder((root + "/nowhere").toStdString());
    EXPECT_TRUE(missing->layers.empty());
}

TEST(DeviceArtboard, FullSizeBottomLayerBecomesTheScreenImageAndOthersFloat) {
    ArtboardPhone phone;
    auto artboard = DeviceArtboard::make();
    artboard->deviceModel = phone.device->deviceModel();
    artboard->delegate = phone.device;
    artboard->size = Size{100, 200};
    auto picture = [](int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return makeImageRef(image);
    };
    artboard->layers.push_back({Rect(Point{0, 0}, Size{100, 200}), "Background", picture(500, 1000), 0});
    artboard->layers.push_back({Rect(Point{10, 20}, Size{30, 40}), "Card", picture(150, 200), 2});
    artboard->layers.push_back({Rect(Point{0, 0}, Size{99, 200}), "AlmostFull", picture(495, 1000), 0});

    const auto placeholder = phone.placeholder();
    placeholder->addChildNode(Node::make("stale"));
    artboard->setScreenPlaceholder(placeholder);

    // The full-size bottom layer went to the screen; the one a point narrower floats, then the card.
    ASSERT_EQ(placeholder->childNodes().size(), 2u);
    EXPECT_EQ(placeholder->childNodes()[0]->name(), "AlmostFull");
    EXPECT_EQ(placeholder->childNodes()[1]->name(), "Card");
    const auto* shown = phone.device->screenContents().asImage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->image, artboard->layers[0].image);

    // The generated placeholder is a bare anchor, so the layers take the screen plane's measure.
    ASSERT_FALSE(placeholder->geometry());
    const BoundingBox box = phone.device->deviceModel()->nodes->screen->geometry()->boundingBox();
    const double pw = box.max.x - box.min.x, ph = box.max.y - box.min.y;
    const auto card = placeholder->childNodes()[1];
    auto plane = std::dynamic_pointer_cast<PlaneGeometry>(card->geometry());
    ASSERT_TRUE(plane);
    EXPECT_NEAR(plane->width(), 30 * pw / 100, 1e-5);
    EXPECT_NEAR(plane->height(), 40 * ph / 200, 1e-5);
    // Its bottom-right corner sits at the frame's maximum, measured from the placeholder's top left.
    EXPECT_NEAR(card->position().x, 40 * pw / 100 - pw / 2, 1e-5);
    EXPECT_NEAR(card->position().y, -60 * ph / 200 + ph / 2, 1e-5);
    EXPECT_NEAR(card->position().z, 0.1, 1e-6);
    EXPECT_EQ(plane->firstMaterial()->lightingModel(), LightingModel::Constant);
    EXPECT_FALSE(card->castsShadow());

    // Levitation places the children in child order; the background layer takes no part.
    artboard->setItemLevitation(10);
    EXPECT_NEAR(placeholder->childNodes()[0]->position().z, artboard->layerDepth(0, 1.0), 1e-6);
    EXPECT_NEAR(placeholder->childNodes()[1]->position().z, artboard->layerDepth(0.2, 1.0), 1e-6);

    // Assigning the same placeholder again rebuilds the nodes; without a size it only clears.
    artboard->setScreenPlaceholder(placeholder);
    EXPECT_EQ(placeholder->childNodes().size(), 2u);
    artboard->size.reset();
    artboard->setScreenPlaceholder(placeholder);
    EXPECT_TRUE(placeholder->childNodes().empty());
    // Without a model nothing is built or removed.
    artboard->size = Size{100, 200};
    artboard->deviceModel = nullptr;
    placeholder->addChildNode(Node::make("kept"));
    artboard->setScreenPlaceholder(placeholder);
    EXPECT_EQ(placeholder->childNodes().size(), 1u);
}

TEST(DeviceArtboard, PlaceholderUpdateColoursTheScreenAndLevitatesFromTheDocument) {
    ArtboardPhone phone;
    auto artboard = DeviceArtboard::make();
    artboard->artboardBackgroundColor = Color::srgb(0, 0.5, 1);
    phone.device->artboard = artboard;
    phone.device->updateArtboardPlaceholder();
    EXPECT_EQ(artboard->screenPlaceholder(), phone.placeholder());
    EXPECT_EQ(artboard->deviceModel, phone.device->deviceModel());
    EXPECT_EQ(artboard->delegate.lock(), phone.device);
    EXPECT_DOUBLE_EQ(artboard->itemLevitation(), phone.state->levitation(phone.device->id(), phone.state->sceneTime()));
    EXPECT_EQ(std::get<Color>(phone.screenDiffuse()), Color::srgb(0, 0.5, 1));

    // Without a background colour the screen keeps its contents.
    const Color before = Color::srgb(0.2, 0.2, 0.2);
    phone.device->deviceModel()->materials->screen->diffuse()->setContents(before);
    phone.device->artboard = DeviceArtboard::make();
    phone.device->updateArtboardPlaceholder();
    EXPECT_EQ(std::get<Color>(phone.screenDiffuse()), before);

    // A model without a placeholder node leaves a new artboard unattached.
    phone.device->deviceModel()->nodes->artboardPlaceholder = nullptr;
    auto unattached = DeviceArtboard::make();
    unattached->artboardBackgroundColor = Color::srgb(1, 1, 0);
    phone.device->artboard = unattached;
    phone.device->updateArtboardPlaceholder();
    EXPECT_FALSE(unattached->screenPlaceholder());
    EXPECT_EQ(std::get<Color>(phone.screenDiffuse()), before);
}

TEST(DeviceArtboard, DeviceLoadsAFolderIntoItsPlaceholder) {
    ArtboardPhone phone;
    phone.device->loadArtboardFolder();  // no folder: nothing happens
    EXPECT_FALSE(phone.device->artboard.get());

    QTemporaryDir dir;
    writeImage(dir.path() + "/" + QString::fromStdString(layerFileName("Logo", 10, 10, 1)), 100, 50);
    phone.device->artboardFolderUrl = dir.path().toStdString();
    phone.device->loadArtboardFolder();
    const auto artboard = phone.device->artboard.get();
    ASSERT_TRUE(artboard);
    EXPECT_EQ(artboard->layers.size(), 1u);
    EXPECT_EQ(artboard->screenPlaceholder(), phone.placeholder());
    ASSERT_EQ(phone.placeholder()->childNodes().size(), 1u);
    EXPECT_EQ(phone.placeholder()->childNodes()[0]->name(), "Logo");
    EXPECT_EQ(std::get<Color>(phone.screenDiffuse()), Color::srgb(1, 0, 0));
}

TEST(DeviceArtboard, AFullSizeBackgroundLayerDoesNotFlattenTheArtboardItBelongsTo) {
    ArtboardPhone phone;
    QTemporaryDir dir;
    writeImage(dir.path() + "/Artboard.png", 500, 1000);
    // A bottom layer of the whole artboard (100 × 200 points at scale 5) and one floating layer.
    writeImage(dir.path() + "/" + QString::fromStdString(layerFileName("Background", 0, 0, 0)), 500, 1000);
    writeImage(dir.path() + "/" + QString::fromStdString(layerFileName("Logo", 10, 10, 1)), 100, 50);
    phone.device->artboardFolderUrl = dir.path().toStdString();
    phone.device->loadArtboardFolder();

    const auto artboard = phone.device->artboard.get();
    ASSERT_TRUE(artboard);
    ASSERT_EQ(phone.placeholder()->childNodes().size(), 1u);
    EXPECT_EQ(phone.placeholder()->childNodes()[0]->name(), "Logo");
    const auto* shown = phone.device->screenContents().asImage();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->withArtboard);

    // Refreshing the attachment keeps it exploded too.
    phone.device->updateArtboardPlaceholder();
    EXPECT_EQ(phone.device->artboard.get(), artboard);
    EXPECT_EQ(phone.placeholder()->childNodes().size(), 1u);
}
