/*
 * Learns the GL renderer's name by making a throwaway OpenGL ES 2 context with a 1x1 off-screen
 * surface, so no window is needed. Whatever was made is released again before the return, and a
 * step that fails leaves the name empty.
 */
#include "shell/gl_probe.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace vm {

namespace {

// A display without a window system where Mesa offers one (it picks the same
// device a window's GL would), else the default display.
EGLDisplay open_display() {
  // Without a display this query lists the client extensions; it gives null where EGL does not
  // support them.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client != nullptr && std::strstr(client, "EGL_MESA_platform_surfaceless") != nullptr) {
    EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY) return d;
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::string probe_gl_renderer() {
  EGLDisplay display = open_display();
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return "";
  std::string renderer;
  const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLint surface_attrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // eglChooseConfig can succeed with no match, so the count is checked as well.
  if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE &&
      eglChooseConfig(display, config_attrs, &config, 1, &configs) == EGL_TRUE && configs > 0) {
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attrs);
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attrs);
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
        eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
      // The text belongs to GL, so it is copied while the context still exists.
      if (const GLubyte* name = glGetString(GL_RENDERER); name != nullptr)
        renderer = reinterpret_cast<const char*>(name);
      // EGL puts off destroying a context or surface that is still current, so both are released
      // first.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
  eglTerminate(display);
  return renderer;
}

}  // namespace vm
