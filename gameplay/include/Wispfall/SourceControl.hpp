#pragma once
// The capture source carried by the player: its length in front of obstacles, its colours,
// the rays during a capture, and the growth after each capture start.
#include <glm/vec3.hpp>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
class LightBeam;
class ParticleSystem;
}  // namespace engine

namespace Wispfall {

class SourceControl : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::SourceControl")
    /// Longest obstacle probe (units).
    static constexpr float kProbeDistance = 50.0f;

    engine::Color boostColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    engine::Ref<engine::LightBeam> lightBeam;
    engine::Ref<engine::ParticleSystem> tornadoParticle;
    engine::Ref<engine::ParticleSystem> raysParticle;
    float sourceLength = 5.3f;
    engine::LayerMask obstacleMask{};
    engine::Ref<engine::Transform> raycastFrom;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Takes the beam's colour as the start colour and gives it to the tornado.
    void SyncColors();
    /// Sets beam and tornado start colour.
    void UpdateColors(const engine::Color& color);
    /// Sets beam and tornado to the colour between start and boost colour at t (clamped to 0..1).
    void EvaluateSource(float t);
    /// The designed local scale, read on the first frame.
    glm::vec3 StartScale() const { return _startScale; }
    /// The designed beam colour, read on the first frame.
    engine::Color StartColor() const { return _startColor; }

    void CaptureStart(const Tamsel::GameSignals::GhostCaptureStartSignal& signal);
    void CaptureComplete(const Tamsel::GameSignals::GhostCaptureCompleteSignal& signal);

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    engine::Color _startColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec3 _startScale{1.0f};
    engine::RaycastHit _hit;
};

/// Grows the source by a factor at every capture start, then lets it shrink back.
class PlayerCatchMultiplier : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::PlayerCatchMultiplier")
    engine::Ref<SourceControl> source;
    float increaseFactor = 0.0f;
    float reductionSpeed = 2.0f;  ///< scale units per second
    float maxScale = 2.0f;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    void BoostSource(const Tamsel::GameSignals::GhostCaptureStartSignal& signal);
    /// True from the end of the first completed growth on.
    bool ExcitedState() const { return _excitedState; }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    glm::vec3 _startScale{1.0f};
    bool _excitedState = false;
};

}  // namespace Wispfall
