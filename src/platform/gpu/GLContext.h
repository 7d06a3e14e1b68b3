// An OpenGL 4.1 core context that the renderer draws with. Two kinds exist: a headless one made
// through EGL (HeadlessGLContext.h; every test and offscreen export uses it) and the one of a Qt
// window (SceneView.h). The renderer only needs to make the context current and to know which
// framebuffer object stands for the window, so both kinds share the same renderer code.
//
// A context belongs to the thread that made it current; callers keep all GL work for one context
// on one thread.
#pragma once

#include <string>

namespace pivora {

class GLContext {
public:
    virtual ~GLContext() = default;

    virtual void makeCurrent() = 0;
    virtual void doneCurrent() = 0;
    // The framebuffer object that shows on screen (0 for a headless context, which has none).
    virtual unsigned defaultFramebuffer() const = 0;
};

// What the renderer's GPU offers, asked by the parts that size their renders to it.
struct GpuCapabilities {
    int maxTextureSize = 0;       // largest side of a 2D texture, in pixels
    int maxSamples = 0;           // largest multisample count of a colour target
    std::string rendererName;     // the GL_RENDERER string, shown as the GPU's name
    std::string versionString;    // the GL_VERSION string

    // The larger texture family: textures of 16384 pixels per side are available.
    bool supportsLargerTextureFamily() const { return maxTextureSize >= 16384; }
};

}  // namespace pivora
