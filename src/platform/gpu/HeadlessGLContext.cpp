#include "platform/gpu/HeadlessGLContext.h"

#include "platform/foundation/Error.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <QOpenGLContext>

#include <string>

namespace pivora {

struct HeadlessGLContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::string all = std::string(" ") + list + " ";
    return all.find(std::string(" ") + name + " ") != std::string::npos;
}

EGLDisplay openDisplay() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // Surfaceless first: it needs neither a window system nor a device node, so it works on
    // build machines and in CI alike. Then whatever default display EGL gives.
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") &&
        hasExtension(clientExtensions, "EGL_EXT_platform_base")) {
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    return EGL_NO_DISPLAY;
}

}  // namespace

HeadlessGLContext::HeadlessGLContext() : m_impl(std::make_unique<Impl>()) {
    m_impl->display = openDisplay();
    if (m_impl->display == EGL_NO_DISPLAY)
        throw Error("No graphics display could be opened for rendering. Check that the Mesa EGL drivers are installed.");
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(m_impl->display);
        throw Error("The graphics driver does not offer desktop OpenGL. Install a driver with OpenGL 4.1 support.");
    }
    // Surfaceless displays have no window configurations; ask for pbuffer ones (never used: the
    // context draws into framebuffer objects only), or none at all where the driver allows it.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(m_impl->display, configAttributes, &config, 1, &count) || count < 1) {
        config = nullptr;
        count = 0;
    }
    if (count < 1 && hasExtension(eglQueryString(m_impl->display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        config = EGL_NO_CONFIG_KHR;
        count = 1;
    }
    if (count < 1) {
        eglTerminate(m_impl->display);
        throw Error("The graphics driver offers no OpenGL configuration. Install a driver with OpenGL 4.1 support.");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    m_impl->context = eglCreateContext(m_impl->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (m_impl->context == EGL_NO_CONTEXT) {
        eglTerminate(m_impl->display);
        throw Error("No OpenGL 4.1 core context could be created. Install a graphics driver with OpenGL 4.1 support.");
    }
    makeCurrent();
}

HeadlessGLContext::~HeadlessGLContext() {
    if (eglGetCurrentContext() == m_impl->context)
        eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_impl->display, m_impl->context);
    // The display is shared by every context of the process on this platform, so it stays
    // initialised; terminating it would pull it away from the other contexts.
}

void HeadlessGLContext::makeCurrent() {
    if (eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_impl->context)) return;
    // A window's context of another window-system library (GLX on X11) may still be current on this
    // thread, and the GL dispatch admits one library's context at a time: release it and try again.
    // The window makes its own context current again before it next draws.
    if (auto* window = QOpenGLContext::currentContext()) {
        window->doneCurrent();
        if (eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_impl->context)) return;
    }
    throw Error("The rendering context could not be made current. Try the render again.");
}

void HeadlessGLContext::doneCurrent() {
    eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace pivora
