// The scene fade: a soft elliptical mask over the rendered scene. Inside the area around the focus
// the devices stay fully visible; towards the direction they fade into the scene background, blurred
// progressively. Positions are fractions of the frame (x from the left, y from the top), distances
// and blur fractions of the shorter side, area sizes fractions of width and height, the direction in
// degrees (0 right, 90 down). The value stores what it is given; only the image pipeline bounds it.
//
// The document keeps the committed value and one SceneFadePreviewState: while the fade editor drags,
// the preview holds the values the canvas shows, and the end of the drag commits them as one step.
#pragma once

#include "platform/foundation/Published.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace pivora {

struct SceneFadeSettings {
    bool isEnabled = false;
    double focusX = 0.45;
    double focusY = 0.35;
    double direction = 65;
    double start = 0.05;
    double length = 0.8;
    double width = 1.5;
    double height = 1.24;
    double softness = 0.65;
    double blur = 0.006;
    // Exact comparison of all ten fields (a NaN never equals anything).
    friend bool operator==(const SceneFadeSettings&, const SceneFadeSettings&) = default;
};

// Ten keys, all required; a missing key or a wrong type throws.
void to_json(nlohmann::json& json, const SceneFadeSettings& value);
void from_json(const nlohmann::json& json, SceneFadeSettings& value);

// The fade shown while it is being edited; none when the committed fade shows.
class SceneFadePreviewState : public ObservableObject {
public:
    Published<std::optional<SceneFadeSettings>> settings{this, std::nullopt};
};

}  // namespace pivora
