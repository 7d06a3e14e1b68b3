// The one handle through which layers above the graphics layer hold a picture. It is a shared
// pointer to an immutable QImage, so that headers can name a picture without including Qt: two
// handles are "the same picture" when they point to the same object, which is what the material
// settings compare (replacing a picture with an equal copy still counts as a new picture).
#pragma once

#include <memory>

class QImage;

namespace pivora {

using ImageRef = std::shared_ptr<const QImage>;

// Makes a handle that owns a copy of the image (QImage copies share pixels until written).
ImageRef makeImageRef(const QImage& image);

}  // namespace pivora
