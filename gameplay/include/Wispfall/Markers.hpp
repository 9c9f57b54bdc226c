#pragma once
// Markers that make moments readable on a phone screen: the "!" that pops over a ghost that
// noticed the player, and the ring that fills around a ghost while it is being drawn into the
// beam. Both are world sprites (billboards) copied from templates, so their look is data.
#include <glm/vec3.hpp>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
class SpriteRenderer;
}  // namespace engine

namespace Wispfall {

class Ghost;

/// A marker that pops in, stays for `lifetime` seconds, shrinks away and destroys itself.
/// It may follow an object (a ghost that turns to chase) at a fixed offset without being
/// parented to it, so the object's turns and scale never tilt or shrink it.
class PopMarker : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::PopMarker")
    float lifetime = 1.3f;  ///< seconds shown at full size
    float popTime = 0.2f;   ///< seconds to grow in and to shrink away

    void Fields(engine::FieldVisitor& v) override;
    /// Keeps the marker at `target`'s position + offset every frame while the target lives.
    void Follow(engine::Transform& target, const glm::vec3& offset);

  protected:
    void Start() override;
    void LateUpdate() override;

  private:
    engine::Ref<engine::Transform> _follow;
    glm::vec3 _offset{0.0f};
    glm::vec3 _designedScale{1.0f};
    float _age = 0.0f;
    bool _leaving = false;
};

/// On a ghost: while it is being captured a ring copied from `ringTemplate` circles it and
/// fills over the capture's length. The sprites on the copy's children fill; the copy's own
/// sprite is the ring's backdrop. The copy goes when the capture completes.
class CaptureRing : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::CaptureRing")
    engine::Template ringTemplate;
    float height = 1.0f;    ///< ring centre above the ghost's position
    float duration = 1.5f;  ///< seconds from capture start to a full ring

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    /// The ring shown now, or null.
    engine::GameObject* Ring() const { return _ring.Get(); }
    /// Fraction of the ring filled, 0..1.
    float Progress() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

  private:
    void OnCaptureStart(const Tamsel::GameSignals::GhostCaptureStartSignal& s);
    void OnCaptureComplete(const Tamsel::GameSignals::GhostCaptureCompleteSignal& s);
    void Place();
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<Ghost> _ghost;
    engine::Ref<engine::GameObject> _ring;
    float _elapsed = 0.0f;
    bool _running = false;
    bool _subscribed = false;
};

}  // namespace Wispfall
