// Writes the camera keyframes every new document starts with: a slow swing of the camera rig from
// one side of the device to the other, five seconds in all. The point of view stays on the rig's
// axis, far enough back to frame a phone-sized device with the default 63 mm lens (scenes are laid
// out in centimetres).
//
// Usage: pivora_default_keyframes_generator <resource folder>
#include <cmath>
#include <cstdio>
#include <exception>

#include <glm/gtc/matrix_transform.hpp>

#include "timeline/DefaultKeyframes.h"
#include "timeline/Keyframe.h"

namespace {

std::shared_ptr<pivora::Keyframe> pose(double rigYaw, double duration) {
    auto keyframe = pivora::Keyframe::make();
    constexpr double distance = 60;
    keyframe->position = {0, 0, distance};
    keyframe->eulerAngles = {0, 0, 0};
    keyframe->orientation = {0, 0, 0, 1};
    keyframe->rotation = {0, 0, 0, 0};
    keyframe->focusDistance = distance;
    keyframe->rigEulerAngles = {0, rigYaw, 0};
    keyframe->povTransform = glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, distance));
    keyframe->rigTransform = glm::rotate(glm::dmat4(1.0), rigYaw, glm::dvec3(0, 1, 0));
    keyframe->duration.set(duration);
    return keyframe;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resource folder>\n", argv[0]);
        return 2;
    }
    try {
        const double swing = 20.0 * M_PI / 180.0;
        pivora::writeDefaultKeyframesFile({pose(-swing, 2.5), pose(swing, 2.5)}, argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
