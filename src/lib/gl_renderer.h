#pragma once
// Which OpenGL renderers draw on the CPU. Where the only GL is such a one (no GPU:
// a virtual machine, a remote desktop, Xvfb), the web view's composited mode draws
// every changed frame through software GL, 20 to 50 ms a frame on two cores, where
// painting without it shows the same page within a frame.

#include <string_view>

namespace vm {

// Whether a GL_RENDERER string names a software rasteriser (Mesa's llvmpipe,
// softpipe and swrast, SwiftShader, Windows' GDI Generic). An empty string (no GL
// context could be made) is not one: nothing is known then.
bool software_gl_renderer(std::string_view renderer);

}  // namespace vm
