#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"
#include "state/services/SavedDevice.h"
#include "model/devices/DeviceMetadata.h"
#include "model/screens/DeviceScreenContentType.h"

namespace pivora::test {

// A shown device that answers every question the state asks with a neutral value; tests derive from
// it and override only what they watch.
class FakeStateDevice : public StateDevice {
public:
    explicit FakeStateDevice(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    const DeviceMetadata& metadata() const override { return meta; }
    const DeviceScreenContentType& screenContents() const override { return contents; }
    SavedDevice savedForm() const override { return {id_, meta, contents, std::nullopt}; }
    std::shared_ptr<const ScreenImagePaletteRequest> activePalette() const override { return nullptr; }
    std::vector<std::shared_ptr<StateDeviceScreen>> additionalScreens() const override { return {}; }
    std::optional<StateNodeTransform> rootNodeTransform() const override { return std::nullopt; }
    std::optional<double> firstCornerAdjustableRadius() const override { return std::nullopt; }
    const void* primaryScreenMaterialIdentity() const override { return nullptr; }
    bool hasHingeNode() const override { return false; }
    std::optional<std::vector<StateResolvedDisplay>> resolvedDisplays() const override { return std::nullopt; }
    void setHingeEulerX(double) override {}
    void setDisplayAngle(size_t, int, double) override {}
    bool clay() const override { return false; }
    void setClay(bool) override {}
    std::optional<Color> caseColor() const override { return std::nullopt; }
    void setCaseColor(std::optional<Color>) override {}
    std::optional<Color> bandColor() const override { return std::nullopt; }
    void setBandColor(std::optional<Color>) override {}
    bool showGlass() const override { return true; }
    void setShowGlass(bool) override {}
    bool isConnected() const override { return false; }
    void applyClayMode() override {}
    void applyCaseColor() override {}
    void refreshColorMaterials() override {}
    void applyCaseColorMaterialPresets(const std::optional<Color>&) override {}
    void applyBandColor() override {}
    void resetBandColor() override {}
    void applyFinishMaterialPresets(const std::optional<Color>&, const std::optional<Color>&) override {}
    void setGlassColorWriteMask(int) override {}
    void applyPropSurface(PivoraState&) override {}
    void refreshBrowserPresentation() override {}
    void applyShadowCategoryMasks(bool) override {}
    void setScreenContents(const DeviceScreenContentType&, int, bool, bool) override {}
    void applyLegacyScreenContent(const ArchiveValue&) override {}
    void releaseResources() override {}

    DeviceMetadata meta;
    DeviceScreenContentType contents = DeviceScreenContentType::placeholder();

private:
    std::string id_;
};

// A hub with its own centre and undo manager that records every notification posted on it.
class TestHub : public PivoraStateDelegate {
public:
    TestHub() {
        undo->setGroupsByEvent(false);
        center->addObserver("", [this](const Notification& n) { posted.push_back(n); });
    }
    std::shared_ptr<NotificationCenter> stateNotificationCenter() override { return center; }
    std::shared_ptr<UndoManager> stateUndoManager() override { return undo; }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& n : posted) result.push_back(n.name);
        return result;
    }

    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::vector<Notification> posted;
};

class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = PivoraState::make();
        state->setDelegate(hub);
        hub->posted.clear();
    }
    // Runs one edit as its own undo step.
    template <class F>
    void step(F&& edit) {
        hub->undo->beginUndoGrouping();
        edit();
        hub->undo->endUndoGrouping();
    }

    std::shared_ptr<TestHub> hub = std::make_shared<TestHub>();
    std::shared_ptr<PivoraState> state;
};

}  // namespace pivora::test
