// Puts what a material contents render produced onto a scene-graph material property: colours as
// uniform colours, pictures as image data (8 bits per channel, or floats for deeper pictures),
// videos through a frame source that the media layer makes, and file paths as the pictures they
// hold.
#pragma once

#include "model/materials/MaterialContents.h"
#include "platform/scenegraph/Material.h"

#include <functional>
#include <memory>

namespace pivora {

using VideoSourceFactory = std::function<std::shared_ptr<VideoFrameSource>(const std::string& url)>;

// The picture as scene image data with straight (not premultiplied) alpha.
std::shared_ptr<const ImageData> imageDataFromImage(const QImage& image, const std::string& name = {});

// The property contents for a renderable. Throws pivora::Error for a video without a factory, or a
// file path that does not hold a picture.
MaterialPropertyContents sceneContents(const SceneRenderable& renderable, const VideoSourceFactory& videos = {});

void applyRenderable(MaterialProperty& property, const SceneRenderable& renderable,
                     const VideoSourceFactory& videos = {});

}  // namespace pivora
