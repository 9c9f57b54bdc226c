#pragma once
// The drawn cone of sight of an EnemyVision: a flat fan on the floor around the vision's
// object, made from the vision's own values (view angle, range, eye and aim heights) and cut
// short where walls on its obstacle mask block the same rays sight casts. The rim is computed
// only when it is read (drawn, or asked for with Rim()), at most once per frame: a headless run
// casts no rays for cones.
// So a player standing inside the drawn region is seen and one outside it is not. Its colour
// tells the vision's state: calm, alerted (it has noticed something) and chasing.
//
// Put it on a child of the vision's object (the child turns with it); the fan lies in that
// child's ground plane, at the child's height above the vision's object.
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/enemy_vision.hpp"
#include "engine/physics/components.hpp"
#include "engine/render/renderer.hpp"

namespace engine {

class VisionConeRenderer : public FanRenderer {
  public:
    WF_COMPONENT("Engine::VisionConeRenderer")

    // ---- designer values ----
    Ref<EnemyVision> vision;                      ///< empty: the first EnemyVision on this object or a parent
    float degreesPerRay = 3.0f;                   ///< angle between neighbouring rim rays (at least 0.5)
    Color idleColor{0.72f, 0.93f, 1.0f, 0.42f};   ///< calm: pale blue-white, reads on a warm floor
    Color alertColor{1.0f, 0.78f, 0.05f, 0.50f};  ///< it has noticed the target
    Color chaseColor{1.0f, 0.10f, 0.10f, 0.55f};  ///< it has detected the target

    /// Casts every rim ray instead of only those that can meet an obstacle: the reference the
    /// usual rim must equal, for checks (not a designer field).
    bool everyRay = false;

    void Fields(FieldVisitor& v) override;

    /// Recomputes the rim from the vision as it is now. Rim() does it when the rim is stale
    /// (once after each LateUpdate); reading `rim` directly gives the last computed one.
    void Rebuild();
    /// The vision drawn, or null.
    EnemyVision* Vision() const { return vision.Get(); }
    /// The colour for a vision state.
    const Color& ColorFor(VisionState state) const;

  protected:
    void Awake() override;
    void LateUpdate() override;
    void RefreshRim() override;

  private:
    friend class EnemyVision;
    /// The vision on whose cone object this is changed state: the next LateUpdate shows it.
    void VisionStateChanged();
    // What the rim's shape depends on when nothing blocks the view.
    struct ShapeKey {
        float angle, range, eye, aim, step;
        glm::vec3 localPosition;
        glm::quat localRotation;
        glm::vec3 localScale, visionScale;
        bool operator==(const ShapeKey&) const = default;
    };
    void ApplyColor(VisionState state);
    ShapeKey shape_{};
    bool shapeValid_ = false;
    // The world bounds of an obstacle near the eye; a sight segment missing all of them needs no ray.
    struct Box {
        glm::vec3 min, max;
    };
    static bool SegmentMeetsBox(const glm::vec3& from, const glm::vec3& delta, const Box& box);
    std::vector<Collider*> near_;
    std::vector<Box> boxes_;  // the bounds of near_, kept between frames so nothing is allocated
    MaterialPropertyBlock block_;
    int shownState_ = -1;
    bool stale_ = true;  // the vision may have moved or turned since the rim was computed
};

/// Registers "Engine::VisionConeRenderer" for scene files (RegisterVisionComponents does too).
void RegisterVisionConeComponents();

}  // namespace engine
