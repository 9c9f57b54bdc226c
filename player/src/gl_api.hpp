#pragma once
// The GL entry points: libepoxy's loader for desktop OpenGL 3.3 core, or the browser's
// WebGL 2 through emscripten's GLES 3 headers. The renderers only use the common subset.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
