// Assembling document scenes from the built-in catalogue and from a user's own model, saving and
// reopening them, and the sentences bad scene files give.
#include "scene/assembly/SceneAssembler.h"

#include <fstream>

#include <gtest/gtest.h>

#include "AssemblyTestSupport.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/CustomScene.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "state/PivoraStateValues.h"

namespace pivora::test {
namespace {

using AssemblerTest = AssemblyTest;

std::shared_ptr<Node> devicesGroup(const DocumentSceneHost& host) {
    return host.masterScene()->rootNode()->childNode("Devices", true);
}

// A model file with two models of our own: a 2 m tall monitor of two parts and a small phone.
std::string writeTwoModelFile(const std::filesystem::path& folder) {
    auto scene = Scene::make();
    auto monitor = Node::make("Monitor");
    monitor->addChildNode(Node::make(BoxGeometry::make(1.2, 2, 0.05, 0), "panel"));
    monitor->addChildNode(Node::make(BoxGeometry::make(0.2, 0.4, 0.2, 0), "stand"));
    auto phone = Node::make("Phone");
    phone->addChildNode(Node::make(BoxGeometry::make(0.07, 0.15, 0.008, 0), "body"));
    phone->setPosition({1.5, 0, 0});
    scene->rootNode()->addChildNode(monitor);
    scene->rootNode()->addChildNode(phone);
    scene->rootNode()->addChildNode(Node::make(BoxGeometry::make(1, 0.1, 1, 0), "auxFloor"));
    const auto file = (folder / "two.glb").string();
    writeScene(*scene, file);
    return file;
}

TEST_F(AssemblerTest, BuildsAMultiDeviceSceneFromTheBuiltInCatalogue) {
    state->setDeviceScene(makeDeviceScene("phone"));
    auto host = DocumentSceneHost::make(state);
    host->assemble();
    host->downloadAndLoadDeviceScene("tablet");
    host->downloadAndLoadDeviceScene("laptop");
    runMainQueue();

    const auto deviceScene = host->masterScene()->rootNode()->childNode("Device Scene", false);
    ASSERT_TRUE(deviceScene);
    // The stage is attached under "Device Scene" and named after the document's scene.
    ASSERT_EQ(deviceScene->childNodes().size(), 1u);
    EXPECT_EQ(deviceScene->childNodes().front()->name(), "phone");
    const auto devices = devicesGroup(*host);
    ASSERT_TRUE(devices);
    const auto shown = shownDevicesOf(*state);
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(devices->childNodes().size(), 3u);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(shown[i]->deviceIsSetup());
        EXPECT_TRUE(shown[i]->isConnected());
        EXPECT_EQ(devices->childNodes()[i]->name(), "Custom reference");
        EXPECT_EQ(shown[i]->deviceNode()->parent(), devices->childNodes()[i]);
        EXPECT_EQ(DocumentSceneHost::deviceForNode(shown[i]->deviceNode()->childNodes().front(), shown), shown[i]);
    }
    // Added devices get new identities and name their scene as duplication source.
    EXPECT_NE(shown[1]->id(), shown[2]->id());
    ASSERT_TRUE(shown[1]->duplicationSource);
    EXPECT_EQ(shown[1]->duplicationSource->singleDeviceScene, "tablet");
    EXPECT_EQ(state->values().sceneAssemblyProgress, SceneAssemblyProgress::didFinish);
    EXPECT_TRUE(state->values().customScene);
}

TEST_F(AssemblerTest, BuildsADocumentSceneFromAUserModelAndReopensIt) {
    auto custom = CustomScene::fromFile(writeTwoModelFile(folder()));
    state->setDeviceScene(std::make_shared<CustomDeviceScene>());
    state->setCustomScene(custom);
    auto host = DocumentSceneHost::make(state);
    host->assemble();
    runMainQueue();

    const auto devices = devicesGroup(*host);
    ASSERT_EQ(devices->childNodes().size(), 2u);
    // The two-part monitor is wrapped; the phone is scaled to the old unit and stays unwrapped.
    EXPECT_EQ(devices->childNodes()[0]->name(), "Custom reference");
    EXPECT_EQ(devices->childNodes()[0]->childNodes().front()->name(), "Monitor");
    EXPECT_EQ(devices->childNodes()[1]->name(), "Phone");
    EXPECT_FLOAT_EQ(devices->childNodes()[1]->scale().x, 100);
    // The aux object became a prop of the placed scene.
    const auto props = host->masterScene()->rootNode()->childNode("Props", true);
    ASSERT_TRUE(props);
    EXPECT_TRUE(props->childNode("auxFloor", false));
    const auto shown = shownDevicesOf(*state);
    ASSERT_EQ(shown.size(), 2u);
    const std::string firstID = shown[0]->id();

    // Save (the custom scene captures the canvas) and read back.
    const auto bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::shared_ptr<KeyedCodable>(state)));
    auto reopened = PivoraState::unarchive(bytes);
    ASSERT_TRUE(reopened);
    reopened->setDelegate(hub);
    auto reopenedScene = std::dynamic_pointer_cast<CustomScene>(reopened->values().customScene);
    ASSERT_TRUE(reopenedScene);
    ASSERT_EQ(reopenedScene->storedScene->rootNode()->childNodes().size(), 3u);  // two devices and the props
    auto again = DocumentSceneHost::make(reopened);
    again->assemble();
    const auto reopenedDevices = shownDevicesOf(*reopened);
    ASSERT_EQ(reopenedDevices.size(), 2u);
    EXPECT_EQ(reopenedDevices[0]->id(), firstID);
    EXPECT_EQ(devicesGroup(*again)->childNodes().size(), 2u);
    EXPECT_TRUE(reopenedDevices[1]->deviceIsSetup());
}

TEST_F(AssemblerTest, ADocumentWithAForeignCustomSceneOpensAndSaysWhy) {
    auto custom = CustomScene::fromFile(writeTwoModelFile(folder()));
    state->setDeviceScene(std::make_shared<CustomDeviceScene>());
    state->setCustomScene(custom);
    auto bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::shared_ptr<KeyedCodable>(state)));
    // Rename our scene class in the archive to a class this application does not know.
    const std::string ours = "PivoraScene", foreign = "SCNSceneKit";
    auto at = std::search(bytes.begin(), bytes.end(), ours.begin(), ours.end());
    ASSERT_NE(at, bytes.end());
    std::copy(foreign.begin(), foreign.end(), at);

    auto reopened = PivoraState::unarchive(bytes);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->values().customScene);
    ASSERT_TRUE(reopened->values().customSceneReadError);
    auto host = DocumentSceneHost::make(reopened);
    try {
        host->assemble();
        FAIL() << "a foreign scene must not assemble";
    } catch (const ModelLoadingError& error) {
        EXPECT_EQ(std::string(error.what()), *reopened->values().customSceneReadError);
        EXPECT_NE(std::string(error.what()).find("cannot read"), std::string::npos);
    }
    EXPECT_TRUE(reopened->values().shownDevices.empty());
    EXPECT_EQ(devicesGroup(*host), nullptr);
}

TEST_F(AssemblerTest, BadModelFilesGiveOneSentence) {
    const auto dir = folder();
    struct Case {
        const char* what;
        std::string file;
        const char* phrase;
    };
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    std::filesystem::create_directories(dir / "inner");
    const std::string huge = (dir / "huge.glb").string();
    std::ofstream(huge).put('x');
    std::filesystem::resize_file(huge, CustomScene::maximumFileSize + 1);  // sparse: no disk used
    const std::vector<Case> cases{
        {"damaged", write("damaged.glb", "glTF this is no model"), "damaged.glb"},
        {"foreign", write("scene.scn", "bplist00"), "is not a model this application can read"},
        {"outside its folder",
         write("inner/escape.gltf",
               R"({"asset":{"version":"2.0"},"buffers":[{"uri":"../../../etc/passwd","byteLength":4}]})"),
         "outside its folder"},
        {"too large", huge, "larger than"},
        {"missing", (dir / "none.glb").string(), "could not be found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            CustomScene::fromFile(c.file);
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.phrase), std::string::npos) << message;
            EXPECT_EQ(message.back(), '.');
        }
    }
}

TEST_F(AssemblerTest, ConnectionFailsWithoutDevicesNodeAndKeepsUndoOn) {
    state->setDeviceScene(makeDeviceScene("phone"));
    auto host = DocumentSceneHost::make(state);
    // Adding while the canvas has no "Devices" group: nothing is moved and the connection fails.
    try {
        host->assemble(true);
        FAIL();
    } catch (const ModelLoadingError& error) {
        EXPECT_EQ(std::string(error.what()), "No 'devices' node");
    }
    EXPECT_TRUE(hub->undo->isUndoRegistrationEnabled());
}

}  // namespace
}  // namespace pivora::test
