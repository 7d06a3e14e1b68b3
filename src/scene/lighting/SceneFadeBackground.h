// The scene background as offline renders see it behind a faded frame, and whether background
// contents can show through.
//
// A SceneFadeBackgroundProjection keeps the background contents the canvas shows, their contents
// transform and a private copy of the render camera; snapshotBackground draws that background at
// any size with a throw-away offscreen renderer. The transparency tests answer true whenever an
// answer cannot be had cheaply, so a transparency checker is shown rather than hidden.
#pragma once

#include "platform/scenegraph/Material.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <optional>

class QImage;

namespace pivora {

class Camera;
class Node;
class PivoraState;
struct ImageData;

struct SceneFadeBackgroundProjection {
    MaterialPropertyContents contents;
    glm::mat4 contentsTransform{1.0f};
    std::shared_ptr<Camera> camera;  // a copy, without animations; none when the point of view has none
    glm::mat4 cameraTransform{1.0f};

    // The projection of the background the canvas saved, seen from `pointOfView`: none when the
    // document's fade is off, nothing was saved, or there is no point of view.
    static std::optional<SceneFadeBackgroundProjection> make(const PivoraState& state, const Node* pointOfView,
                                                             const std::optional<MaterialPropertyContents>& savedContents,
                                                             const glm::mat4& savedTransform);

    // The background alone at exactly width × height pixels, sRGB RGBA8, no antialiasing.
    std::shared_ptr<const ImageData> snapshotBackground(int width, int height) const;
};

// True unless the contents are known to be opaque: no contents, a colour with alpha below 1, an
// image with a transparent pixel, a video (its frames are not known in advance), anything else.
bool contentsMayBeTransparent(const MaterialPropertyContents* contents);
// False for a format without alpha; else whether the smallest alpha is below 1.
bool imageMayBeTransparent(const QImage& image);
bool imageMayBeTransparent(const ImageData& image);

}  // namespace pivora
