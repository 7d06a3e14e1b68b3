// Values the document state holds whose home areas (analytics,
// the design bridge, camera and overlay editing) have not been built
// yet. They are kept here, small and with their coded forms, until those areas take them over.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>


#include "model/devices/DeviceMetadata.h"
#include "model/overlays/Text2DUnit.h"
#include "model/screens/DesktopNamedPreset.h"
#include "model/screens/DesktopScreenSettings.h"

namespace pivora {

struct TemplateAnalyticsContext {
    std::string type = "unknown";  // "device", "inApp", "purchased", "custom" or "unknown"
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> filename;
    friend bool operator==(const TemplateAnalyticsContext&, const TemplateAnalyticsContext&) = default;
};

// An imported design artboard; its coded form is carried as JSON members.
struct SketchArtboard {
    std::optional<double> width;
    std::optional<double> height;
    nlohmann::json layers = nlohmann::json::array();
    std::optional<std::string> backgroundColor;
    double scale = 1;
    friend bool operator==(const SketchArtboard&, const SketchArtboard&) = default;
};

// Whether the camera follows its movie animation; read by the camera movie evaluation off the
// main thread, so both sides take the lock.
struct CameraAnimationActivity {
    std::mutex lock;
    bool active = false;
};

struct DeviceNodeTransform {
    double position[3] = {0, 0, 0};
    double eulerAngles[3] = {0, 0, 0};
    double scale = 1;
};

// An overlay edit split into what is stored and what is only shown.
struct Text2DKeyframeEdit {
    Text2DUnit authored;
    std::optional<Text2DUnit> preview;
    static Text2DKeyframeEdit resolve(const Text2DUnit& proposed, const Text2DUnit* stored, bool keyframeEditsApply);
};

void to_json(nlohmann::json& json, const TemplateAnalyticsContext& value);
void from_json(const nlohmann::json& json, TemplateAnalyticsContext& value);
void to_json(nlohmann::json& json, const SketchArtboard& value);
void from_json(const nlohmann::json& json, SketchArtboard& value);

}  // namespace pivora
