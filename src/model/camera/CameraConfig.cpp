#include "model/camera/CameraConfig.h"

#include "platform/archive/ArchiveValue.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pivora {

double CameraConfig::clampedFStop(double fStop) {
    if (std::isnan(fStop)) return fStop;
    return std::min(2.0, std::max(0.0005, fStop));
}

CameraConfig CameraConfig::defaultConfig() { return initFromCamera(*makePivoraCamera()); }

CameraConfig CameraConfig::initFromCamera(const Camera& camera) {
    CameraConfig c;
    c.focus.fStop = clampedFStop(camera.fStop);
    c.focus.wantsDepthOfField = camera.wantsDepthOfField;
    c.focus.focusDistance = camera.focusDistance;
    c.focus.apertertureBladeCount = camera.apertureBladeCount;
    c.fringe.colorFringeIntensity = camera.colorFringeIntensity;
    c.fringe.colorFringeStrength = camera.colorFringeStrength;
    c.vignette.vignettingIntensity = camera.vignettingIntensity;
    c.vignette.vignettingPower = camera.vignettingPower;
    c.hdr.wantsHDR = camera.wantsHDR;
    c.hdr.wantsExposureAdaptation = camera.wantsExposureAdaptation;
    c.hdr.exposureOffset = camera.exposureOffset;
    c.hdr.averageGray = camera.averageGray;
    c.hdr.whitePoint = camera.whitePoint;
    c.fieldOfView = camera.fieldOfView;
    c.contrast = camera.contrast;
    c.saturation = camera.saturation;
    c.motionBlurIntensity = camera.motionBlurIntensity;
    return c;
}

void CameraConfig::applyToCamera(Camera& camera) const {
    camera.wantsDepthOfField = focus.wantsDepthOfField;
    camera.focusDistance = focus.focusDistance;
    camera.fStop = focus.fStop;
    camera.apertureBladeCount = static_cast<int>(focus.apertertureBladeCount);
    camera.colorFringeIntensity = fringe.colorFringeIntensity;
    camera.colorFringeStrength = fringe.colorFringeStrength;
    camera.vignettingIntensity = vignette.vignettingIntensity;
    camera.vignettingPower = vignette.vignettingPower;
    camera.wantsHDR = hdr.wantsHDR;
    camera.wantsExposureAdaptation = hdr.wantsExposureAdaptation;
    camera.exposureOffset = hdr.exposureOffset;
    camera.averageGray = hdr.averageGray;
    camera.whitePoint = hdr.whitePoint;
    camera.fieldOfView = fieldOfView;
    logDebug("fov: setting apply", fieldOfView);
    camera.contrast = contrast;
    camera.saturation = saturation;
    camera.motionBlurIntensity = motionBlurIntensity;
}

std::shared_ptr<Camera> makePivoraCamera() {
    auto camera = Camera::make();
    // A 63 mm lens on a 36 mm sensor height: the field of view below is 2·atan(18 / 63) in single
    // precision, kept literally so documents made elsewhere match to the last digit.
    camera->sensorHeight = 36;
    camera->zFar = 1000;
    camera->zNear = 0.01;
    camera->categoryBitMask = 0xFFFFFFFFu;
    camera->fieldOfView = 31.890790939331055;
    camera->fStop = 0.056;
    return camera;
}

std::optional<CameraConfig> cameraConfigFromLegacyCamera(const ArchiveValue& value) {
    const auto camera = value.asObjectOf<Camera>();
    if (!camera) return std::nullopt;
    return CameraConfig::initFromCamera(*camera);
}

double perspectiveCameraDistance(double v) {
    return 7.497421 + 441733792.502579 / (1 + std::pow(v / 0.000001942442, 0.9901299));
}

double focusBlurPercentFromFStop(double f) {
    const double smallest = std::numeric_limits<double>::denorm_min();
    if (f <= smallest) {
        f = smallest;
    } else if (f > 2) {
        return 0;
    } else if (f >= 0.001) {
        return 100 * std::log(f * 0.5) / -7.600902459542082;
    }
    return 100 + 100 * std::log(f / 0.001) / -0.6931471805599453;
}

double fStopFromFocusBlurPercent(double p) {
    if (p > 200) return 0.0005;
    if (!(p >= 0)) return 2;
    if (p <= 100) return 2 * std::pow(0.0005, p / 100);
    return 0.001 * std::pow(2.0, -(p - 100) / 100);
}

void encodeValue(Encoder& encoder, const CameraConfig& v) {
    auto c = encoder.keyed();
    {
        auto f = c.nestedKeyed("focus");
        f.encode("wantsDepthOfField", v.focus.wantsDepthOfField);
        f.encode("focusDistance", v.focus.focusDistance);
        f.encode("fStop", v.focus.fStop);
        f.encode("apertertureBladeCount", v.focus.apertertureBladeCount);
    }
    {
        auto f = c.nestedKeyed("fringe");
        f.encode("colorFringeIntensity", v.fringe.colorFringeIntensity);
        f.encode("colorFringeStrength", v.fringe.colorFringeStrength);
    }
    {
        auto f = c.nestedKeyed("vignette");
        f.encode("vignettingIntensity", v.vignette.vignettingIntensity);
        f.encode("vignettingPower", v.vignette.vignettingPower);
    }
    {
        auto f = c.nestedKeyed("hdr");
        f.encode("wantsHDR", v.hdr.wantsHDR);
        f.encode("wantsExposureAdaptation", v.hdr.wantsExposureAdaptation);
        f.encode("exposureOffset", v.hdr.exposureOffset);
        f.encode("averageGray", v.hdr.averageGray);
        f.encode("whitePoint", v.hdr.whitePoint);
    }
    c.encode("fieldOfView", v.fieldOfView);
    c.encode("contrast", v.contrast);
    c.encode("saturation", v.saturation);
    c.encode("motionBlurIntensity", v.motionBlurIntensity);
}

CameraConfig decodeValue(const Decoder& decoder, CodingTag<CameraConfig>) {
    auto c = decoder.keyed();
    CameraConfig v;
    {
        auto f = c.nestedKeyed("focus");
        v.focus.wantsDepthOfField = f.decode<bool>("wantsDepthOfField");
        v.focus.focusDistance = f.decode<double>("focusDistance");
        v.focus.fStop = f.decode<double>("fStop");
        v.focus.apertertureBladeCount = f.decode<std::int64_t>("apertertureBladeCount");
    }
    {
        auto f = c.nestedKeyed("fringe");
        v.fringe.colorFringeIntensity = f.decode<double>("colorFringeIntensity");
        v.fringe.colorFringeStrength = f.decode<double>("colorFringeStrength");
    }
    {
        auto f = c.nestedKeyed("vignette");
        v.vignette.vignettingIntensity = f.decode<double>("vignettingIntensity");
        v.vignette.vignettingPower = f.decode<double>("vignettingPower");
    }
    {
        auto f = c.nestedKeyed("hdr");
        v.hdr.wantsHDR = f.decode<bool>("wantsHDR");
        v.hdr.wantsExposureAdaptation = f.decode<bool>("wantsExposureAdaptation");
        v.hdr.exposureOffset = f.decode<double>("exposureOffset");
        v.hdr.averageGray = f.decode<double>("averageGray");
        v.hdr.whitePoint = f.decode<double>("whitePoint");
    }
    v.fieldOfView = c.decode<double>("fieldOfView");
    v.contrast = c.decode<double>("contrast");
    v.saturation = c.decode<double>("saturation");
    v.motionBlurIntensity = c.decode<double>("motionBlurIntensity");
    return v;
}

}  // namespace pivora
