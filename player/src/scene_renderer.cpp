/*
 * Draws a SceneFrame with OpenGL. The constructor compiles the programs and sets up the shared
 * buffers, AddMesh uploads meshes and returns their ids, and Draw paints in a fixed order: sky,
 * opaque meshes, their outlines, blended meshes, particles, debug lines. When the frame has screen
 * passes, all this goes into a texture, which DrawScreenPasses then carries through the passes to
 * the window. Shader locations, vertex arrays and instance layout have to agree, and the steps
 * depend on the GL state left by the ones before. A GL context must be current throughout.
 */
#include "player/scene_renderer.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "engine/console.hpp"
#include "engine/render/screen_effect.hpp"
#include "gl_util.hpp"

namespace player {

namespace {

// Locations 2 to 5 hold the four columns of iModel; the rest of the instance data follows at 6 to
// 12, matching PointInstances. Normals use the inverse transpose, since a stretched model would
// otherwise tilt them off the surface. In the outline pass an instance without an outline sends
// all its vertices to (2, 2, 2), outside the clip volume, so nothing of it is drawn.
const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmission;
layout(location = 8) in vec4 iOutline;
layout(location = 9) in float iLit;
layout(location = 10) in float iOutlineWidth;
layout(location = 11) in vec4 iHighlight;
layout(location = 12) in vec4 iShadow;
uniform mat4 uViewProj;
uniform int uOutlinePass;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out vec4 vEmission;
out vec4 vOutline;
out float vLit;
out float vOutlineWidth;
out vec4 vHighlight;
out vec4 vShadow;
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vNormal = transpose(inverse(mat3(iModel))) * aNormal;
    if (uOutlinePass == 1) {
        // the outline shell: the surface pushed out along its normal by the width in world
        // units; only its far side shows, as a band around the silhouette
        if (iOutlineWidth <= 0.0 || iOutline.a <= 0.0) { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); return; }
        w.xyz += normalize(vNormal) * iOutlineWidth;
    }
    vWorld = w.xyz;
    vOutlineWidth = iOutlineWidth;
    vHighlight = iHighlight;
    vShadow = iShadow;
    vColor = iColor;
    vEmission = iEmission;
    vOutline = iOutline;
    vLit = iLit;
    gl_Position = uViewProj * w;
}
)";

// Shading runs in order: light or toon bands, rim, emission, then output for the blend mode. vLit
// mixes between the plain colour at 0 and the lit one at 1. The rim grows towards the silhouette:
// with an outline alpha of 0.35 it covers 0.7 at the very edge and about 0.09 where the normal and
// view directions have a dot product of 0.5. Additive output is already multiplied by alpha, as
// the blend adds it unscaled.
const char* kMeshFs = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
in vec4 vEmission;
in vec4 vOutline;
in float vLit;
in float vOutlineWidth;
in vec4 vHighlight;
in vec4 vShadow;
uniform int uOutlinePass;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uAdditive;
out vec4 outColor;
void main() {
    if (uOutlinePass == 1) { outColor = vOutline; return; }
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uCameraPos - vWorld);
    float diffuse = max(dot(n, -normalize(uLightDir)), 0.0);
    vec3 lit = vColor.rgb * (uAmbient + uLightColor * diffuse);
    if (vShadow.a > 0.5) {
        // toon: two bands, the lit side tinted by the highlight colour and the far side by the
        // shadow colour, with a narrow soft step between them
        float band = smoothstep(0.42, 0.5, diffuse);
        vec3 tint = mix(vShadow.rgb, vHighlight.rgb, band);
        lit = vColor.rgb * tint * (uLightColor * 0.85 + uAmbient * 0.6);
    }
    vec3 c = mix(vColor.rgb, lit, vLit);
    if (vOutlineWidth <= 0.0) {
        // without a width the outline colour is a soft rim
        float rim = pow(1.0 - clamp(abs(dot(n, v)), 0.0, 1.0), 3.0);
        c = mix(c, vOutline.rgb, clamp(rim * vOutline.a * 2.0, 0.0, 1.0));
    }
    c += vEmission.rgb;
    if (uAdditive == 1) {
        // the beam: brighter where it is seen side-on, faint at its rim
        float edge = clamp(abs(dot(n, v)), 0.0, 1.0);
        outColor = vec4(c * vColor.a * edge, 1.0);
    } else {
        outColor = vec4(c, vColor.a);
    }
}
)";

// The view's rows give the camera's axes, so the sprites face it. Corners run from -1 to 1 and are
// halved, which makes w the full width: a size of 2 reaches 1 unit to each side.
const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCenterSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uView;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec3 right = vec3(uView[0][0], uView[1][0], uView[2][0]);
    vec3 up = vec3(uView[0][1], uView[1][1], uView[2][1]);
    vec3 p = iCenterSize.xyz + (right * aCorner.x + up * aCorner.y) * iCenterSize.w * 0.5;
    vUv = aCorner;
    vColor = iColor;
    gl_Position = uProj * uView * vec4(p, 1.0);
}
)";

// The squared falloff leaves a quarter of the alpha halfway to the rim. Additive output is
// premultiplied for a one-to-one blend; the other leaves the alpha to the blend function.
const char* kParticleFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform int uAdditive;
out vec4 outColor;
void main() {
    // soft round sprites: bright in the middle, fading to nothing at the rim
    float r = clamp(1.0 - length(vUv), 0.0, 1.0);
    float a = vColor.a * r * r;
    if (a <= 0.001) discard;
    outColor = uAdditive == 1 ? vec4(vColor.rgb * a, 1.0) : vec4(vColor.rgb, a);
}
)";

const char* kLineVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() { vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

const char* kLineFs = R"(#version 330 core
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

// The version line of the sky and screen shaders, in one place so a port to another GLSL
// dialect changes one string.
const char* kGlslVersion = "#version 330 core\n";

// A full-screen triangle from the vertex id: no buffers needed.
const char* kFullscreenVs = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The sky: the horizon colour at and below the horizon, blending to the top colour overhead.
const char* kSkyFs = R"(
in vec2 vUv;
uniform mat4 uInvViewProj;
uniform vec4 uTop;
uniform vec4 uHorizon;
out vec4 outColor;
void main() {
    vec4 nearP = uInvViewProj * vec4(vUv * 2.0 - 1.0, -1.0, 1.0);
    vec4 farP = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec3 dir = normalize(farP.xyz / farP.w - nearP.xyz / nearP.w);
    float t = pow(clamp(dir.y, 0.0, 1.0), 0.6);
    outColor = vec4(mix(uHorizon.rgb, uTop.rgb, t), 1.0);
}
)";

// Brightness, saturation and contrast in that order; (1, 1, 1) leaves the image as it is. Contrast
// turns about 0.5: a value of 0.7 with a contrast of 1.5 becomes 0.8.
const char* kBscFs = R"(
in vec2 vUv;
uniform sampler2D uImage;
uniform vec4 uParams;
out vec4 outColor;
void main() {
    vec3 c = texture(uImage, vUv).rgb * uParams.x;
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(luma), c, uParams.y);
    c = (c - 0.5) * uParams.z + 0.5;
    outColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// 0 keeps the colours and 1 makes the image fully grey; values beyond are clamped.
const char* kLuminosityFs = R"(
in vec2 vUv;
uniform sampler2D uImage;
uniform vec4 uParams;
out vec4 outColor;
void main() {
    vec3 c = texture(uImage, vUv).rgb;
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    outColor = vec4(mix(c, vec3(luma), clamp(uParams.x, 0.0, 1.0)), 1.0);
}
)";

// The stored depth (near 0, far 1, not linear) raised to the power: a higher power pulls the
// greys of nearby surfaces apart.
const char* kDepthPowerFs = R"(
in vec2 vUv;
uniform sampler2D uDepth;
uniform vec4 uParams;
out vec4 outColor;
void main() {
    float d = texture(uDepth, vUv).r;
    outColor = vec4(vec3(pow(d, max(uParams.x, 0.0))), 1.0);
}
)";

// The version goes in front because GLSL wants it before anything else in the source.
std::string WithVersion(const char* body) {
    return std::string(kGlslVersion) + body;
}

// Which faces of the outline shell to drop: the ones facing the camera. The world is
// left-handed and the view flips z, so on screen the faces towards the camera wind the
// other way round from the GL default: culling "back" drops them.
constexpr GLenum kOutlineCull = GL_BACK;

// The line vertex array expects p first, with three floats, and then takes c by its offset.
struct LineVertex {
    glm::vec3 p;
    glm::vec4 c;
};

// Works on the program in use, so glUseProgram(program) comes first. GL ignores a name the program
// does not have.
void SetVec3(unsigned program, const char* name, const glm::vec3& v) {
    glUniform3f(glGetUniformLocation(program, name), v.x, v.y, v.z);
}
void SetMat4(unsigned program, const char* name, const glm::mat4& m) {
    // GL_FALSE, because glm already stores matrices column by column as GL expects.
    glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, &m[0][0]);
}

}  // namespace

// A box with sides of 1 around the origin. Each face has four vertices of its own, 24 in all with
// 36 indices, so the normals stay flat across a face instead of being shared at the corners.
MeshData BoxMesh() {
    MeshData m;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // u must not be parallel to n, or the cross product below would be zero; the y faces
        // therefore use the x axis.
        const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(n, u);
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : s) {
            // For n = (1, 0, 0), u is y and v is z, so the corner (-1, -1) lands at (0.5, -0.5,
            // -0.5).
            m.positions.push_back(0.5f * (n + u * c[0] + v * c[1]));
            m.normals.push_back(n);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
    }
    return m;
}

// A sphere of radius 0.5 built from rings between the poles. seg must be at least 2, or rings is 0
// and phi divides by it. With 16 segments there are 8 bands, 9 * 17 = 153 vertices and 768
// indices.
MeshData SphereMesh(int seg) {
    MeshData m;
    const int rings = seg / 2;
    for (int r = 0; r <= rings; ++r) {
        const float phi = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        // Runs to seg inclusive, so each ring repeats its first point at the seam to close the
        // surface.
        for (int s = 0; s <= seg; ++s) {
            const float th = 6.2831853f * static_cast<float>(s) / static_cast<float>(seg);
            const glm::vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            m.positions.push_back(n * 0.5f);
            m.normals.push_back(n);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < seg; ++s) {
            // b lies one ring below a: with 16 segments, ring 1 and step 2 give a = 19 and b = 36.
            const auto a = static_cast<std::uint32_t>(r * (seg + 1) + s);
            const auto b = a + static_cast<std::uint32_t>(seg + 1);
            for (std::uint32_t i : {a, b, a + 1, a + 1, b, b + 1}) m.indices.push_back(i);
        }
    return m;
}

// Needs a current GL context. If the mesh, particle, line or sky program fails, the exception
// leaves the constructor; a failing screen shader is merely switched off.
SceneRenderer::SceneRenderer() {
    meshProgram_ = gl::Program(kMeshVs, kMeshFs, "mesh");
    particleProgram_ = gl::Program(kParticleVs, kParticleFs, "particle");
    lineProgram_ = gl::Program(kLineVs, kLineFs, "line");
    const std::string fullscreen = WithVersion(kFullscreenVs);
    skyProgram_ = gl::Program(fullscreen.c_str(), WithVersion(kSkyFs).c_str(), "sky");
    // Each screen shader is compiled once; one this device cannot build is reported and
    // marked unsupported, so the effects asking for it switch themselves off.
    const char* screenSources[3] = {kBscFs, kLuminosityFs, kDepthPowerFs};
    // The order of the sources has to match both ScreenShaders::Names() and the ScreenShader
    // values, because DrawScreenPasses uses the enum as an index into screenPrograms_.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string_view name = engine::ScreenShaders::Names()[i];
        try {
            screenPrograms_[i] = gl::Program(fullscreen.c_str(), WithVersion(screenSources[i]).c_str(),
                                             std::string(name).c_str());
        } catch (const std::runtime_error& e) {
            engine::Console::Error(std::string("Player: screen shader ") + std::string(name) +
                                   " unsupported: " + e.what());
            engine::ScreenShaders::SetSupported(name, false);
        }
    }
    // The core profile needs a vertex array bound even for draws that read no attributes, such as
    // the sky.
    glGenVertexArrays(1, &emptyVao_);
    // Created before the AddMesh calls at the end, which bind it.
    glGenBuffers(1, &instanceVbo_);

    // particles: a unit quad plus a per-sprite stream
    const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &quadVao_);
    glBindVertexArray(quadVao_);
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &particleVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleSprite), nullptr);
    // A divisor of 1 moves on once per sprite, while the corners above move on once per vertex.
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleSprite),
                          reinterpret_cast<void*>(offsetof(ParticleSprite, color)));
    glVertexAttribDivisor(2, 1);

    glGenVertexArrays(1, &lineVao_);
    glBindVertexArray(lineVao_);
    glGenBuffers(1, &lineVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, c)));
    glBindVertexArray(0);

    box_ = AddMesh(BoxMesh());
    sphere_ = AddMesh(SphereMesh());
}

// The context has to be current still; Player destroys the renderer before its window for this.
SceneRenderer::~SceneRenderer() {
    for (auto& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    glDeleteVertexArrays(1, &quadVao_);
    glDeleteVertexArrays(1, &lineVao_);
    const unsigned buffers[] = {instanceVbo_, quadVbo_, particleVbo_, lineVbo_};
    glDeleteBuffers(4, buffers);
    glDeleteProgram(meshProgram_);
    glDeleteProgram(particleProgram_);
    glDeleteProgram(lineProgram_);
    glDeleteProgram(skyProgram_);
    for (unsigned p : screenPrograms_)
        if (p) glDeleteProgram(p);
    glDeleteVertexArrays(1, &emptyVao_);
    ReleaseTargets();
}

// Zeroing the names lets this be called again without harm and makes EnsureTargets build new
// targets.
void SceneRenderer::ReleaseTargets() {
    if (fbo_[0]) glDeleteFramebuffers(2, fbo_);
    if (colorTex_[0]) glDeleteTextures(2, colorTex_);
    if (depthTex_) glDeleteTextures(1, &depthTex_);
    fbo_[0] = fbo_[1] = colorTex_[0] = colorTex_[1] = depthTex_ = 0;
    targetSize_ = glm::ivec2(0);
}

// Makes two colour textures with a framebuffer each, so screen passes can read one while writing
// the other. They are kept until the size changes.
void SceneRenderer::EnsureTargets(glm::ivec2 size) {
    if (fbo_[0] && size == targetSize_) return;
    ReleaseTargets();
    targetSize_ = size;
    glGenFramebuffers(2, fbo_);
    glGenTextures(2, colorTex_);
    glGenTextures(1, &depthTex_);
    glBindTexture(GL_TEXTURE_2D, depthTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // No mipmaps are supplied, and GL's default filter needs them, so a filter has to be set.
    // Nearest also keeps depths of neighbouring surfaces from mixing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, colorTex_[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_[i], 0);
        // the scene target also keeps its depth, which the depth-power pass reads
        if (i == 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex_, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Carries the scene image through the passes, swapping between the two targets; the last one that
// can run draws to the window. With three passes the path is target 0 to 1, 1 to 0, 0 to window.
// Expects Draw to have filled target 0.
void SceneRenderer::DrawScreenPasses(const SceneFrame& f, glm::ivec2 viewport) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao_);
    int source = 0;
    for (std::size_t i = 0; i < f.screenPasses.size(); ++i) {
        const ScreenPassDraw& p = f.screenPasses[i];
        const unsigned program = screenPrograms_[static_cast<std::size_t>(p.shader)];
        // source stays put, so the next pass reads the same image.
        if (!program) continue;
        bool last = true;
        // Looks ahead for another pass that can run. Testing the index alone would leave the
        // window empty when the final pass has no program.
        for (std::size_t j = i + 1; j < f.screenPasses.size(); ++j)
            if (screenPrograms_[static_cast<std::size_t>(f.screenPasses[j].shader)]) last = false;
        const int target = 1 - source;
        glBindFramebuffer(GL_FRAMEBUFFER, last ? 0 : fbo_[target]);
        glViewport(0, 0, viewport.x, viewport.y);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, colorTex_[source]);
        // A shader without uImage or uDepth has no such location, and GL ignores the call.
        glUniform1i(glGetUniformLocation(program, "uImage"), 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, depthTex_);
        glUniform1i(glGetUniformLocation(program, "uDepth"), 1);
        // Back to unit 0, which the unbind after the loop works on.
        glActiveTexture(GL_TEXTURE0);
        glUniform4f(glGetUniformLocation(program, "uParams"), p.params.x, p.params.y, p.params.z, p.params.w);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++drawCalls_;
        if (last) {
            // -1 tells the code below that the window already has its image.
            source = -1;
            break;
        }
        source = target;
    }
    if (source >= 0) {
        // every pass was skipped: show the scene image as it is
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_[source]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, viewport.x, viewport.y, 0, 0, viewport.x, viewport.y, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    // glClear obeys the depth mask, so leaving it off would keep the next frame's depth from being
    // cleared.
    glDepthMask(GL_TRUE);
}

// Uploads a mesh and returns its index in meshes_, which stays valid since meshes are only added.
// A vertex without a normal gets one pointing up.
int SceneRenderer::AddMesh(const MeshData& d) {
    GpuMesh g;
    std::vector<float> interleaved;
    interleaved.reserve(d.positions.size() * 6);
    for (std::size_t i = 0; i < d.positions.size(); ++i) {
        const glm::vec3 n = i < d.normals.size() ? d.normals[i] : glm::vec3(0, 1, 0);
        interleaved.insert(interleaved.end(),
                           {d.positions[i].x, d.positions[i].y, d.positions[i].z, n.x, n.y, n.z});
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                 interleaved.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Six floats per vertex make a stride of 24 bytes, with the normal starting at byte 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glGenBuffers(1, &g.ebo);
    // The vertex array remembers this binding, so it has to be made while g.vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)),
                 d.indices.data(), GL_STATIC_DRAW);
    // instance attributes read from the shared stream; offsets are set per batch
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (int loc = 2; loc <= 12; ++loc) {
        glEnableVertexAttribArray(static_cast<GLuint>(loc));
        glVertexAttribDivisor(static_cast<GLuint>(loc), 1);
    }
    glBindVertexArray(0);
    g.indexCount = static_cast<int>(d.indices.size());
    meshes_.push_back(g);
    return static_cast<int>(meshes_.size()) - 1;
}

// Points the bound vertex array's instance attributes at instance first of the shared buffer, so a
// batch can start in the middle: GL 3.3 has no base instance for draws. Call it after binding the
// mesh and before drawing, for each batch, as the offsets stay from the last one.
void SceneRenderer::PointInstances(std::uint32_t first) {
    const std::size_t base = static_cast<std::size_t>(first) * sizeof(MeshInstance);
    auto at = [base](std::size_t offset) { return reinterpret_cast<void*>(base + offset); };
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // A mat4 takes four locations, one per column, 16 bytes apart.
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(
            static_cast<GLuint>(2 + c), 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
            at(offsetof(MeshInstance, model) + sizeof(glm::vec4) * static_cast<std::size_t>(c)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance), at(offsetof(MeshInstance, color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          at(offsetof(MeshInstance, emission)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          at(offsetof(MeshInstance, outline)));
    glVertexAttribPointer(9, 1, GL_FLOAT, GL_FALSE, sizeof(MeshInstance), at(offsetof(MeshInstance, lit)));
    glVertexAttribPointer(10, 1, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          at(offsetof(MeshInstance, outlineWidth)));
    glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          at(offsetof(MeshInstance, highlight)));
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          at(offsetof(MeshInstance, shadow)));
}

void SceneRenderer::Draw(SceneFrame& f, glm::ivec2 viewport) {
    drawCalls_ = 0;
    // A texture of size zero cannot be a render target, so an empty viewport draws straight to the
    // window.
    const bool offscreen = !f.screenPasses.empty() && viewport.x > 0 && viewport.y > 0;
    if (offscreen) EnsureTargets(viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? fbo_[0] : 0);
    glViewport(0, 0, viewport.x, viewport.y);
    glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const glm::mat4 viewProj = f.projection * f.view;

    // the sky behind everything, as a gradient from the horizon up
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(skyProgram_);
    // The sky shader turns each pixel back into a world direction, which needs the inverse.
    SetMat4(skyProgram_, "uInvViewProj", glm::inverse(viewProj));
    glUniform4f(glGetUniformLocation(skyProgram_, "uTop"), f.skyTop.r, f.skyTop.g, f.skyTop.b, 1.0f);
    glUniform4f(glGetUniformLocation(skyProgram_, "uHorizon"), f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b,
                1.0f);
    glBindVertexArray(emptyVao_);
    // Vertex ids 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3), one triangle that covers the
    // screen.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls_;
    glDepthMask(GL_TRUE);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);  // meshes come from a left-handed world; draw both faces

    // Fills instances_ with the per-instance data and batches_ with ranges of it; DrawOutlines
    // reads both again.
    BuildBatches(f.meshes, instances_, batches_);
    if (!batches_.empty()) {
        gl::Upload(GL_ARRAY_BUFFER, instanceVbo_, instanceCap_, instances_.data(),
                   instances_.size() * sizeof(MeshInstance));
        glUseProgram(meshProgram_);
        SetMat4(meshProgram_, "uViewProj", viewProj);
        SetVec3(meshProgram_, "uLightDir", f.lightDirection);
        SetVec3(meshProgram_, "uLightColor", f.lightColor);
        SetVec3(meshProgram_, "uAmbient", f.ambient);
        SetVec3(meshProgram_, "uCameraPos", f.cameraPosition);
        const GLint additiveLoc = glGetUniformLocation(meshProgram_, "uAdditive");
        const GLint outlineLoc = glGetUniformLocation(meshProgram_, "uOutlinePass");
        glUniform1i(outlineLoc, 0);
        Pass current = Pass::Opaque;
        // GL is set to match current, since the loop changes state just when the pass changes.
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glUniform1i(additiveLoc, 0);
        bool outlined = false;
        for (const Batch& b : batches_) {
            // Outlines go in once the opaque surfaces are down and before the blended ones. This
            // relies on opaque batches coming first, as does the state change below, which never
            // switches blending off again.
            if (!outlined && b.pass != Pass::Opaque) {
                DrawOutlines(outlineLoc);
                outlined = true;
            }
            if (b.mesh < 0 || b.mesh >= static_cast<int>(meshes_.size())) continue;
            if (b.pass != current) {
                current = b.pass;
                glEnable(GL_BLEND);
                glDepthMask(GL_FALSE);  // blended surfaces do not hide what lies behind them
                if (current == Pass::Additive) {
                    glBlendFunc(GL_ONE, GL_ONE);
                    glUniform1i(additiveLoc, 1);
                } else {
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    glUniform1i(additiveLoc, 0);
                }
            }
            const GpuMesh& m = meshes_[static_cast<std::size_t>(b.mesh)];
            glBindVertexArray(m.vao);
            PointInstances(b.first);
            glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.count));
            ++drawCalls_;
        }
        // No blended batch came up, so the outlines are still due.
        if (!outlined) DrawOutlines(outlineLoc);
    }

    DrawParticles(f.blendedParticles, false, f);
    DrawParticles(f.additiveParticles, true, f);

    if (!f.lines.empty()) {
        static_assert(sizeof(DebugLine) == 2 * sizeof(glm::vec3) + sizeof(glm::vec4));
        // a line's two ends share its colour: expand into vertex pairs in place of a copy
        // would need a second layout; the line list is debug-only, so a reused scratch is fine
        static thread_local std::vector<LineVertex> verts;
        verts.clear();
        for (const DebugLine& l : f.lines) {
            verts.push_back({l.a, l.color});
            verts.push_back({l.b, l.color});
        }
        glBindVertexArray(lineVao_);
        gl::Upload(GL_ARRAY_BUFFER, lineVbo_, lineCap_, verts.data(), verts.size() * sizeof(LineVertex));
        glUseProgram(lineProgram_);
        SetMat4(lineProgram_, "uViewProj", viewProj);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);  // debug shapes show through walls
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(verts.size()));
        ++drawCalls_;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (offscreen) DrawScreenPasses(f, viewport);
}

// Expects the mesh program in use with its uniforms set and instances_ uploaded, so it belongs
// inside the batch part of Draw. The blend switch and the outline uniform are put back at the end.
void SceneRenderer::DrawOutlines(int outlineLoc) {
    // Toon outlines: each opaque batch again as a shell pushed out along the normals, with
    // the faces towards the camera culled so only the rim of the shell shows around the
    // object. Instances without a width are clipped away in the vertex shader.
    bool any = false;
    for (const MeshInstance& i : instances_) any = any || (i.outlineWidth > 0.0f && i.outline.a > 0.0f);
    if (!any) return;
    const GLboolean blend = glIsEnabled(GL_BLEND);
    glUniform1i(outlineLoc, 1);
    glEnable(GL_CULL_FACE);
    glCullFace(kOutlineCull);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Batch& b : batches_) {
        if (b.pass != Pass::Opaque || b.mesh < 0 || b.mesh >= static_cast<int>(meshes_.size())) continue;
        const GpuMesh& m = meshes_[static_cast<std::size_t>(b.mesh)];
        glBindVertexArray(m.vao);
        PointInstances(b.first);
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.count));
        ++drawCalls_;
    }
    glDisable(GL_CULL_FACE);
    if (!blend) glDisable(GL_BLEND);
    glUniform1i(outlineLoc, 0);
}

// Draws the sprites in one instanced call, in list order; they are not sorted here.
void SceneRenderer::DrawParticles(const std::vector<ParticleSprite>& sprites, bool additive,
                                  const SceneFrame& f) {
    if (sprites.empty()) return;
    glBindVertexArray(quadVao_);
    gl::Upload(GL_ARRAY_BUFFER, particleVbo_, particleCap_, sprites.data(),
               sprites.size() * sizeof(ParticleSprite));
    glUseProgram(particleProgram_);
    SetMat4(particleProgram_, "uView", f.view);
    SetMat4(particleProgram_, "uProj", f.projection);
    glUniform1i(glGetUniformLocation(particleProgram_, "uAdditive"), additive ? 1 : 0);
    glEnable(GL_BLEND);
    // Depth is still tested, so geometry in front hides the sprites, but they write none and do
    // not hide each other.
    glDepthMask(GL_FALSE);
    if (additive)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, 4, static_cast<GLsizei>(sprites.size()));
    ++drawCalls_;
}

}  // namespace player
