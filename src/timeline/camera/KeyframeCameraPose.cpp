#include "timeline/camera/KeyframeCameraPose.h"

#include "platform/scenegraph/Node.h"
#include "timeline/Keyframe.h"
#include "util/QuaternionMath.h"

#include <cmath>

namespace pivora {

namespace {

template <class V>
bool finite(const V& v) {
    for (int i = 0; i < V::length(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

template <class V>
V finiteOrZero(const V& v) {
    return finite(v) ? v : V(0);
}

}  // namespace

KeyframeCameraPose Keyframe::finiteCameraPose() const {
    KeyframeCameraPose pose;
    pose.position = finiteOrZero(position);
    pose.eulerAngles = finiteOrZero(eulerAngles);
    pose.rotation = finiteOrZero(rotation);
    pose.orientation = finiteOrZero(orientation);
    pose.focusDistance = focusDistance;
    pose.fStop = fStop;
    pose.rigEulerAngles = finiteOrZero(rigEulerAngles);
    pose.labelsPosition = finiteOrZero(labelsPosition);
    return pose;
}

void Keyframe::applyCameraPose(const KeyframeCameraPose& pose) {
    if (finite(pose.eulerAngles)) eulerAngles = pose.eulerAngles;
    if (finite(pose.rotation)) rotation = pose.rotation;
    if (finite(pose.orientation)) orientation = pose.orientation;
    if (finite(pose.position)) position = pose.position;
    if (finite(pose.rigEulerAngles)) rigEulerAngles = pose.rigEulerAngles;
    if (finite(pose.labelsPosition)) labelsPosition = pose.labelsPosition;
}

void Keyframe::applyCameraPoseDelta(const KeyframeCameraPose& a, const KeyframeCameraPose& b) {
    auto shift = [](glm::dvec3& k, const glm::dvec3& fromPose, const glm::dvec3& toPose) {
        const glm::dvec3 from = finite(fromPose) ? fromPose : k;
        const glm::dvec3 to = finite(toPose) ? toPose : from;
        const glm::dvec3 base = finite(k) ? k : glm::dvec3(0);
        k = to - from + base;
    };
    shift(position, a.position, b.position);
    shift(eulerAngles, a.eulerAngles, b.eulerAngles);
    shift(rigEulerAngles, a.rigEulerAngles, b.rigEulerAngles);
    shift(labelsPosition, a.labelsPosition, b.labelsPosition);

    auto turn = [](glm::dvec4& k, const glm::dvec4& fromPose, const glm::dvec4& toPose, auto delta) {
        const glm::dvec4 base = finite(k) ? k : glm::dvec4(0);
        const glm::dvec4 from = finite(fromPose) ? fromPose : base;
        const glm::dvec4 to = finite(toPose) ? toPose : from;
        k = delta(from, to, base);
    };
    turn(rotation, a.rotation, b.rotation, applyRotationDelta);
    turn(orientation, a.orientation, b.orientation, applyOrientationDelta);
}

bool cameraPosesEqual(const KeyframeCameraPose& a, const KeyframeCameraPose& b) {
    return a.position == b.position && a.eulerAngles == b.eulerAngles && a.rotation == b.rotation &&
           a.orientation == b.orientation && a.rigEulerAngles == b.rigEulerAngles && a.labelsPosition == b.labelsPosition;
}

void resetNodeScaleToOne(Node& node) {
    const glm::vec3 s = node.scale();
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(s[i]) || !(std::abs(double(s[i]) - 1) < 1e-4)) {
            node.setScale(glm::vec3(1));
            return;
        }
    }
}

}  // namespace pivora
