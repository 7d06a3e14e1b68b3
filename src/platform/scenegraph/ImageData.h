// Pixels and pixel sources that material contents can hold. The scene graph keeps them as opaque,
// shared, immutable objects: it never decodes files or talks to the GPU. The renderer uploads an
// `ImageData` once per object (identity matters: the same shared pointer is the same image), asks a
// `VideoFrameSource` for the frame of the scene time it draws, and wraps its own GPU textures in
// `Texture` subclasses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

// An image in memory, rows top to bottom. RGBA8 images are sRGB-encoded and not premultiplied;
// RGBA32F images are linear (used for HDR lighting environments).
struct ImageData {
    enum class Format { RGBA8, RGBA32F };

    int width = 0;
    int height = 0;
    Format format = Format::RGBA8;
    std::vector<uint8_t> bytes;    // RGBA8: width * height * 4
    std::vector<float> floats;     // RGBA32F: width * height * 4
    std::string name;              // where it came from (file name or label), for diagnostics

    static std::shared_ptr<const ImageData> rgba8(int width, int height, std::vector<uint8_t> bytes,
                                                  std::string name = {});
    static std::shared_ptr<const ImageData> rgba32f(int width, int height, std::vector<float> floats,
                                                    std::string name = {});
    bool isValid() const;
};

// A live picture source (a playing video, a composited desktop). frameAt is called on the render
// thread with the scene time being drawn; it returns nothing while no frame is ready.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    virtual std::shared_ptr<const ImageData> frameAt(double sceneTime) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// A texture that already lives on the GPU, made by the renderer (for example the target of an
// offscreen pass). The scene graph only carries it.
class Texture {
public:
    virtual ~Texture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

}  // namespace pivora
