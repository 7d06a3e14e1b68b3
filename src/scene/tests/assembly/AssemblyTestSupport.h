// A document state with its own hub, scenes folder and application support folder in a fresh
// temporary folder, for the scene assembly tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QTemporaryDir>

#include "../devices/PlacementFixture.h"
#include "scene/assembly/SceneCatalogue.h"
#include "state/PivoraState.h"

namespace pivora::test {

class AssemblyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        installSceneAssemblyHooks();
        installDeviceStateHooks();
        PivoraState::registerArchiveClassNames();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
        hub = std::make_shared<PlacementHub>();
        state = PivoraState::make();
        state->setDelegate(hub);
    }
    std::filesystem::path folder() const { return home.path().toStdString(); }

    QTemporaryDir home;
    std::shared_ptr<PlacementHub> hub;
    std::shared_ptr<PivoraState> state;
};

}  // namespace pivora::test
