#include "platform/scenegraph/Light.h"

#include <algorithm>
#include <cmath>

namespace pivora {

std::shared_ptr<Light> Light::copy() const {
    auto l = std::make_shared<Light>(*this);
    l->removeAllAnimations();
    if (gobo) l->gobo = std::make_shared<MaterialProperty>(*gobo);
    return l;
}

namespace {

double srgbToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Black-body colour in linear sRGB (Tanner Helland's fit, in its sRGB form, then linearised).
glm::vec3 rawTemperatureColor(double kelvin) {
    const double t = std::clamp(kelvin, 1000.0, 40000.0) / 100.0;
    double r, g, b;
    if (t <= 66) {
        r = 255;
        g = 99.4708025861 * std::log(t) - 161.1195681661;
        b = t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307;
    } else {
        r = 329.698727446 * std::pow(t - 60, -0.1332047592);
        g = 288.1221695283 * std::pow(t - 60, -0.0755148492);
        b = 255;
    }
    auto lin = [](double v) { return float(srgbToLinear(std::clamp(v, 0.0, 255.0) / 255.0)); };
    return {lin(r), lin(g), lin(b)};
}

}  // namespace

glm::vec3 colorOfTemperature(double kelvin) {
    const glm::vec3 white = rawTemperatureColor(6500);
    return rawTemperatureColor(kelvin) / white;
}

glm::vec3 Light::linearColor() const {
    const glm::vec3 c(float(srgbToLinear(color.red)), float(srgbToLinear(color.green)), float(srgbToLinear(color.blue)));
    return c * colorOfTemperature(temperature);
}

namespace {

struct LightField { const char* name; double Light::*member; };
const LightField lightFields[] = {
        {"intensity", &Light::intensity}, {"temperature", &Light::temperature},
        {"shadowRadius", &Light::shadowRadius}, {"orthographicScale", &Light::orthographicScale},
        {"zNear", &Light::zNear}, {"zFar", &Light::zFar},
        {"attenuationStartDistance", &Light::attenuationStartDistance},
        {"attenuationEndDistance", &Light::attenuationEndDistance},
        {"attenuationFalloffExponent", &Light::attenuationFalloffExponent},
        {"spotInnerAngle", &Light::spotInnerAngle}, {"spotOuterAngle", &Light::spotOuterAngle},
};

}  // namespace

std::optional<double> Light::scalarField(const std::string& keyPath) const {
    for (const LightField& f : lightFields)
        if (keyPath == f.name) return this->*f.member;
    return std::nullopt;
}

bool Light::applyAnimatedValue(const std::string& keyPath, const AnimationValue& value) {
    const double* d = std::get_if<double>(&value);
    if (!d) return false;
    for (const LightField& f : lightFields) {
        if (keyPath == f.name) {
            this->*f.member = *d;
            return true;
        }
    }
    return false;
}

Light Light::presentation(double sceneTime) const {
    Light l(*this);
    for (const auto& v : animatedValues(sceneTime)) l.applyAnimatedValue(*v.keyPath, v.value);
    l.removeAllAnimations();
    return l;
}

}  // namespace pivora
