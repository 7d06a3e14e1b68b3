// ContentsTransformer: everything that decides how a device's primary-screen texture is mapped onto
// the screen, turned into one contents transform for the screen material. With a layout (the
// explicit one first, else the video one) the layout's transform applies, scrolled by `offsetY`;
// without one, the overrides (scales, base translation, offsets, rotation) and the sampling
// rectangle compose in a fixed order.
//
// Each device owns one for its primary screen (shared_ptr, never null) and changes it in place; the
// autorotation, the screen set-up and the timeline installs all write it, the material reads it.
// Main thread only.
#pragma once

#include "model/screens/DeviceScreenLayout.h"
#include "platform/foundation/Geometry.h"

#include <glm/mat4x4.hpp>

#include <optional>
#include <string>

namespace pivora {

class ContentsTransformer {
public:
    std::optional<DeviceScreenLayout> explicitLayout;
    std::optional<DeviceScreenLayout> videoLayout;
    std::optional<Rect> samplingRect;  // texture coordinates of the content inside a larger texture
    std::optional<double> rotationDegrees;
    std::optional<double> scaleX;
    std::optional<double> scaleY;
    std::optional<double> offsetY;  // with a layout: the scroll offset
    std::optional<double> offsetX;
    std::optional<double> baseTranslateY;

    // The explicit layout, else the video layout.
    const DeviceScreenLayout* activeLayout() const;
    // Clears rotation, scales, offsetY and baseTranslateY; offsetX stays.
    void resetOverrides();
    // Recomputed on every read, in glm's column-vector form.
    glm::mat4 contentsTransform() const;
    // "ct: rot: …, scalex: …, scaleY: …, offsetY: …, offsetX: …" with -1.0 for absent values.
    std::string summary() const;

    // Chaining setters: rotation always sets; the others set only when given a value.
    ContentsTransformer& rotation(double degrees);
    ContentsTransformer& setScaleX(std::optional<double> value);
    ContentsTransformer& setScaleY(std::optional<double> value);
    ContentsTransformer& setOffsetY(std::optional<double> value);
    ContentsTransformer& setBaseTranslateY(std::optional<double> value);
    ContentsTransformer& setOffsetX(std::optional<double> value);
};

}  // namespace pivora
