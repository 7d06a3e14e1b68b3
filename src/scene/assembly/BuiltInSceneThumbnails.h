// Pictures of the built-in catalogue scenes, drawn by the application itself: the scene's devices
// seen from the front three-quarter view, the empty-screen placeholder on each screen, on a
// transparent background. A picture is keyed by a fingerprint of the designs it shows and of the way
// it is taken, so a changed design is drawn again instead of keeping an old picture.
//
// Drawing happens on one worker thread that owns the one headless renderer; callers wait for their
// picture. When no GL context can be made there are no pictures (remembered for the process), never
// an error.
#pragma once

#include "model/devices/DeviceMetadata.h"
#include "platform/graphics/ImageRef.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

class Node;
class OffscreenRenderer;
class Scene;

// The models of a built-in scene, in centimetres, several side by side two centimetres apart and
// centred on the origin: one wrapper node per model, with that model's device metadata.
struct BuiltInCatalogueModels {
    std::shared_ptr<Scene> scene;
    std::vector<std::shared_ptr<Node>> wrappers;
    std::vector<DeviceMetadata> metadata;
    std::vector<std::string> designs;  // the design each model was made from
};
BuiltInCatalogueModels builtInCatalogueModels(const std::string& name);

// A hex digest of what the picture of a built-in scene shows; empty for a name that is not built in.
std::string builtInSceneFingerprint(const std::string& name);

// Draws the picture of a built-in scene, `pixels` square; a null image when there is nothing to draw.
// Runs on the thread that uses `renderer`.
ImageRef drawBuiltInSceneThumbnail(const std::string& name, OffscreenRenderer& renderer, int pixels);

// How the scene downloader gets pictures of built-in scenes; tests wrap it to count draws or to
// change fingerprints.
struct BuiltInThumbnailMaker {
    std::function<std::string(const std::string& name)> fingerprint;
    std::function<ImageRef(const std::string& name, OffscreenRenderer& renderer, int pixels)> draw;
    static BuiltInThumbnailMaker standard();
};

// Runs `draw` on the thumbnail thread with its renderer and waits for it; a null image when no
// renderer can be made or `draw` throws.
ImageRef drawOnThumbnailThread(const std::function<ImageRef(OffscreenRenderer&)>& draw);

}  // namespace pivora
