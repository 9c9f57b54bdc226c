#pragma once
// Draws a SceneFrame with OpenGL 3.3: the sky gradient, opaque meshes lit by one directional
// light plus ambient (toon bands tinted by "_HColor"/"_SColor", "_Brightness" glow, an outline
// shell of "_Outline" width in "_OutlineColor", or a soft rim without a width), then the blended meshes
// far to near (vision cones alpha-blended, the light beam added), then particles as
// camera-facing quads (one call per blend mode), then debug lines. Meshes of the same kind
// are drawn instanced, one call per batch. Needs a current GL context.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "player/draw_data.hpp"

namespace player {

/// Mesh data to upload: positions, unit normals and triangle indices.
struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<std::uint32_t> indices;
};

/// Unit box centred on the origin.
MeshData BoxMesh();
/// Sphere of diameter 1 centred on the origin.
MeshData SphereMesh(int segments = 16);

class SceneRenderer {
  public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Uploads a mesh once; returns its id for MeshDraw::mesh.
    int AddMesh(const MeshData& mesh);
    /// Ids of the built-in box and sphere.
    int BoxId() const { return box_; }
    int SphereId() const { return sphere_; }

    /// Draws the sky and everything in the frame into a `viewport`-sized target. With screen
    /// passes the scene goes to an off-screen image first and the passes draw it to the screen,
    /// so the UI drawn afterwards is not affected. Sorts `frame.meshes` in place.
    void Draw(SceneFrame& frame, glm::ivec2 viewport);
    /// GL draw calls issued by the last Draw.
    int DrawCalls() const { return drawCalls_; }
    /// Batches of the last Draw (for the overlay and tests).
    const std::vector<Batch>& Batches() const { return batches_; }

  private:
    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int indexCount = 0;
    };
    void PointInstances(std::uint32_t first);
    void DrawOutlines(int outlineLocation);
    void EnsureTargets(glm::ivec2 size);
    void ReleaseTargets();
    void DrawScreenPasses(const SceneFrame& frame, glm::ivec2 viewport);
    void DrawParticles(const std::vector<ParticleSprite>& sprites, bool additive, const SceneFrame& frame);

    std::vector<GpuMesh> meshes_;
    std::vector<MeshInstance> instances_;
    std::vector<Batch> batches_;
    unsigned meshProgram_ = 0, particleProgram_ = 0, lineProgram_ = 0;
    unsigned instanceVbo_ = 0;
    std::size_t instanceCap_ = 0;
    unsigned quadVao_ = 0, quadVbo_ = 0, particleVbo_ = 0;
    std::size_t particleCap_ = 0;
    unsigned lineVao_ = 0, lineVbo_ = 0;
    std::size_t lineCap_ = 0;
    unsigned skyProgram_ = 0, emptyVao_ = 0;
    unsigned screenPrograms_[3] = {0, 0, 0};  // by ScreenShader; 0: unsupported here
    // the off-screen scene image (with depth) and a second image to ping-pong passes through
    unsigned fbo_[2] = {0, 0}, colorTex_[2] = {0, 0}, depthTex_ = 0;
    glm::ivec2 targetSize_{0};
    int box_ = -1, sphere_ = -1;
    int drawCalls_ = 0;
};

}  // namespace player
