// The camera movie plan: one scalar curve per animated camera component over source time, plus the
// retime maps that turn a render time inside a retimed camera move into a source time.
//
// When camera moves carry speed sections or per-property curves of their own, the ordinary
// keyframe players cannot express the motion; the canvas and every renderer then pose the camera
// from this plan once per frame instead. Plans, maps and curves are plain values: a plan attached to
// a scene does not follow later keyframe edits, it is rebuilt whenever the players are.
#pragma once

#include "model/camera/CameraRetiming.h"
#include "platform/scenegraph/TimingFunction.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"
#include "timeline/TimelineSpans.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Node;

// The output span of one retimed camera move and its speed section.
struct CameraRetimeMap {
    TimelineAnimation span;
    CameraRetimeSection section;

    // The source fraction (0...1) of the move at output time t: normal speed before and after the
    // section, scaled inside it; continuous, 0 at the span's start and 1 at its end.
    double sourceProgress(double t) const;
    friend bool operator==(const CameraRetimeMap&, const CameraRetimeMap&) = default;
};

// Each camera move's span paired with the keyframe that begins it (by the list's move flags), in
// track order; as many pairs as the shorter of the two lists.
std::vector<std::pair<TimelineAnimation, KeyframeRef>> cameraMoveEntries(const KeyframeList& keyframes);
// The same for a device's transform units.
std::vector<std::pair<TimelineAnimation, DeviceTransformAnimationUnitRef>> transformMoveEntries(const TransformUnitList& units);
// One map per camera move whose start keyframe carries a retime section and whose span ends after
// it starts, in timeline order.
std::vector<CameraRetimeMap> cameraRetimeMaps(const KeyframeList& keyframes);

// One component's value over source time.
struct CameraScalarCurve {
    enum class Interpolation { eased, hold };
    struct Point {
        double time = 0;
        double value = 0;
        std::optional<TimingFunction> timingFromPrevious;
        // x1, y1, x2, y2; exactly four take precedence over the timing function.
        std::optional<std::vector<double>> controlPointsFromPrevious;
        Interpolation interpolationFromPrevious = Interpolation::eased;
    };
    std::vector<Point> points;

    // The curve of the property `propertyID` read from each keyframe; none without keyframes or
    // when it would have fewer than two points.
    static std::optional<CameraScalarCurve> make(const KeyframeList& keyframes, const std::string& propertyID,
                                                 double duration, const std::function<double(const Keyframe&)>& read,
                                                 const std::function<bool(const Keyframe&)>& isJumpCut);
    // The value at source time t: the first value before the curve, the last after it.
    double value(double t) const;
};

struct CameraMotionCurves {
    enum class Target { camera, rig };
    struct Channel {
        Target target = Target::camera;
        KeyframeAnimKeypath keyPath = KeyframeAnimKeypath::positionX;
        std::string playerName;  // the player that animates the same component without a plan
        CameraScalarCurve curve;
    };
    std::vector<Channel> channels;

    // Camera position x, y, z, rig Euler x, y, z, camera Euler x, y, z, in that order; all nine with
    // at least one keyframe, none without.
    static CameraMotionCurves make(const KeyframeList& keyframes, double duration);
    // Writes the pose at source time t (no implicit animation); components without a channel keep
    // their current values.
    void apply(double t, Node& camera, Node& rig) const;
};

struct CameraMoviePlan {
    CameraMotionCurves curves;
    std::vector<CameraRetimeMap> maps;

    // The source time of render time t: mapped through the first map whose span holds t, else t.
    double sourceTime(double t) const;
    // Poses the camera and rig for render time t.
    void apply(double t, Node& camera, Node& rig) const;
};

}  // namespace pivora
