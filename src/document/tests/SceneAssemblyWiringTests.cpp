// The application's own start-up wiring reaches scene assembly: documents name their device scene
// through it, and an assembled document with a label saves and reopens with both.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/DocumentCodingSupport.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "scene/labels/SceneLabelStore.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"

namespace pivora {
namespace {

TEST(SceneAssemblyWiring, AssembledDocumentsWithLabelsSaveAndReopen) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    registerDocumentCodingSupport();
    ASSERT_TRUE(StateHooks::shared().deviceSceneNamed);
    auto state = PivoraState::make();
    state->setDeviceScene(StateHooks::shared().deviceSceneNamed("Tablet"));
    ASSERT_TRUE(state->values().deviceScene);
    auto host = DocumentSceneHost::make(state);
    host->assemble();
    const auto devices = shownDevicesOf(*state);
    ASSERT_EQ(devices.size(), 1u);
    auto store = host->labels()->ensureSceneLabelStore(devices[0]->id());
    ASSERT_TRUE(store);
    store->setLabelString("Release 2", "sceneLabelBottom");

    const auto bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::shared_ptr<KeyedCodable>(state)));
    auto reopened = PivoraState::unarchive(bytes);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->values().deviceScene);
    EXPECT_EQ(reopened->values().deviceScene->name(), "tablet");
    EXPECT_TRUE(reopened->values().customScene);
    auto again = DocumentSceneHost::make(reopened);
    again->assemble();
    const auto reopenedDevices = shownDevicesOf(*reopened);
    ASSERT_EQ(reopenedDevices.size(), 1u);
    auto reopenedStore = std::dynamic_pointer_cast<SceneLabelStore>(reopened->labelStore(reopenedDevices[0]->id()));
    ASSERT_TRUE(reopenedStore);
    EXPECT_EQ(reopenedStore->all().at("sceneLabelBottom")->text.string, "Release 2");
    ASSERT_TRUE(reopenedDevices[0]->labelContainerNode());
    EXPECT_TRUE(reopenedDevices[0]->labelContainerNode()->childNode("sceneLabelBottom", false));
}

}  // namespace
}  // namespace pivora
