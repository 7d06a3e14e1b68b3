#include "platform/scenegraph/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace pivora {

std::shared_ptr<Camera> Camera::copy() const {
    auto c = std::make_shared<Camera>(*this);
    c->removeAllAnimations();
    return c;
}

glm::mat4 Camera::projectionTransform(double aspect) const {
    if (!(aspect > 0)) aspect = 1;
    const float n = float(zNear), f = float(zFar);
    if (usesOrthographicProjection) {
        const float h = float(orthographicScale);
        const float w = float(h * aspect);
        return glm::ortho(-w, w, -h, h, n, f);
    }
    double fovY = glm::radians(fieldOfView);
    if (projectionDirection == ProjectionDirection::Horizontal)
        fovY = 2 * std::atan(std::tan(fovY / 2) / aspect);
    return glm::perspective(float(fovY), float(aspect), n, f);
}

double Camera::focalLength() const {
    const double half = glm::radians(fieldOfView) / 2;
    return half > 0 ? sensorHeight / (2 * std::tan(half)) : 0;
}

namespace {

struct CameraField { const char* name; double Camera::*member; };
const CameraField cameraFields[] = {
        {"fieldOfView", &Camera::fieldOfView}, {"zNear", &Camera::zNear}, {"zFar", &Camera::zFar},
        {"orthographicScale", &Camera::orthographicScale}, {"focusDistance", &Camera::focusDistance},
        {"fStop", &Camera::fStop}, {"sensorHeight", &Camera::sensorHeight},
        {"motionBlurIntensity", &Camera::motionBlurIntensity}, {"exposureOffset", &Camera::exposureOffset},
        {"averageGray", &Camera::averageGray}, {"whitePoint", &Camera::whitePoint},
        {"bloomIntensity", &Camera::bloomIntensity}, {"bloomThreshold", &Camera::bloomThreshold},
        {"bloomBlurRadius", &Camera::bloomBlurRadius}, {"vignettingIntensity", &Camera::vignettingIntensity},
        {"vignettingPower", &Camera::vignettingPower}, {"colorFringeStrength", &Camera::colorFringeStrength},
        {"colorFringeIntensity", &Camera::colorFringeIntensity}, {"saturation", &Camera::saturation},
        {"contrast", &Camera::contrast},
};

}  // namespace

std::optional<double> Camera::scalarField(const std::string& keyPath) const {
    for (const CameraField& f : cameraFields)
        if (keyPath == f.name) return this->*f.member;
    if (keyPath == "apertureBladeCount") return double(apertureBladeCount);
    return std::nullopt;
}

bool Camera::applyAnimatedValue(const std::string& keyPath, const AnimationValue& value) {
    const double* d = std::get_if<double>(&value);
    if (!d) return false;
    for (const CameraField& f : cameraFields) {
        if (keyPath == f.name) {
            this->*f.member = *d;
            return true;
        }
    }
    if (keyPath == "apertureBladeCount") {
        apertureBladeCount = int(std::lround(*d));
        return true;
    }
    return false;
}

Camera Camera::presentation(double sceneTime) const {
    Camera c(*this);
    for (const auto& v : animatedValues(sceneTime)) c.applyAnimatedValue(*v.keyPath, v.value);
    c.removeAllAnimations();
    return c;
}

}  // namespace pivora
