// DeviceState is the part of a document that belongs to one device: its model description, what
// its screens show, its own colours, clay and glass settings, and all of its animation units with
// the base values that apply outside them. The document keeps one per device in
// `PivoraStateValues::deviceStates`, keyed by device id. DeviceScreenState holds one additional
// screen of a device whose model has several.
//
// Both are values. The transform units and the label store are objects shared by plain copies;
// code that keeps a state as a snapshot, or hands it to another device, uses `deepCopy` or
// `retargeted`. The coded JSON form is what documents store under "deviceStates".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/devices/DeviceMetadata.h"
#include "model/scene/ScenePropSurface.h"
#include "state/neighbours/NeighbourTypes.h"
#include "model/screens/BrowserDeviceSettings.h"
#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "model/units/SpanUnits.h"
#include "timeline/DeviceTransformAnimationUnit.h"

namespace pivora {

class StateLabelStore;

struct DeviceScreenState {
    std::vector<DeviceScreenContentUnit> contentUnits;
    double baseScroll = 0;
    std::vector<DeviceScreenScrollUnit> scrollUnits;
};

class DeviceState {
public:
    std::string id;
    DeviceMetadata metadata;
    DeviceScreenContentType screenContents;
    std::optional<ScenePropSurface> propSurface;
    std::optional<std::string> caseColorHex;
    std::optional<std::string> bandColorHex;
    std::optional<bool> clayEnabled;
    std::optional<bool> showGlass;
    std::vector<std::shared_ptr<DeviceTransformAnimationUnit>> transformAnimationUnits;
    std::optional<double> baseLevitation;
    std::vector<DeviceLevitationUnit> levitationAnimationUnits;
    std::optional<double> baseLidRotation;
    std::vector<DeviceLidRotationUnit> lidRotationAnimationUnits;
    std::optional<bool> openingEffectEnabled;
    std::optional<double> baseScreenScroll;
    std::vector<DeviceScreenScrollUnit> screenScrollAnimationUnits;
    std::vector<DeviceScreenContentUnit> screenContentAnimationUnits;
    std::map<std::string, DeviceScreenState> additionalScreens;
    std::optional<BrowserDeviceSettings> browser;
    std::map<std::string, DesktopScreenSettings> desktopScreens;
    std::shared_ptr<StateLabelStore> labelStore;
    std::optional<bool> usesExplicitPoses;
    std::optional<bool> poseCentersBody;
    std::map<std::string, int64_t> screenQuarterTurns;

    // The key under which maps keyed by screen id keep the main screen.
    static constexpr const char* primaryScreenKey = "primary";

    // An independent copy: new transform unit objects (same ids) and a duplicated label store.
    DeviceState deepCopy() const;
    // The state moved to another device: new ids for every unit, the new device id on span and
    // content units, transform positions moved by the offset.
    DeviceState retargeted(const std::string& newID, const DeviceMetadata& newMetadata,
                           const DeviceScreenContentType& newScreenContents, double dx, double dy, double dz) const;

    // Absent (the primary screen) first, then the additional screens' ids ascending.
    std::vector<std::optional<std::string>> allScreenIDs() const;
    // The content units of one screen (primary when no id); empty when the screen has none.
    std::vector<DeviceScreenContentUnit> screenContentUnits(const std::optional<std::string>& screenID) const;
    void setScreenContentUnits(std::vector<DeviceScreenContentUnit> units, const std::optional<std::string>& screenID);
    void setBaseScroll(std::optional<double> scroll, const std::optional<std::string>& screenID);
    void setScreenScrollUnits(std::vector<DeviceScreenScrollUnit> units, const std::optional<std::string>& screenID);
    int64_t quarterTurns(const std::optional<std::string>& screenID) const;
};

// Coded forms. Writing throws pivora::Error when the label store cannot be archived or a value
// cannot be coded; reading throws pivora::Error on a missing required key or a mistyped value.
void to_json(nlohmann::json& json, const DeviceScreenState& state);
void from_json(const nlohmann::json& json, DeviceScreenState& state);
void to_json(nlohmann::json& json, const DeviceState& state);
void from_json(const nlohmann::json& json, DeviceState& state);

}  // namespace pivora
