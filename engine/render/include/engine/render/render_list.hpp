#pragma once
// What to draw this frame, built from the loaded scenes. The windowed player builds one list
// per frame after the frame loop ran and draws it in order; tests read it directly.
//
// Order: opaque meshes (material render queue, then scene hierarchy order), then blended
// meshes (transparent and additive) from the farthest to the nearest along the camera's view
// axis; particles and beams are kept in their own lists (they are blended and drawn last,
// also back to front). Only active objects with enabled components are listed.
//
// A list keeps its storage between builds: once it has grown to a scene's size, building it
// again allocates nothing.
#include <array>
#include <cstdint>
#include <span>
#include <typeinfo>
#include <vector>

#include "engine/camera.hpp"
#include "engine/math.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screen_effect.hpp"
#include "engine/render/sprite.hpp"

namespace engine {

/// A material's values as drawn for one renderer slot: the material with the property
/// blocks applied on top. Holds at most kMaxProperties of each kind (the first ones of the
/// material, then the block's additions).
struct ResolvedMaterial {
    static constexpr std::size_t kMaxProperties = 12;
    const Material* material = nullptr;  // the material of the slot (asset or instance)
    ShaderKind shader = ShaderKind::Lit;
    int renderQueue = 2000;
    Color color = Color::white;  // "_Color" (white when the material has none)
    std::array<Material::ColorProperty, kMaxProperties> colors{};
    std::array<Material::FloatProperty, kMaxProperties> floats{};
    std::uint8_t colorCount = 0;
    std::uint8_t floatCount = 0;
    const std::string* mainTexture =
        nullptr;  // "_MainTex" texture name (valid until the material changes); null for none

    /// A resolved colour by property id (fallback when absent).
    Color GetColor(int id, const Color& fallback = {}) const;
    /// A resolved float by property id (fallback when absent).
    float GetFloat(int id, float fallback = 0.0f) const;
    /// True when the float is among the resolved values.
    bool HasFloat(int id) const;
};

struct DrawItem {
    PrimitiveType mesh = PrimitiveType::None;
    glm::mat4 world{1.0f};
    const Renderer* renderer = nullptr;
    std::uint32_t slot = 0;  // material slot of the renderer (one item per slot)
    ResolvedMaterial material;
    float viewDepth = 0.0f;   // distance along the camera's forward axis
    std::uint32_t order = 0;  // position in the scene walk (ties keep hierarchy order)
};

struct ParticleDrawItem {
    const ParticleSystem* system = nullptr;
    std::span<const Particle> particles;
    glm::mat4 toWorld{1.0f};    // particle positions to world
    ResolvedMaterial material;  // additive unlit when the system names no material
    float viewDepth = 0.0f;
};

struct BeamDrawItem {
    const LightBeam* beam = nullptr;
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit
    float length = 0.0f;                    // world units
    float radiusStart = 0.0f;               // world units
    float radiusEnd = 0.0f;
    Color color{};
    float intensity = 1.0f;
    float viewDepth = 0.0f;
};

/// A world sprite: a camera-facing quad centred on its object's position.
struct SpriteDrawItem {
    const SpriteRenderer* sprite = nullptr;
    glm::vec3 position{0.0f};  // world centre
    glm::vec2 size{1.0f};      // world units: the sprite's size times its object's scale
    Color color{};
    float fill = 1.0f;
    int sortingOrder = 0;
    float viewDepth = 0.0f;
};

struct LightItem {
    const Light* light = nullptr;
    LightType type = LightType::Directional;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    Color color{};
    float intensity = 1.0f;
    float range = 0.0f;
    float spotAngle = 0.0f;
};

class RenderList {
  public:
    /// Rebuilds the list from every loaded scene, seen from `camera` (the main camera when null;
    /// without any camera: from the origin looking along +z).
    void Build(const Camera* camera = nullptr);

    /// Opaque meshes then blended meshes, in draw order.
    std::span<const DrawItem> Items() const { return items_; }
    /// The opaque part of Items().
    std::span<const DrawItem> Opaque() const { return std::span<const DrawItem>(items_).first(opaqueCount_); }
    /// The blended part of Items(), back to front.
    std::span<const DrawItem> Blended() const {
        return std::span<const DrawItem>(items_).subspan(opaqueCount_);
    }
    /// Particle systems with live particles, back to front.
    std::span<const ParticleDrawItem> Particles() const { return particles_; }
    /// Light beams, back to front.
    std::span<const BeamDrawItem> Beams() const { return beams_; }
    /// World sprites, by sorting order then back to front.
    std::span<const SpriteDrawItem> Sprites() const { return sprites_; }
    /// Enabled lights in scene order.
    std::span<const LightItem> Lights() const { return lights_; }
    /// Full-screen passes of the view camera's enabled screen effects, in component order,
    /// drawn over the scene before the UI.
    std::span<const ScreenPass> ScreenPasses() const { return screenPasses_; }
    /// True when the view camera's object has an enabled post-processing volume.
    bool PostProcessing() const { return postProcessing_; }

    /// The camera used for the last build (null when there was none).
    const Camera* ViewCamera() const { return camera_; }
    glm::mat4 View() const { return view_; }
    glm::mat4 Projection() const { return projection_; }
    /// Clear colour: the sky material's "_SkyColor1" when it has one, else the sky colour.
    Color SkyTop() const { return skyTop_; }
    /// Horizon colour: the sky material's "_SkyColor2" when it has one, else SkyTop().
    Color SkyHorizon() const { return skyHorizon_; }
    /// Ambient light colour.
    Color Ambient() const { return ambient_; }

    /// Resolves a renderer slot's values (what Build does per item).
    static void Resolve(const Renderer& renderer, std::size_t slot, ResolvedMaterial& out);

  private:
    enum class Kind : std::uint8_t {
        Other,
        Filter,
        MeshRendererKind,
        RendererKind,
        Particles,
        Beam,
        Fan,
        Sprite,
        LightKind,
        CameraKind
    };
    // The walk looks at every component; a small cache from dynamic type to kind keeps it off
    // dynamic_cast (which compares type names) after the first sight of each type.
    Kind Classify(const Component& c);
    void Visit(GameObject& object);
    struct KindEntry {
        const std::type_info* type;
        Kind kind;
    };
    std::array<KindEntry, 32> kinds_{};
    std::size_t kindCount_ = 0;
    std::vector<DrawItem> items_;
    std::vector<DrawItem> walked_;  // in walk order; sorted through keys_ into items_
    struct SortKey {
        int queue;
        float depth;
        std::uint32_t order;
        bool blended;
    };
    std::vector<SortKey> keys_;
    std::vector<ParticleDrawItem> particles_;
    std::vector<BeamDrawItem> beams_;
    std::vector<SpriteDrawItem> sprites_;
    std::vector<LightItem> lights_;
    std::vector<ScreenPass> screenPasses_;
    std::vector<ScreenEffect*> effects_;
    bool postProcessing_ = false;
    std::vector<Transform*> stack_;
    std::size_t opaqueCount_ = 0;
    const Camera* camera_ = nullptr;
    const Camera* foundCamera_ = nullptr;
    glm::mat4 view_{1.0f};
    glm::mat4 projection_{1.0f};
    glm::vec3 eye_{0.0f};
    glm::vec3 forward_{0.0f, 0.0f, 1.0f};
    Color skyTop_{};
    Color skyHorizon_{};
    Color ambient_{};
};

}  // namespace engine
