// A camera: the projection and the photographic effects of a point of view. A node carries it
// (Node::camera) and looks down its own −Z axis. Fields are plain values edited on the main thread;
// animatable key paths are the field names ("focusDistance", "fStop", "fieldOfView", ...; scalars
// only). `presentation(t)` gives a copy with the animations of that scene time applied.
#pragma once

#include "platform/archive/KeyedCodable.h"
#include "platform/scenegraph/Animation.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Camera : public Animatable, public KeyedCodable {
public:
    enum class ProjectionDirection { Vertical, Horizontal };

    Camera() = default;
    Camera(const Camera& other) = default;  // shares the players
    Camera& operator=(const Camera&) = default;
    static std::shared_ptr<Camera> make() { return std::make_shared<Camera>(); }
    // A copy without animations.
    std::shared_ptr<Camera> copy() const;

    std::string name;

    // Projection
    double fieldOfView = 60;  // degrees, along projectionDirection
    ProjectionDirection projectionDirection = ProjectionDirection::Vertical;
    double zNear = 1;
    double zFar = 100;
    bool usesOrthographicProjection = false;
    double orthographicScale = 1;  // half the visible height in scene units

    // Depth of field
    bool wantsDepthOfField = false;
    double focusDistance = 2.5;
    double fStop = 5.6;
    int apertureBladeCount = 6;
    int focalBlurSampleCount = 25;
    double sensorHeight = 24;  // millimetres; with fieldOfView gives the focal length

    // Motion blur
    double motionBlurIntensity = 0;

    // HDR and tone
    bool wantsHDR = false;
    double exposureOffset = 0;
    double averageGray = 0.18;
    double whitePoint = 1;
    double minimumExposure = -15;
    double maximumExposure = 15;
    bool wantsExposureAdaptation = true;

    // Image effects
    double bloomIntensity = 0;
    double bloomThreshold = 1;
    double bloomBlurRadius = 4;
    double vignettingIntensity = 0;
    double vignettingPower = 0;
    double colorFringeStrength = 0;
    double colorFringeIntensity = 1;
    double saturation = 1;
    double contrast = 0;

    unsigned categoryBitMask = 0xFFFFFFFFu;  // which nodes the camera sees

    // OpenGL-style projection for a viewport of the given width / height, mapping the view frustum
    // to clip space with z in [−1, 1].
    glm::mat4 projectionTransform(double aspect) const;
    // Focal length in millimetres implied by fieldOfView and sensorHeight.
    double focalLength() const;

    Camera presentation(double sceneTime) const;
    // Applies one animated value; false when the key path is not a camera field.
    bool applyAnimatedValue(const std::string& keyPath, const AnimationValue& value);
    // The value of a scalar field by its key path name; nullopt for an unknown name.
    std::optional<double> scalarField(const std::string& keyPath) const;
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

}  // namespace pivora
