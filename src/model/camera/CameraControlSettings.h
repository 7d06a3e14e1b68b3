// A camera placement the canvas applies: camera position and camera rig Euler angles (radians); an
// absent component leaves the current value. The digit keys' position presets are such values.
#pragma once

#include <optional>

namespace pivora {

struct CameraControlSettings {
    std::optional<double> camPosX, camPosY, camPosZ;
    std::optional<double> rigRotX, rigRotY, rigRotZ;
    friend bool operator==(const CameraControlSettings&, const CameraControlSettings&) = default;
};

}  // namespace pivora
