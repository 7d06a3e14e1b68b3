// The archived form of scene images, made once per image. Archiving a material property turns its
// image into encoded bytes (PNG for 8-bit pictures); a save shares one cache among all the
// properties it writes, so an image that several materials show is encoded once, and the encoding
// runs where the archive is made (the save thread), not where the scene was recorded. Across saves,
// the PNG bytes of images stored or read before are remembered (weakly by image, within a byte
// limit, least recently used dropped first), so saving again encodes no unchanged image. Thread-safe.
#pragma once

#include "platform/archive/ArchiveValue.h"
#include "platform/scenegraph/Material.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

    // The process-wide memory of encoded 8-bit images across saves.
    using EncodedBytes = std::shared_ptr<const std::vector<uint8_t>>;
    static constexpr std::size_t defaultRememberedByteLimit = 128u * 1024 * 1024;
    // The bytes the image was last stored as or read from; null when unknown (or its address now
    // belongs to another image).
    static EncodedBytes rememberedEncoding(const std::shared_ptr<const ImageData>& image);
    static void rememberEncoding(const std::shared_ptr<const ImageData>& image, EncodedBytes bytes);
    static void forgetEncodings();
    static std::size_t rememberedCount();
    static std::size_t rememberedBytes();
    static void setRememberedByteLimit(std::size_t bytes);

private:
    mutable std::mutex m_lock;
    // Keyed by identity; the entry keeps its image alive so that no other image can take its address.
    std::map<const ImageData*, std::pair<std::shared_ptr<const ImageData>, ArchiveValue>> m_archived;
};

}  // namespace pivora
