// The camera pose the canvas last showed: the point of view's displayed position and the rig's
// displayed Euler angles in degrees. The canvas publishes it after each frame drawn while editing;
// the camera editors show it in their fields.
#pragma once

namespace pivora {

struct VisibleCameraPose {
    double camPosX = 0, camPosY = 0, camPosZ = 0;
    double rigRotX = 0, rigRotY = 0, rigRotZ = 0;
    friend bool operator==(const VisibleCameraPose&, const VisibleCameraPose&) = default;
};

}  // namespace pivora
