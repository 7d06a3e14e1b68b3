#include "scene/lighting/ProceduralSky.h"

#include "model/materials/MaterialContents.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/ImageData.h"
#include "scene/lighting/SceneEnvironment.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

using glm::vec3;
constexpr float kPi = 3.14159265358979f;
constexpr int kWidth = 512;
constexpr int kHeight = 256;

// Perez et al.'s five-parameter distribution.
struct Perez {
    float a, b, c, d, e;
    float operator()(float cosTheta, float gamma, float cosGamma) const {
        return (1 + a * std::exp(b / std::max(cosTheta, 0.01f))) * (1 + c * std::exp(d * gamma) + e * cosGamma * cosGamma);
    }
};

struct PreethamSky {
    Perez luminance, x, y;
    float zenithY, zenithX, zenithYChroma;
    float normY, normX, normYChroma;  // the distributions at the zenith

    PreethamSky(float turbidity, float sunZenith) {
        const float t = turbidity;
        luminance = {0.1787f * t - 1.4630f, -0.3554f * t + 0.4275f, -0.0227f * t + 5.3251f, 0.1206f * t - 2.5771f, -0.0670f * t + 0.3703f};
        x = {-0.0193f * t - 0.2592f, -0.0665f * t + 0.0008f, -0.0004f * t + 0.2125f, -0.0641f * t - 0.8989f, -0.0033f * t + 0.0452f};
        y = {-0.0167f * t - 0.2608f, -0.0950f * t + 0.0092f, -0.0079f * t + 0.2102f, -0.0441f * t - 1.6537f, -0.0109f * t + 0.0529f};
        const float s = sunZenith, s2 = s * s, s3 = s2 * s, t2 = t * t;
        const float chi = (4.0f / 9.0f - t / 120.0f) * (kPi - 2 * s);
        zenithY = std::max((4.0453f * t - 4.9710f) * std::tan(chi) - 0.2155f * t + 2.4192f, 0.01f);
        zenithX = t2 * (0.00166f * s3 - 0.00375f * s2 + 0.00209f * s) + t * (-0.02903f * s3 + 0.06377f * s2 - 0.03202f * s + 0.00394f) +
                  (0.11693f * s3 - 0.21196f * s2 + 0.06052f * s + 0.25886f);
        zenithYChroma = t2 * (0.00275f * s3 - 0.00610f * s2 + 0.00317f * s) +
                        t * (-0.04214f * s3 + 0.08970f * s2 - 0.04153f * s + 0.00516f) +
                        (0.15346f * s3 - 0.26756f * s2 + 0.06670f * s + 0.26688f);
        const float cosS = std::cos(s);
        normY = luminance(1, s, cosS);
        normX = x(1, s, cosS);
        normYChroma = y(1, s, cosS);
    }

    // Linear sRGB radiance (in units of the zenith's luminance, kcd/m²) of a direction above the
    // horizon at zenith angle theta and angle gamma from the sun.
    vec3 radiance(float cosTheta, float gamma) const {
        const float cosGamma = std::cos(gamma);
        const float lum = zenithY * luminance(cosTheta, gamma, cosGamma) / normY;
        const float cx = zenithX * x(cosTheta, gamma, cosGamma) / normX;
        const float cy = std::max(zenithYChroma * y(cosTheta, gamma, cosGamma) / normYChroma, 1e-4f);
        const float X = cx / cy * lum, Z = (1 - cx - cy) / cy * lum;
        return glm::max(vec3(3.2406f * X - 1.5372f * lum - 0.4986f * Z, -0.9689f * X + 1.8758f * lum + 0.0415f * Z,
                             0.0557f * X - 0.2040f * lum + 1.0570f * Z),
                        vec3(0));
    }
};

float luma(vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

}  // namespace

std::shared_ptr<const ImageData> drawProceduralSky(const MaterialContents& contents) {
    const auto& s = contents.skySettings;
    // The settings' 0...1 turbidity spans a clear to a hazy sky; elevation 0...1 spans horizon to
    // zenith; the azimuth is in radians, 0 looking along −z and π/2 towards +x.
    const float turbidity = std::clamp(1.8f + 8.0f * s.turbidity, 1.7f, 12.0f);
    const float elevation = s.sunElevation * kPi / 2;
    const vec3 sun{std::cos(elevation) * std::sin(s.sunAzimuth), std::sin(elevation), -std::cos(elevation) * std::cos(s.sunAzimuth)};
    // The model holds for a sun above the horizon; below it the sky darkens towards night.
    const float modelZenith = std::min(kPi / 2 - elevation, kPi / 2 - 0.02f);
    const float night = std::clamp(1 + elevation / 0.2f, 0.02f, 1.0f);
    const PreethamSky sky(turbidity, std::max(modelZenith, 0.0f));
    // Haze high up brightens and whitens the sky.
    const float scattering = std::clamp(s.upperAtmosphereScattering, 0.0f, 4.0f);
    const float horizon = std::sin(s.horizonElevation);
    const float exposure = std::exp2(s.exposure);
    const float gamma = s.gamma > 0 ? s.gamma : 0.45454547f;

    // The sun's colour through the air it crosses (Kasten and Young's air mass, rough extinction).
    const float zenithDegrees = std::clamp(90.0f - elevation * 180.0f / kPi, 0.0f, 93.0f);
    const float airMass = 1.0f / (std::cos(zenithDegrees * kPi / 180.0f) + 0.50572f * std::pow(96.07995f - zenithDegrees, -1.6364f));
    const vec3 extinction = vec3(0.045f, 0.085f, 0.19f) * (0.6f + turbidity * 0.12f);
    const vec3 sunColour = glm::exp(-extinction * airMass) * night;

    // Light the ground gets from the sky and sun, which the ground albedo sends back up.
    const vec3 zenithColour = sky.radiance(1, modelZenith) * 0.06f;
    vec3 groundTint(1);
    if (s.groundColor) {
        const auto c = *s.groundColor;
        groundTint = vec3(float(c.red), float(c.green), float(c.blue));
    }
    const vec3 ground = (zenithColour * 1.6f + sunColour * std::max(sun.y, 0.0f) * 1.2f) * s.groundAlbedo * groundTint * 0.5f;

    std::vector<float> px(std::size_t(kWidth) * kHeight * 4);
    for (int row = 0; row < kHeight; ++row) {
        const float theta = (float(row) + 0.5f) / float(kHeight) * kPi;
        for (int col = 0; col < kWidth; ++col) {
            const float phi = ((float(col) + 0.5f) / float(kWidth) - 0.5f) * 2 * kPi;
            const vec3 d{std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
            // Height above the (possibly raised) horizon, 0 at the horizon, 1 straight up.
            const float up = (d.y - horizon) / std::max(1 - horizon, 0.05f);
            vec3 c;
            if (up >= 0) {
                const float gammaAngle = std::acos(std::clamp(glm::dot(d, sun), -1.0f, 1.0f));
                c = sky.radiance(std::max(up, 0.0f), gammaAngle) * 0.06f * night;
                c = glm::mix(c, vec3(luma(c)) * 1.15f, std::clamp(scattering - 0.5f, 0.0f, 1.0f) * 0.5f);
                c *= 0.75f + 0.5f * scattering;
            } else {
                // Below the horizon: the ground, fading in over a few degrees.
                const vec3 edge = sky.radiance(0.01f, std::acos(std::clamp(glm::dot(glm::normalize(vec3(d.x, 0, d.z)), sun), -1.0f, 1.0f))) * 0.06f * night;
                c = glm::mix(edge * 0.5f, ground, std::clamp(-up * 12.0f, 0.0f, 1.0f));
            }
            // The sky as a picture: exposure, a soft shoulder, gamma, brightness and saturation, then
            // back to linear light for the renderer (which encodes sRGB itself).
            vec3 t = vec3(1) - glm::exp(-c * exposure);
            t = glm::pow(glm::max(t, vec3(0)), vec3(gamma));
            t += vec3(s.brightness);
            t = glm::mix(vec3(luma(t)), t, 1 + s.saturation);
            t = glm::pow(glm::max(t, vec3(0)), vec3(2.2f));
            // The sun disc (about three degrees across so that the small map holds it) and its halo.
            const float cosSun = glm::dot(d, sun);
            if (up >= 0) {
                t += sunColour * exposure * (3000.0f * std::clamp((cosSun - 0.99955f) / 0.0002f, 0.0f, 1.0f) +
                                             0.6f * std::pow(std::max(cosSun, 0.0f), 64.0f));
            }
            float* p = px.data() + (std::size_t(row) * kWidth + std::size_t(col)) * 4;
            p[0] = t.r, p[1] = t.g, p[2] = t.b, p[3] = 1;
        }
    }
    logDebug("Returning texture, tur", s.turbidity);
    return ImageData::rgba32f(kWidth, kHeight, std::move(px), "sky");
}

void installSkyRenderHook() {
    MaterialContentsSettings::registerRenderHook(
        MaterialContentsSettings::ContentType::sky,
        [](const MaterialContentsSettings& settings, bool, const MaterialContents& contents, Size) -> std::optional<SceneRenderable> {
            const auto* sky = dynamic_cast<const MaterialContents::SkySettings*>(&settings);
            if (!sky) return std::nullopt;
            // The settings handed in are the ones drawn, whatever the contents' own member holds.
            MaterialContents drawn = contents;
            drawn.skySettings = *sky;
            const auto image = drawProceduralSky(drawn);
            if (!image) return std::nullopt;
            return SceneRenderable(imageRefFromImageData(*image));
        });
}

}  // namespace pivora
