// A GL context without a window, made through EGL on Mesa's surfaceless platform (or whichever EGL
// device the system offers). It draws only into framebuffer objects. The constructor makes it
// current on the calling thread; destruction releases it. Creation fails with pivora::Error when
// no EGL display or no OpenGL 4.1 core context can be had.
#pragma once

#include "platform/gpu/GLContext.h"

#include <memory>

namespace pivora {

class HeadlessGLContext final : public GLContext {
public:
    HeadlessGLContext();
    ~HeadlessGLContext() override;
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    void makeCurrent() override;
    void doneCurrent() override;
    unsigned defaultFramebuffer() const override { return 0; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pivora
