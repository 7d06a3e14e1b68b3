// A texture that lives on the renderer's GPU, to be placed in a material property (the target of an
// offscreen pass, a frame that arrived as a GL texture). The renderer binds it as it is; the owner
// keeps the GL name valid while a material holds it and deletes it on the GL context's thread.
#pragma once

#include "platform/scenegraph/ImageData.h"

namespace pivora {

class GLTexture : public Texture {
public:
    GLTexture(unsigned textureName, int width, int height) : m_name(textureName), m_width(width), m_height(height) {}
    unsigned textureName() const { return m_name; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }

private:
    unsigned m_name;
    int m_width;
    int m_height;
};

}  // namespace pivora
