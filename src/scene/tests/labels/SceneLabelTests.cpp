// Label stores: default placement around a device's box, the archived form, undo of label edits,
// text of any script and length laid out as 3D glyphs, labels attached to assembled devices and
// carried through a save and a re-assembly, and a rendered document whose label shows where its
// node projects.
#include "scene/labels/SceneLabelStore.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "../RenderTestSupport.h"
#include "../assembly/AssemblyTestSupport.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "scene/labels/TextOutlines.h"
#include "state/PivoraStateValues.h"

namespace pivora::test {
namespace {

class LabelTest : public AssemblyTest {
protected:
    // One user edit as its own undo step.
    template <class F>
    void step(F&& edit) {
        hub->undo->beginUndoGrouping();
        edit();
        hub->undo->endUndoGrouping();
    }
};

SceneLabelBounds phoneBox() { return *SceneLabelBounds::make({-0.035, -0.075, -0.004}, {0.035, 0.075, 0.004}); }

TEST(SceneLabels, DefaultStorePlacesEightLabelsAroundTheBox) {
    const auto store = SceneLabelStore::makeDefault(phoneBox());
    EXPECT_NEAR(store->padding, 0.0056, 1e-9);
    ASSERT_TRUE(store->labelNodeScale);
    EXPECT_NEAR(*store->labelNodeScale, 0.00028, 1e-9);
    ASSERT_EQ(store->all().size(), 8u);
    const auto top = store->all().at("sceneLabelTop")->position;
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->x, 0, 1e-9);
    EXPECT_NEAR(top->y, 0.075 + 0.0056, 1e-9);
    EXPECT_NEAR(top->z, 0.004 + std::max(0.008 * 0.02, 0.0056 * 0.1), 1e-9);
    // Side labels are lowered by half an x-height; top and bottom are not.
    const auto anchor = sceneLabelAnchor(phoneBox(), SceneLabelPosition::rightCenter, 0.0056);
    const auto right = *store->all().at("sceneLabelRightCenter")->position;
    EXPECT_NEAR(right.x, anchor.x, 1e-9);
    EXPECT_LT(right.y, anchor.y);
    EXPECT_GT(right.y, anchor.y - 50 * 0.00028);
    EXPECT_NEAR(store->all().at("sceneLabelBottom")->position->y,
                sceneLabelAnchor(phoneBox(), SceneLabelPosition::bottom, 0.0056).y, 1e-12);
    // A flat box (no width) gives no bounds.
    EXPECT_FALSE(SceneLabelBounds::make({0, 0, 0}, {0, 1, 1}));
}

TEST(SceneLabels, StoreRoundTripKeepsLabelsAndResetsPositionsList) {
    registerSceneLabelArchiveClasses();
    auto store = SceneLabelStore::makeDefault(phoneBox());
    auto label = store->label("sceneLabelTop")->copy();
    label->text = LabelText("Hello", LabelFont{"Helvetica-Bold", 40});
    label->text.otherAttributes["paragraph"] = "centered";
    label->color = Color::srgb(1, 0, 0);
    label->simpleRendering = true;
    store->setLabel(label, "sceneLabelTop");
    auto unplaced = SceneLabel::make(LabelText("x", std::nullopt), Color::srgb(0, 0, 1), std::nullopt);
    store->setLabel(unplaced, "sceneLabelLeftTop");
    store->setAngle(2);
    store->setLevitation(0.25f);
    store->allPositions = {"sceneLabelTop"};

    const auto back = SceneLabelStore::unarchive(store->archivedData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->allPositions, SceneLabelStore::defaultPositions());
    EXPECT_EQ(back->angle(), 2);
    EXPECT_FLOAT_EQ(back->levitation(), 0.25f);
    EXPECT_EQ(back->labelNodeScale, store->labelNodeScale);
    EXPECT_DOUBLE_EQ(back->padding, store->padding);
    ASSERT_EQ(back->all().size(), 8u);
    for (const auto& [name, original] : store->all()) {
        SCOPED_TRACE(name);
        const auto& copy = back->all().at(name);
        EXPECT_EQ(copy->text, original->text);
        EXPECT_EQ(copy->color, original->color);
        EXPECT_EQ(copy->position, original->position);
        EXPECT_EQ(copy->simpleRendering, original->simpleRendering);
    }
    // Bytes that are no label store read as none.
    EXPECT_FALSE(SceneLabelStore::unarchive({1, 2, 3}));

    // A store without labels or optional settings reads its defaults.
    auto bare = SceneLabelStore::make();
    const auto bareBack = SceneLabelStore::unarchive(bare->archivedData());
    ASSERT_TRUE(bareBack);
    EXPECT_TRUE(bareBack->all().empty());
    EXPECT_DOUBLE_EQ(bareBack->scale, 1.0);
    EXPECT_DOUBLE_EQ(bareBack->padding, 0.01);
    EXPECT_FALSE(bareBack->labelNodeScale);
}

TEST(SceneLabels, DuplicatesAndFontChanges) {
    auto store = SceneLabelStore::makeDefault(phoneBox());
    store->setLabelString("Top", "sceneLabelTop");
    auto withFont = store->label("sceneLabelTop")->copy();
    withFont->text.font = LabelFont{"Helvetica", 30};
    withFont->text.otherAttributes["color"] = "red";
    store->setLabel(withFont, "sceneLabelTop");
    store->setLabelString("no font", "sceneLabelBottom");

    const auto copy = store->duplicateStore();
    copy->all().at("sceneLabelTop")->color = Color::srgb(0, 1, 0);
    EXPECT_EQ(store->all().at("sceneLabelTop")->color, SceneLabel::systemGray());

    store->applyFontSize(12);
    EXPECT_EQ(store->all().at("sceneLabelTop")->text.font, (LabelFont{"Helvetica", 12}));
    EXPECT_TRUE(store->all().at("sceneLabelTop")->text.otherAttributes.empty());
    EXPECT_FALSE(store->all().at("sceneLabelBottom")->text.font);
    store->applyFontName("Courier");
    EXPECT_EQ(store->all().at("sceneLabelTop")->text.font, (LabelFont{"Courier", 12}));

    // A missing label reads as an empty grey one that is not stored.
    auto fresh = SceneLabelStore::make();
    EXPECT_TRUE(fresh->label("sceneLabelTop")->text.empty());
    EXPECT_TRUE(fresh->all().empty());
    store->clearAll();
    EXPECT_EQ(store->all().size(), 8u);
    EXPECT_TRUE(store->all().at("sceneLabelTop")->text.empty());
}

TEST(SceneLabels, TextOfAnyScriptAndLengthLaysOut) {
    TextOutlines::install();
    struct Case {
        const char* what;
        std::string text;
        bool hasGlyphs;
    };
    const std::vector<Case> cases{
        {"empty", "", false},
        {"latin", "Hello", true},
        {"two lines", "Top\nline", true},
        {"arabic", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", true},
        // Shaped with a fallback face where one covers the script; without one it lays out empty.
        {"devanagari", "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87", false},
        {"emoji and cjk", "\xf0\x9f\x98\x80\xe4\xbd\xa0\xe5\xa5\xbd", false},
        {"invalid utf-8", std::string("\xff\xfe\x80 ok", 6), false},
        {"long", std::string(20000, 'W'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = TextGeometry::make(c.text, 0.1);
        text->setFont(TextOutlines::fontFromName("HelveticaNeue-Bold", 50));
        if (c.hasGlyphs) {
            EXPECT_FALSE(text->contours().empty());
            const auto box = text->boundingBox();
            EXPECT_GT(box.max.x - box.min.x, 1);
            EXPECT_GT(box.max.y - box.min.y, 1);
        }
    }
    // The label font's x-height is a plausible fraction of its size.
    const auto metrics = TextOutlines::metrics(TextOutlines::fontFromName("HelveticaNeue-Bold", 50));
    EXPECT_GT(metrics.xHeight, 15);
    EXPECT_LT(metrics.xHeight, 35);
}

TEST_F(LabelTest, LabelsAttachToAssembledDevicesAndFollowThemThroughASaveAndReassembly) {
    state->setDeviceScene(makeDeviceScene("phone"));
    auto host = DocumentSceneHost::make(state);
    host->assemble();
    host->downloadAndLoadDeviceScene("tablet");
    auto devices = shownDevicesOf(*state);
    ASSERT_EQ(devices.size(), 2u);

    std::shared_ptr<SceneLabelStore> store;
    step([&] { store = host->labels()->ensureSceneLabelStore(devices[1]->id()); });
    ASSERT_TRUE(store);
    EXPECT_EQ(host->labels()->ensureSceneLabelStore(devices[1]->id()), store);
    step([&] { store->setLabelString("Tablet", "sceneLabelTop"); });
    auto container = devices[1]->labelContainerNode();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->parent()->name(), "Device Labels Attachment " + devices[1]->id());
    EXPECT_EQ(container->parent()->parent(), devices[1]->deviceNode()->parent());
    auto top = container->childNode("sceneLabelTop", false);
    ASSERT_TRUE(top);
    auto text = std::dynamic_pointer_cast<TextGeometry>(top->geometry());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "Tablet");
    EXPECT_FALSE(text->contours().empty());
    // Undo brings back the empty label and lays it out again.
    hub->undo->undo();
    EXPECT_TRUE(store->all().at("sceneLabelTop")->text.empty());
    EXPECT_EQ(text->string(), "");
    step([&] { store->setLabelString("Tablet", "sceneLabelTop"); });

    // Orientation modes: billboards on the labels, then one on the container, then none.
    step([&] { store->setAngle(1); });
    EXPECT_EQ(top->constraints().size(), 1u);
    step([&] { store->setAngle(2); });
    step([&] { store->setAngle(2); });
    EXPECT_TRUE(top->constraints().empty());
    EXPECT_EQ(container->constraints().size(), 1u);
    step([&] { store->setAngle(0); });
    EXPECT_TRUE(container->constraints().empty());

    // Saved and reopened, the store comes back and attaches to the re-assembled device.
    const auto bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::shared_ptr<KeyedCodable>(state)));
    auto reopened = PivoraState::unarchive(bytes);
    ASSERT_TRUE(reopened);
    reopened->setDelegate(hub);
    auto again = DocumentSceneHost::make(reopened);
    again->assemble();
    const auto reopenedDevices = shownDevicesOf(*reopened);
    ASSERT_EQ(reopenedDevices.size(), 2u);
    auto reopenedStore = std::dynamic_pointer_cast<SceneLabelStore>(reopened->labelStore(reopenedDevices[1]->id()));
    ASSERT_TRUE(reopenedStore);
    EXPECT_EQ(reopenedStore->all().at("sceneLabelTop")->text.string, "Tablet");
    auto reopenedContainer = reopenedDevices[1]->labelContainerNode();
    ASSERT_TRUE(reopenedContainer);
    auto reopenedTop = reopenedContainer->childNode("sceneLabelTop", false);
    ASSERT_TRUE(reopenedTop);
    EXPECT_FALSE(reopenedTop->isHidden());
    EXPECT_EQ(std::dynamic_pointer_cast<TextGeometry>(reopenedTop->geometry())->string(), "Tablet");
    EXPECT_FALSE(reopenedDevices[0]->labelContainerNode() && reopenedDevices[0]->labelContainerNode()->childNode("sceneLabelTop", false));
}

using rendertest::pixelAt;

TEST_F(LabelTest, ARenderedDocumentShowsItsLabelWhereItsNodeProjects) {
    std::string failure;
    auto renderer = rendertest::makeRenderer(failure);
    if (!renderer) GTEST_SKIP() << "No headless GL context could be made: " << failure;
    state->setDeviceScene(makeDeviceScene("phone"));
    auto host = DocumentSceneHost::make(state);
    host->assemble();
    host->downloadAndLoadDeviceScene("phone");
    auto devices = shownDevicesOf(*state);
    ASSERT_EQ(devices.size(), 2u);
    // The second phone stands to the right of the first.
    devices[1]->deviceNode()->parent()->setPosition({0.12f, 0, 0});
    std::shared_ptr<SceneLabelStore> store;
    step([&] { store = host->labels()->ensureSceneLabelStore(devices[1]->id()); });
    ASSERT_TRUE(store);
    auto label = store->label("sceneLabelTop")->copy();
    label->text = LabelText("MMM", LabelFont{"HelveticaNeue-Bold", 50});
    label->color = Color::srgb(1, 0, 0);
    step([&] { store->setLabel(label, "sceneLabelTop"); });
    const auto top = devices[1]->labelContainerNode()->childNode("sceneLabelTop", false);
    ASSERT_TRUE(top);

    const auto scene = host->masterScene();
    const Color background = Color::srgb(0, 0, 0.6);
    scene->background()->setContents(background);
    const auto box = scene->rootNode()->worldBoundingBox();
    const glm::vec3 centre = (box.min + box.max) * 0.5f;
    const double fov = 40;
    // Far enough back to take in both devices, whatever size the scene is laid out in.
    const float distance = 1.4f * std::max(box.max.x - box.min.x, box.max.y - box.min.y);
    const float zFar = distance * 10;
    auto cameraNode = Node::make("camera");
    cameraNode->setCamera(Camera::make());
    cameraNode->camera()->fieldOfView = fov;
    cameraNode->camera()->zNear = 0.01;
    cameraNode->camera()->zFar = zFar;
    cameraNode->setPosition(centre + glm::vec3(0, 0, distance));
    cameraNode->look(centre, {0, 1, 0});
    scene->rootNode()->addChildNode(cameraNode);
    constexpr int size = 256;
    const auto image = renderer->snapshot(scene, cameraNode, 0, size, size);
    ASSERT_TRUE(image && image->format == ImageData::Format::RGBA8);

    // The label's glyphs sit just above its anchor, centred on it: the pixels a little above the
    // projected anchor are red text, not background.
    const glm::mat4 view = glm::inverse(cameraNode->worldTransform());
    const glm::mat4 projection = glm::perspective(glm::radians(float(fov)), 1.0f, 0.01f, zFar);
    const auto textBox = top->geometryBoundingBox();
    const glm::vec3 textCentre = glm::vec3(top->worldTransform() * glm::vec4((textBox.min + textBox.max) * 0.5f, 1));
    const glm::vec4 clip = projection * view * glm::vec4(textCentre, 1);
    const int cx = int(std::lround((clip.x / clip.w * 0.5 + 0.5) * size));
    const int cy = int(std::lround((0.5 - clip.y / clip.w * 0.5) * size));
    ASSERT_GT(cx, 4);
    ASSERT_LT(cx, size - 4);
    ASSERT_GT(cy, 4);
    ASSERT_LT(cy, size - 4);
    int red = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const auto p = pixelAt(*image, cx + dx, cy + dy);
            if (p.x > 150 && p.y < 80 && p.z < 80) ++red;
        }
    EXPECT_GT(red, 10) << "around " << cx << "," << cy;
    // Far from the label, above it, the background shows.
    const auto above = pixelAt(*image, cx, 2);
    EXPECT_NEAR(above.z, 153, 8);
    EXPECT_LT(above.x, 20);
}

}  // namespace
}  // namespace pivora::test
