// CameraConfig: the document's lens and camera effect settings (depth of field, colour fringe,
// vignette, HDR, field of view, contrast, saturation, motion blur). A plain value kept in the
// document state, replaced as a whole on every edit and applied to the canvas camera when it changes.
// A new document's configuration is the one a new document camera (63 mm lens on a 36 mm sensor,
// f-stop 0.056) reports: `CameraConfig::defaultConfig()`.
//
// Users see the f-stop as a focus blur percentage on a logarithmic scale; the two conversion
// functions live here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace pivora {

class ArchiveValue;
class Camera;
class Encoder;
class Decoder;
template <class T>
struct CodingTag;

struct CameraConfig {
    struct FocusSettings {
        bool wantsDepthOfField = false;
        double focusDistance = 2.5;  // scene units
        double fStop = 0.056;
        std::int64_t apertertureBladeCount = 6;  // the stored key carries this spelling
        friend bool operator==(const FocusSettings&, const FocusSettings&) = default;
    };
    struct ColorFringeSettings {
        double colorFringeIntensity = 1;
        double colorFringeStrength = 0;
        friend bool operator==(const ColorFringeSettings&, const ColorFringeSettings&) = default;
    };
    struct VignetteSettings {
        double vignettingIntensity = 0;
        double vignettingPower = 0;
        friend bool operator==(const VignetteSettings&, const VignetteSettings&) = default;
    };
    struct HDRSettings {
        bool wantsHDR = false;
        bool wantsExposureAdaptation = true;
        double exposureOffset = 0;
        double averageGray = 0.18;
        double whitePoint = 1;
        friend bool operator==(const HDRSettings&, const HDRSettings&) = default;
    };

    FocusSettings focus;
    ColorFringeSettings fringe;
    VignetteSettings vignette;
    HDRSettings hdr;
    double fieldOfView = 31.890790939331055;  // degrees: 2·atan(18 / 63) in single precision
    double contrast = 0;
    double saturation = 1;
    double motionBlurIntensity = 0;

    // The configuration of a new document camera: `initFromCamera` of `makePivoraCamera()`.
    static CameraConfig defaultConfig();
    // Reads the lens and effect settings of a camera; only the f-stop is clamped (`clampedFStop`).
    static CameraConfig initFromCamera(const Camera& camera);
    // Writes every setting into the camera as it stands, without clamping, and logs the field of
    // view ("fov: setting apply"). Focal length, sensor, clipping and projection stay untouched.
    void applyToCamera(Camera& camera) const;
    // The f-stop a configuration read from a camera keeps: max(0.0005, f), then min(2, that); NaN stays.
    static double clampedFStop(double fStop);

    friend bool operator==(const CameraConfig&, const CameraConfig&) = default;
};

// The document camera: a scene camera with a 63 mm lens on a 36 mm sensor height, clipping at
// 0.01 and 1000, seeing every category, field of view 31.890790939331055° and f-stop 0.056. Every
// other setting keeps the scene camera's own default.
std::shared_ptr<Camera> makePivoraCamera();
// The configuration of a camera archived by old documents ("cameraSettings"); none when the value
// holds no camera.
std::optional<CameraConfig> cameraConfigFromLegacyCamera(const ArchiveValue& value);

// The camera distance that keeps the scene's size on screen for a field of view in degrees (the
// "Perspective" field moves the camera there): a logistic curve, about 41.18 at 30°, 24.45 at 60°.
double perspectiveCameraDistance(double fieldOfView);

// f-stop 2 or more gives 0, 0.001 gives 100, each halving below 0.001 adds 100.
double focusBlurPercentFromFStop(double fStop);
// The inverse on 0...200 %: 2 at 0 (and below, and for NaN), 0.001 at 100, 0.0005 at 200 and above.
double fStopFromFocusBlurPercent(double percent);

// Keys "focus", "fringe", "vignette", "hdr", "fieldOfView", "contrast", "saturation",
// "motionBlurIntensity" with nested objects; every member is required.
void encodeValue(Encoder& encoder, const CameraConfig& value);
CameraConfig decodeValue(const Decoder& decoder, CodingTag<CameraConfig>);

}  // namespace pivora
