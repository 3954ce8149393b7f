#pragma once
// What OpenGL this machine offers the web views.

#include <string>

namespace vm {

// The GL_RENDERER of an OpenGL ES context made off screen through EGL (the
// device the web views' GL would use), or "" when none can be made.
std::string probe_gl_renderer();

}  // namespace vm
