#include "scene/tests/devices/PlacementFixture.h"

#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceReplacement.h"
#include "timeline/DeviceTransformAnimationUnit.h"

#include <stdexcept>

using namespace pivora;
using namespace pivora::test;

namespace {

// A canvas over one scene whose devices hang under the scene root; deletion and restoration are
// the device-collection operations, loading adds a built-in device last.
class SceneCanvas : public DeviceDelegate {
public:
    explicit SceneCanvas(std::shared_ptr<PivoraState> state) : state(std::move(state)) {}

    std::shared_ptr<PivoraState> documentState() const override { return state; }
    void updateTransformGizmoPlacement() override { ++gizmoUpdates; }
    std::shared_ptr<MultiSceneRemovedDevice> multiSceneDeleteDevice(const std::shared_ptr<Device>& device) override {
        if (deleteError) throw MultiSceneError(*deleteError);
        ++deletions;
        return removeDeviceFromMultiScene(device, *state);
    }
    void restoreRemovedDevice(const std::shared_ptr<MultiSceneRemovedDevice>& removed) override {
        pivora::restoreRemovedDevice(*removed, *state);
    }
    void loadDeviceScene(const std::string& name) override {
        loaded.push_back(name);
        add(name);
    }
    void selectDevice(const std::shared_ptr<Device>& device) override { selected = device; }
    void attachAllSceneLabels() override { ++labelRefreshes; }
    void registerReplaceDeviceUndo(const std::shared_ptr<Device>& device,
                                   const std::shared_ptr<MultiSceneRemovedDevice>& removed) override {
        replaceUndo = {device, removed};
    }

    std::shared_ptr<Device> add(const std::string& name) {
        placed.push_back(std::make_unique<PlacedDevice>(name, state, root));
        auto device = placed.back()->device;
        auto list = state->values().shownDevices;
        list.push_back(device);
        state->setShownDevices(list);
        return device;
    }

    std::shared_ptr<PivoraState> state;
    std::shared_ptr<Node> root = Node::make("Devices");
    std::vector<std::unique_ptr<PlacedDevice>> placed;
    std::optional<std::string> deleteError;
    std::vector<std::string> loaded;
    std::shared_ptr<Device> selected;
    std::pair<std::shared_ptr<Device>, std::shared_ptr<MultiSceneRemovedDevice>> replaceUndo;
    int gizmoUpdates = 0;
    int labelRefreshes = 0;
    int deletions = 0;
};

class DeviceReplacementTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        canvas = std::make_shared<SceneCanvas>(state);
        first = canvas->add("phone");
        middle = canvas->add("phone");
        last = canvas->add("tablet");
        for (const auto& d : {first, middle, last}) d->delegate = canvas;
    }
    std::shared_ptr<SceneCanvas> canvas;
    std::shared_ptr<Device> first, middle, last;
};

int64_t childIndex(const std::shared_ptr<Node>& node) {
    const auto& siblings = node->parent()->childNodes();
    return std::find(siblings.begin(), siblings.end(), node) - siblings.begin();
}

}  // namespace

TEST_F(DeviceReplacementTest, RemovedDeviceRecordPutsEverythingBack) {
    DeviceState kept = state->currentDeviceState(middle->id());
    kept.caseColorHex = "#FF0000";
    state->storeDeviceState(kept);
    state->mutableValues().deviceScreenScrollMaxes[middle->id()] = 0.4;
    state->mutableValues().legacyLabelAnimationDeviceID = middle->id();
    auto transform = middle->deviceNode()->parent();

    auto removed = removeDeviceFromMultiScene(middle, *state);
    EXPECT_EQ(removed->deviceIndex, 1);
    EXPECT_EQ(removed->transformNodeIndex, 1);
    EXPECT_EQ(removed->transformNode, transform);
    EXPECT_EQ(removed->transformNodeParent, canvas->root);
    EXPECT_EQ(removed->screenScrollMaximum, 0.4);
    EXPECT_TRUE(removed->wasLegacyLabelAnimationOwner);
    EXPECT_EQ(removed->documentState->caseColorHex, "#FF0000");
    EXPECT_FALSE(transform->parent());
    EXPECT_EQ(state->values().shownDevices.size(), 2u);
    EXPECT_FALSE(state->values().deviceStates.count(middle->id()));
    EXPECT_THROW(removeDeviceFromMultiScene(middle, *state), MultiSceneError);

    restoreRemovedDevice(*removed, *state);
    EXPECT_EQ(state->values().shownDevices[1], middle);
    EXPECT_EQ(transform->parent(), canvas->root);
    EXPECT_EQ(childIndex(transform), 1);
    EXPECT_EQ(state->currentDeviceState(middle->id()).caseColorHex, "#FF0000");
    EXPECT_EQ(state->screenScrollMaximum(middle->id()), 0.4);
}

TEST_F(DeviceReplacementTest, DeviceNotOnSceneIsRefusedWithItsSentence) {
    auto loose = Device::make();
    try {
        removeDeviceFromMultiScene(loose, *state);
        FAIL() << "no error";
    } catch (const MultiSceneError& error) {
        EXPECT_STREQ(error.what(), "Device is not on scene");
    }
}

TEST_F(DeviceReplacementTest, ReplacementKeepsPlaceAppearanceAnimationAndLabels) {
    auto transform = middle->deviceNode()->parent();
    transform->setPosition({1, 2, 3});
    transform->setEulerAngles({0, 0.5f, 0});
    transform->setScale({1.5f, 1.5f, 1.5f});
    auto unit = DeviceTransformAnimationUnit::make();
    unit->position = {4, 5, 6};
    DeviceState kept = state->currentDeviceState(middle->id());
    kept.caseColorHex = "#00FF00";
    kept.clayEnabled = true;
    kept.transformAnimationUnits = {unit};
    state->storeDeviceState(kept);
    middle->labelContainer(nullptr)->addChildNode(Node::make("label"));
    middle->publishedScreenContents = DeviceScreenContentType::video("file:///clip.mov");

    std::shared_ptr<MultiSceneRemovedDevice> record;
    std::shared_ptr<Device> replacement;
    step([&] {
        replaceDevice(middle, "tablet", *canvas, {}, [&](const auto& removed, const auto& added) {
            record = removed;
            replacement = added;
        });
    });
    ASSERT_TRUE(replacement);
    EXPECT_EQ(canvas->loaded, std::vector<std::string>{"tablet"});
    EXPECT_EQ(record->device, middle);
    EXPECT_EQ(state->values().shownDevices.back(), replacement);
    auto newTransform = replacement->deviceNode()->parent();
    EXPECT_EQ(newTransform->position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(newTransform->eulerAngles(), glm::vec3(0, 0.5f, 0));
    EXPECT_EQ(newTransform->scale(), glm::vec3(1.5f));

    const DeviceState carried = state->currentDeviceState(replacement->id());
    EXPECT_EQ(carried.caseColorHex, "#00FF00");
    EXPECT_EQ(carried.clayEnabled, true);
    EXPECT_TRUE(replacement->clay());
    ASSERT_EQ(carried.transformAnimationUnits.size(), 1u);
    EXPECT_NE(carried.transformAnimationUnits.front()->id, unit->id);
    EXPECT_EQ(carried.transformAnimationUnits.front()->position, glm::dvec3(4, 5, 6));
    EXPECT_EQ(replacement->screenContents(), DeviceScreenContentType::video("file:///clip.mov"));

    auto labels = replacement->labelContainerNode();
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->parent()->name(), "Device Labels Attachment " + replacement->id());
    EXPECT_EQ(labels->parent()->parent(), newTransform);
    EXPECT_TRUE(labels->childNode("label", false));
    EXPECT_EQ(canvas->labelRefreshes, 1);
    EXPECT_EQ(canvas->selected, replacement);
    EXPECT_GE(canvas->gizmoUpdates, 1);
    EXPECT_FALSE(canvas->replaceUndo.first);  // the completion took the record instead
}

TEST_F(DeviceReplacementTest, WithoutCompletionTheCanvasRegistersTheUndo) {
    replaceDevice(first, "tablet", *canvas);
    EXPECT_TRUE(canvas->replaceUndo.first);
    EXPECT_EQ(canvas->replaceUndo.second->device, first);
}

TEST_F(DeviceReplacementTest, FailuresPutTheOldDeviceBack) {
    auto transform = middle->deviceNode()->parent();
    try {
        replaceDevice(middle, "tablet", *canvas, [] { throw std::runtime_error("The scene could not be read."); });
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The scene could not be read.");
    }
    EXPECT_EQ(state->values().shownDevices.size(), 3u);
    EXPECT_EQ(state->values().shownDevices[1], middle);
    EXPECT_EQ(childIndex(transform), 1);
    EXPECT_EQ(canvas->selected, middle);

    canvas->selected = nullptr;
    try {
        replaceDevice(middle, "nothing", *canvas, [] {});
        FAIL() << "no error";
    } catch (const MultiSceneError& error) {
        EXPECT_STREQ(error.what(), "Missing replacement device");
    }
    EXPECT_EQ(state->values().shownDevices[1], middle);
    EXPECT_EQ(canvas->selected, middle);

    canvas->deleteError = MultiSceneError::missingDependency;
    EXPECT_THROW(replaceDevice(middle, "tablet", *canvas), MultiSceneError);
    EXPECT_TRUE(canvas->loaded.empty());
}

TEST_F(DeviceReplacementTest, PropsAreNotReplacedAndLastDeviceIsSelected) {
    first->publishedMetadata.modify([](DeviceMetadata& m) { m.propKind = ScenePropKind::box; });
    replaceDevice(first, "tablet", *canvas);
    EXPECT_EQ(canvas->deletions, 0);
    selectLastDevice(*canvas);
    EXPECT_EQ(canvas->selected, last);
    EXPECT_EQ(canvas->gizmoUpdates, 1);
}

TEST_F(DeviceReplacementTest, DeletionReachesTheCanvasWithItsLocation) {
    std::vector<std::map<std::string, std::string>> events;
    int beeps = 0;
    auto& services = MultiSceneServices::shared();
    services.track = [&](const std::string& name, const std::map<std::string, std::string>& properties) {
        EXPECT_EQ(name, "multiscene_delete_device");
        events.push_back(properties);
    };
    services.beep = [&] { ++beeps; };

    step([&] { last->deleteFromMultiScene("keyboard"); });
    EXPECT_EQ(canvas->deletions, 0);  // it runs in a later turn
    runMainQueue();
    EXPECT_EQ(canvas->deletions, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("location"), "keyboard");

    {
        LogCapture log;
        canvas->deleteError = MultiSceneError::deviceNotOnScene;
        first->deleteFromMultiScene("scene_context_menu");
        runMainQueue();
        EXPECT_TRUE(log.contains("multiscene: can't delete: Device is not on scene"));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(events.size(), 1u);
    }

    middle->delegate.reset();
    middle->deleteFromMultiScene("menu");
    runMainQueue();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].at("location"), "menu");
    services = MultiSceneServices{};
}
