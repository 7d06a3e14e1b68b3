// Small values of the document state: the record of the last still export and the two default
// material contents (environment and background) a new document starts with.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/materials/MaterialContents.h"
#include "platform/graphics/ImageRef.h"
#include "state/neighbours/NeighbourTypes.h"

namespace pivora {

class ExportUsage;
class CameraPreviewStream;
class DesktopCommandProgress;
class SceneFadePreviewState;
class ScreenVideoSourceMetadata;

// The result of the last still export, kept in `lastSnapshot`. Copied as a value; the image, the
// counters and the property values are shared.
struct RenderedImage {
    ImageRef image;
    std::string url;
    bool hasTransparency = false;
    std::vector<std::string> devicesOnScene;
    TemplateAnalyticsContext templateAnalyticsContext;
    std::map<std::string, nlohmann::json> exportProperties;
    std::shared_ptr<ExportUsage> exportUsage;
};

// The environment of a new document: the built-in environment preset "ref.hdr".
MaterialContents defaultEnvironmentContents();
// The background of a new document: the same value showing the white of its colour settings.
MaterialContents defaultSceneBackgroundContents();

}  // namespace pivora
