// Keyframe: one stop of the camera on the timeline. It holds the complete camera pose at that moment
// (point of view, rig, focus), the duration to the next stop, and how the camera moves there (easing,
// jump cut, per-property timings, split and retime records). The document keeps the camera animation
// as an ordered list of keyframes held by shared_ptr; selections hold the same objects.
//
// A keyframe's `id` is not archived: every keyframe read from an archive gets a fresh one. Old
// documents kept lid openness and screen scroll per keyframe; reading such a keyframe leaves those
// values in its `legacyMigrationValues` for the document's migrations, which live as long as it does.
#pragma once

#include "model/camera/CameraRetiming.h"
#include "platform/graphics/ImageRef.h"
#include "timeline/TimelineKeyframeValue.h"
#include "timeline/TimelinePropertyTiming.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Keyframe;
struct KeyframeCameraPose;
using KeyframeRef = std::shared_ptr<Keyframe>;

// What older archives kept per keyframe and newer documents keep in span units.
struct LegacyKeyframeMigrationValues {
    std::optional<double> lidOpenness;
    std::optional<double> screenshotScroll;
};

class Keyframe : public TimelineInspectableKeyframe {
public:
    Keyframe();
    explicit Keyframe(std::string id);
    static KeyframeRef make() { return std::make_shared<Keyframe>(); }

    glm::dvec3 position{0};      // position of the camera's point of view
    glm::dvec3 eulerAngles{0};   // Euler angles of the point of view
    double focusDistance = 1.0;
    double fStop = 0.056;
    glm::dvec4 rotation{0};      // axis and angle of the point of view
    glm::dvec4 orientation{0};   // quaternion (x, y, z, w) of the point of view
    ImageRef thumbnail;
    std::optional<double> artboardItemLevitation;  // from documents made before levitation units
    std::optional<CameraSplitEasing> splitEasing;
    std::optional<CameraSplitOrigin> splitOrigin;
    bool startsTimelineAnimationUnit = false;
    const std::string id;
    glm::dvec3 rigEulerAngles{0};  // Euler angles of the rig that carries the point of view
    glm::dvec3 labelsPosition{0};
    TimelinePropertyTimings propertyTimings;
    std::optional<CameraRetimeSection> retimeSection;
    bool usesStoredCameraSpan = false;
    // Full transforms of the point of view, rig and devices nodes. Column c of the matrix is row
    // c + 1 of the archived form (m11 ... m44), i.e. the usual column-vector transform.
    glm::dmat4 povTransform{1.0};
    glm::dmat4 rigTransform{1.0};
    glm::dmat4 devicesTransform{1.0};

    // Filled only by reading an old archive.
    std::shared_ptr<LegacyKeyframeMigrationValues> legacyMigrationValues;

    // The properties a camera move can time separately: position x, y, z and rotation x, y, z (the
    // rotation being `rigEulerAngles`).
    static const std::vector<TimelineAnimatableProperty>& animatableProperties();

    // The stored split easing, or for a piece named "Split Left" or "Split Right" that never stored
    // one, one built from its current easing and property timings; otherwise none.
    std::optional<CameraSplitEasing> resolvedSplitEasing() const;

    // Copies the camera pose of another keyframe: Euler angles, rotation, orientation, position, rig
    // angles and labels position each only when all its components are finite (a vector left out
    // keeps this keyframe's value); focus distance, f-stop, levitation and the three transforms always.
    void copyCameraPose(const Keyframe& other);
    // The pose with every non-finite vector replaced by zeros (KeyframeCameraPose.h).
    KeyframeCameraPose finiteCameraPose() const;
    // Writes the pose's finite vectors; focus distance and f-stop are not written.
    void applyCameraPose(const KeyframeCameraPose& pose);
    // Moves this keyframe by the difference between two poses (the same delta for every keyframe
    // edited together); focus, f-stop, levitation and the transforms stay.
    void applyCameraPoseDelta(const KeyframeCameraPose& from, const KeyframeCameraPose& to);

    // Exact equality of position, Euler angles, rotation, orientation, levitation, rig angles,
    // labels position and the three transforms. Focus, f-stop, timing and easing do not count.
    static bool isSameCameraPose(const Keyframe& a, const Keyframe& b);

    // A new keyframe (new id, no thumbnail) with the source's pose, duration, the same easing
    // object, its resolved split easing, split origin, flags, new copies of its property timings,
    // retime section and stored-span flag.
    static KeyframeRef duplicate(const Keyframe& source);
};

std::vector<KeyframeRef> duplicateKeyframes(const std::vector<KeyframeRef>& keyframes);

// Keyframes of a document without a saved application version, in the current form (the same as
// `convertLegacyKeyframes` of TimelineTiming.h).
std::vector<KeyframeRef> convertLegacyCameraKeyframes(const std::vector<KeyframeRef>& keyframes);

// A 4x4 transform from the first 16 numbers, row by row (m11, m12, m13, m14, m21, ... m44).
// Throws pivora::Error when fewer than 16 are given.
glm::dmat4 transformFromMatrixValues(const std::vector<double>& values);
// The 16 numbers of a transform in the same order.
std::array<double, 16> matrixValuesFromTransform(const glm::dmat4& transform);

// The animation key paths under which keyframe players animate nodes, cameras and materials.
enum class KeyframeAnimKeypath {
    position,
    positionX,
    positionY,
    eulerAngles,
    eulerAnglesY,
    eulerAnglesZ,
    scale,
    scaleX,
    scaleY,
    scaleZ,
    cameraFocusDistance,
    positionZ,
    eulerAnglesX,
    focusDistanceDirect,
    fStopDirect,
    contentsTransform
};
std::string rawValue(KeyframeAnimKeypath keypath);
// Exactly one of the sixteen raw values gives a key path.
std::optional<KeyframeAnimKeypath> keyframeAnimKeypathFromRawValue(std::string_view raw);

}  // namespace pivora
