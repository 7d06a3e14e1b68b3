// The scene background as offline renders see it behind a faded frame, and whether background
// contents can show through.
//
// A SceneFadeBackgroundProjection keeps the background contents the canvas shows, their contents
// transform and intensity, and a private copy of the render camera; snapshotBackground draws that
// background at any size with an offscreen renderer. fadeRenderedFrame is how every frame that the
// renderer's own fade pass did not draw (path-traced and Blender stills, path-traced movie frames)
// gets the fade: the frame faded over that background. The transparency tests answer true whenever
// an answer cannot be had cheaply, so a transparency checker is shown rather than hidden.
#pragma once

#include "platform/scenegraph/Material.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <optional>

class QImage;

namespace pivora {

class Camera;
class Node;
class OffscreenRenderer;
class PivoraState;
class Scene;
struct ImageData;
struct SceneFadeSettings;

struct SceneFadeBackgroundProjection {
    MaterialPropertyContents contents;
    glm::mat4 contentsTransform{1.0f};
    double intensity = 1;
    std::shared_ptr<Camera> camera;  // a copy, without animations; none when the point of view has none
    glm::mat4 cameraTransform{1.0f};

    // The projection of the background the canvas saved, seen from `pointOfView` at the document's
    // scene time: none when the document's fade is off, nothing was saved, or there is no point of
    // view.
    static std::optional<SceneFadeBackgroundProjection> make(const PivoraState& state, const Node* pointOfView,
                                                             const std::optional<MaterialPropertyContents>& savedContents,
                                                             const glm::mat4& savedTransform, double savedIntensity = 1);
    // The background of the document's canvas as it shows it, seen from `pointOfView`: none when the
    // document's committed fade is off, the document has no canvas (no window, or its scene is not
    // assembled yet) or there is no point of view. Defined with the canvas
    // (canvas/view/CanvasFadeBackground.cpp), whose background it reads. Main thread.
    static std::optional<SceneFadeBackgroundProjection> fromCanvas(const Node* pointOfView, const PivoraState& state);
    // The background `scene` itself shows, seen from `pointOfView` at a scene time.
    static SceneFadeBackgroundProjection ofScene(const Scene& scene, const Node& pointOfView, double sceneTime);

    // Looks from `pointOfView` as it stands at the scene time (a movie's frames each have their own).
    void aim(const Node& pointOfView, double sceneTime);

    // The background alone at exactly width × height pixels, sRGB RGBA8, no antialiasing, drawn by
    // `renderer` (used on its thread only) or by one made for the call.
    std::shared_ptr<const ImageData> snapshotBackground(int width, int height, OffscreenRenderer* renderer = nullptr) const;
};

// A finished frame that the renderer's fade pass did not draw, faded as the canvas shows the fade:
// over the background seen from `pointOfView` at `sceneTime` (the canvas's own when `canvasBackground`
// is given, else `scene`'s). `sceneAlone`, when it holds a picture (the frame without its background,
// for overlays laid behind the devices), fades into transparency. A disabled fade returns the frame.
// `renderer` draws the background as in snapshotBackground.
QImage fadeRenderedFrame(const QImage& frame, const SceneFadeSettings& settings, const Scene& scene,
                         const Node& pointOfView, double sceneTime,
                         const std::optional<SceneFadeBackgroundProjection>& canvasBackground,
                         QImage* sceneAlone = nullptr, OffscreenRenderer* renderer = nullptr);

// True unless the contents are known to be opaque: no contents, a colour with alpha below 1, an
// image with a transparent pixel, a video (its frames are not known in advance), anything else.
bool contentsMayBeTransparent(const MaterialPropertyContents* contents);
// False for a format without alpha; else whether the smallest alpha is below 1.
bool imageMayBeTransparent(const QImage& image);
bool imageMayBeTransparent(const ImageData& image);

}  // namespace pivora
