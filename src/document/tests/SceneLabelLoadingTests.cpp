#include <gtest/gtest.h>

#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/SceneLabelLoading.h"
#include "document/tests/SceneFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/PivoraStateValues.h"

namespace pivora {
namespace {

using testing::FakeCustomScene;
using testing::FakeLabelStore;
using testing::ShownPhone;

std::vector<std::string> labelsOf(const std::shared_ptr<StateLabelStore>& store) {
    auto fake = std::dynamic_pointer_cast<FakeLabelStore>(store);
    return fake ? fake->labels : std::vector<std::string>{"<not a fake store>"};
}

// A document state whose first shown device is an attached phone, with an old document's scene-wide
// store pending and a custom scene.
struct LegacyDocument {
    std::shared_ptr<Document> document = [] {
        registerDocumentCodingSupport();
        return Document::make();
    }();
    std::shared_ptr<PivoraState> state = document->shared()->pivoraState();
    std::shared_ptr<FakeCustomScene> custom = std::make_shared<FakeCustomScene>();
    std::shared_ptr<FakeLabelStore> legacy = FakeLabelStore::with({"Hello", "World"});
    ShownPhone phone;

    explicit LegacyDocument(bool withDeviceSceneNode = true) : phone(state, withDeviceSceneNode) {
        state->setShownDevices({phone.device});
        state->setCustomScene(custom);
        state->mutableValues().pendingLegacySceneLabelStore = legacy;
    }
};

TEST(SceneLabelLoad, AnswersTheFirstDevicesStoreOrThePendingLegacyStoreWithItsNode) {
    {
        LegacyDocument doc;  // a direct child "Labels" of the custom scene's root is cloned
        auto labels = Node::make("Labels");
        labels->addChildNode(Node::make("Hello"));
        doc.custom->scene->rootNode()->addChildNode(labels);
        auto load = labelStoreForSceneLoad(*doc.state);
        EXPECT_NE(load.store, doc.legacy);
        EXPECT_EQ(labelsOf(load.store), (std::vector<std::string>{"Hello", "World"}));
        ASSERT_TRUE(load.labelsNode);
        EXPECT_NE(load.labelsNode, labels);
        EXPECT_EQ(load.labelsNode->name(), "Labels");
        EXPECT_TRUE(load.labelsNode->childNode("Hello", false));
    }
    {
        LegacyDocument doc;  // "Labels" only deeper than the root's children: store without node
        auto group = Node::make("Group");
        group->addChildNode(Node::make("Labels"));
        doc.custom->scene->rootNode()->addChildNode(group);
        auto load = labelStoreForSceneLoad(*doc.state);
        EXPECT_EQ(labelsOf(load.store), (std::vector<std::string>{"Hello", "World"}));
        EXPECT_FALSE(load.labelsNode);
    }
    {
        LegacyDocument doc;  // no "Labels" anywhere: a new empty one
        auto load = labelStoreForSceneLoad(*doc.state);
        ASSERT_TRUE(load.labelsNode);
        EXPECT_EQ(load.labelsNode->name(), "Labels");
        EXPECT_TRUE(load.labelsNode->childNodes().empty());
    }
    {
        LegacyDocument doc;  // the device's own store wins, and the answer is a copy of it
        auto own = FakeLabelStore::with({"Mine"});
        doc.state->setLabelStore(own, doc.phone.device->id());
        auto load = labelStoreForSceneLoad(*doc.state);
        EXPECT_EQ(labelsOf(load.store), std::vector<std::string>{"Mine"});
        EXPECT_FALSE(load.labelsNode);
        std::dynamic_pointer_cast<FakeLabelStore>(load.store)->labels.push_back("Changed");
        EXPECT_EQ(own->labels, std::vector<std::string>{"Mine"});
    }
    {
        LegacyDocument doc;  // nothing pending and no store: nothing
        doc.state->mutableValues().pendingLegacySceneLabelStore = nullptr;
        auto load = labelStoreForSceneLoad(*doc.state);
        EXPECT_FALSE(load.store);
        EXPECT_FALSE(load.labelsNode);
    }
}

TEST(SceneLabelAdoption, LegacyLabelsMoveOntoTheFirstDeviceOnce) {
    LegacyDocument doc;
    auto labels = Node::make("Labels");
    labels->addChildNode(Node::make("Hello"));
    doc.custom->labels = labels;
    int updates = 0;
    auto token = doc.state->notificationCenter()->addObserver("rs.labelStoreUpdated", [&](const auto&) { ++updates; });

    auto adopted = adoptLegacySceneLabels(*doc.state, doc.phone.shownScene);
    ASSERT_EQ(adopted, doc.phone.device);
    EXPECT_EQ(doc.phone.device->labelContainerNode(), labels);
    EXPECT_EQ(labelsOf(doc.state->labelStore(doc.phone.device->id())), (std::vector<std::string>{"Hello", "World"}));
    EXPECT_NE(doc.state->labelStore(doc.phone.device->id()), doc.legacy);
    EXPECT_EQ(doc.state->values().legacyLabelAnimationDeviceID, doc.phone.device->id());
    EXPECT_FALSE(doc.state->values().pendingLegacySceneLabelStore);
    EXPECT_FALSE(doc.custom->labels);
    EXPECT_EQ(updates, 1);

    // A second call finds the device's store and adopts nothing, even with a store pending again.
    doc.state->mutableValues().pendingLegacySceneLabelStore = FakeLabelStore::with({"Other"});
    EXPECT_FALSE(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene));
    EXPECT_EQ(labelsOf(doc.state->labelStore(doc.phone.device->id())), (std::vector<std::string>{"Hello", "World"}));
    doc.state->notificationCenter()->removeObserver(token);
}

TEST(SceneLabelAdoption, DirectChildLabelsOfTheCustomSceneAndNewContainersNeedTheDeviceSceneNode) {
    {
        LegacyDocument doc(false);  // labels to move, but no "Device Scene" in the shown scene
        doc.custom->scene->rootNode()->addChildNode(Node::make("Labels"));
        EXPECT_FALSE(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene));
        EXPECT_EQ(doc.state->values().pendingLegacySceneLabelStore, doc.legacy);
        EXPECT_FALSE(doc.state->labelStore(doc.phone.device->id()));
    }
    {
        LegacyDocument doc(false);  // no labels and no container yet: still needs "Device Scene"
        EXPECT_FALSE(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene));
        EXPECT_EQ(doc.state->values().pendingLegacySceneLabelStore, doc.legacy);
    }
    {
        LegacyDocument doc;  // direct child "Labels" moves under the device's attachment
        auto labels = Node::make("Labels");
        doc.custom->scene->rootNode()->addChildNode(labels);
        ASSERT_EQ(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene), doc.phone.device);
        EXPECT_EQ(doc.phone.device->labelContainerNode(), labels);
        EXPECT_EQ(labels->parent(), doc.phone.device->labelAttachmentRoot());
    }
    {
        LegacyDocument doc;  // no labels anywhere: a new container beside the device
        ASSERT_EQ(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene), doc.phone.device);
        ASSERT_TRUE(doc.phone.device->labelContainerNode());
        EXPECT_EQ(doc.phone.device->labelContainerNode()->name(), "Labels");
    }
}

TEST(SceneLabelAdoption, StoresOfAnyDeviceOrMissingPiecesStopTheAdoption) {
    {
        LegacyDocument doc;
        doc.state->setLabelStore(FakeLabelStore::with({"Kept"}), "another-device");
        EXPECT_FALSE(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene));
        EXPECT_EQ(doc.state->values().pendingLegacySceneLabelStore, doc.legacy);
    }
    {
        LegacyDocument doc;
        doc.state->setCustomScene(nullptr);
        EXPECT_FALSE(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene));
    }
    {
        LegacyDocument doc;
        doc.state->setShownDevices({});
        EXPECT_FALSE(adoptLegacySceneLabels(*doc.state, doc.phone.shownScene));
    }
}

TEST(SceneLabelFont, DefaultIsBoldAtFiftyPoints) {
    const auto& font = defaultSceneLabelFont();
    EXPECT_EQ(&font, &defaultSceneLabelFont());
    EXPECT_TRUE(font.bold);
    EXPECT_EQ(font.pointSize, 50);
    EXPECT_FALSE(font.family.empty());
}

}  // namespace
}  // namespace pivora
