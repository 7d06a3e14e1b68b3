// The archived form of scene images, made once per image. Archiving a material property turns its
// image into encoded bytes (PNG for 8-bit pictures); a save shares one cache among all the
// properties it writes, so an image that several materials show is encoded once, and the encoding
// runs where the archive is made (the save thread), not where the scene was recorded. Thread-safe.
#pragma once

#include "platform/archive/ArchiveValue.h"
#include "platform/scenegraph/Material.h"

#include <map>
#include <memory>
#include <mutex>

namespace pivora {

// The archived form of material contents: numbers and colours as they are, an 8-bit image as PNG
// bytes, a float image as its raw components; nothing for textures and live sources.
ArchiveValue encodeContents(const MaterialPropertyContents& contents);

class SceneImageArchiveCache {
public:
    // The archived value of an image (the same value for the same image object); throws
    // pivora::Error when the image cannot be encoded.
    ArchiveValue archived(const std::shared_ptr<const ImageData>& image);
    // How many images were encoded so far.
    std::size_t encodedCount() const;

private:
    mutable std::mutex m_lock;
    // Keyed by identity; the entry keeps its image alive so that no other image can take its address.
    std::map<const ImageData*, std::pair<std::shared_ptr<const ImageData>, ArchiveValue>> m_archived;
};

}  // namespace pivora
