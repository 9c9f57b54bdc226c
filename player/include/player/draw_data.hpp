#pragma once
// What the renderers draw in one frame, gathered from the scene and the UI before any GL
// call. Every list is cleared and refilled each frame with its capacity kept, so a steady
// frame allocates nothing.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace player {

/// How a mesh is drawn: opaque (lit), alpha-blended (vision cones), or added (light beam).
enum class Pass : std::uint8_t { Opaque, Transparent, Additive };

/// One instance of a mesh; the layout the instanced vertex stream reads.
struct MeshInstance {
    glm::mat4 model{1.0f};
    glm::vec4 color{1.0f};      // base colour, alpha used by the blended passes
    glm::vec4 emission{0.0f};   // rgb glow added after lighting ("_Brightness" times colour)
    glm::vec4 outline{0.0f};    // outline colour; alpha is its strength (0 = none)
    float lit = 1.0f;           // 1 lit, 0 unlit
    float outlineWidth = 0.0f;  // world units of the toon outline shell; 0: a soft rim instead
    glm::vec4 highlight{1.0f, 1.0f, 1.0f, 0.0f};  // toon tint of the lit side; alpha 0: not toon
    glm::vec4 shadow{1.0f, 1.0f, 1.0f, 0.0f};     // toon tint of the side away from the light
};

struct MeshDraw {
    int mesh = 0;  // id from SceneRenderer::AddMesh
    Pass pass = Pass::Opaque;
    int queue = 2000;    // lower first inside its pass
    float depth = 0.0f;  // distance from the camera (blended passes draw far to near)
    MeshInstance instance;
};

/// A run of instances of one mesh drawn with one call.
struct Batch {
    int mesh = 0;
    Pass pass = Pass::Opaque;
    std::uint32_t first = 0;  // into the instance array
    std::uint32_t count = 0;
};

/// A camera-facing particle sprite.
struct ParticleSprite {
    glm::vec3 center{0.0f};
    float size = 1.0f;  // world units, diameter
    glm::vec4 color{1.0f};
};

/// A full-screen pass over the scene image, drawn before the UI.
enum class ScreenShader : std::uint8_t { BrightnessSaturationContrast, Luminosity, DepthPower };
struct ScreenPassDraw {
    ScreenShader shader = ScreenShader::BrightnessSaturationContrast;
    glm::vec4 params{1.0f};  // BSC: brightness, saturation, contrast; luminosity: x; depth power: x
};

struct DebugLine {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    glm::vec4 color{1.0f};
};

/// Everything the scene renderer draws in a frame.
struct SceneFrame {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    glm::vec4 clearColor{0.19f, 0.30f, 0.47f, 1.0f};
    glm::vec4 skyTop{0.19f, 0.30f, 0.47f, 1.0f};      // sky gradient: straight up
    glm::vec4 skyHorizon{0.19f, 0.30f, 0.47f, 1.0f};  // ... and at (and below) the horizon
    glm::vec3 lightDirection{-0.3f, -1.0f, 0.4f};     // direction the light travels, world space
    glm::vec3 lightColor{1.0f, 0.96f, 0.9f};
    glm::vec3 ambient{0.21f, 0.23f, 0.26f};
    std::vector<MeshDraw> meshes;
    std::vector<ParticleSprite> additiveParticles;
    std::vector<ParticleSprite> blendedParticles;
    std::vector<DebugLine> lines;
    std::vector<ScreenPassDraw> screenPasses;  // in order; empty: drawn straight to the screen

    /// Empties the lists (keeping their storage).
    void Clear() {
        screenPasses.clear();
        meshes.clear();
        additiveParticles.clear();
        blendedParticles.clear();
        lines.clear();
    }
};

/// Sorts the draws (opaque by queue then mesh; blended by queue then far to near) and groups
/// neighbours of the same mesh and pass into batches. Fills `instances` in batch order.
/// Reuses the storage of all three vectors.
void BuildBatches(std::vector<MeshDraw>& draws, std::vector<MeshInstance>& instances,
                  std::vector<Batch>& batches);

/// Adds the outline of a sphere as three great circles (`segments` lines each).
void AddWireSphere(std::vector<DebugLine>& lines, glm::vec3 center, float radius, glm::vec4 color,
                   int segments = 16);

}  // namespace player
