#include "gl_util.hpp"

#include <cstring>
#include <stdexcept>

namespace player::gl {

namespace {
#ifdef __EMSCRIPTEN__
// The shaders are written against GLSL 3.30 core; WebGL 2 takes GLSL ES 3.00, which needs its
// own version line and a default float precision. The rest of the source is the same, so the
// first line is swapped here and every shader of the renderers serves both builds.
constexpr const char* kDesktopVersion = "#version 330 core";
constexpr const char* kEsVersion = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#endif

GLuint Compile(GLenum kind, const char* src, const char* name) {
    const GLuint s = glCreateShader(kind);
#ifdef __EMSCRIPTEN__
    std::string es;
    if (std::strncmp(src, kDesktopVersion, std::strlen(kDesktopVersion)) == 0) {
        es = std::string(kEsVersion) + (src + std::strlen(kDesktopVersion));
        src = es.c_str();
    }
#endif
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string("shader ") + name + ": " + log);
    }
    return s;
}
}  // namespace

GLuint Program(const char* vs, const char* fs, const char* name) {
    const GLuint v = Compile(GL_VERTEX_SHADER, vs, name);
    const GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name);
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        glDeleteProgram(p);
        throw std::runtime_error(std::string("program ") + name + ": " + log);
    }
    return p;
}

void Upload(GLenum target, GLuint buffer, std::size_t& capacity, const void* data, std::size_t bytes) {
    glBindBuffer(target, buffer);
    if (bytes > capacity) {
        std::size_t c = capacity ? capacity : 4096;
        while (c < bytes) c *= 2;
        capacity = c;
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    } else {
        // orphan the old storage so the driver need not wait for last frame's draws
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace player::gl
