#pragma once
// Small GL helpers shared by the renderers (private to the player).
#include "gl_api.hpp"

#include <string>

namespace player::gl {

/// Compiles and links a program; throws std::runtime_error with the GL log on failure.
GLuint Program(const char* vertexSource, const char* fragmentSource, const char* name);
/// Uploads `bytes` into a stream buffer, growing it (doubling) when too small.
void Upload(GLenum target, GLuint buffer, std::size_t& capacity, const void* data, std::size_t bytes);

}  // namespace player::gl
