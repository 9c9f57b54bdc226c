#pragma once
// Particle systems simulated on the CPU in game time, for the renderer to draw as sprites.
//
// Live particles sit in a pool sized `maxParticles` when the system wakes; emitting takes a
// slot, death returns it (the last live particle moves into the hole), so a running system
// allocates nothing per frame. Each play draws a seed from engine::Random (or uses
// `randomSeed` when it is not 0) and feeds its own generator from it, so the layout of a run
// is fixed by the game's seed and particle counts do not shift the game's own random stream.
//
// Timeline: a play runs `duration` seconds; with `looping` it starts over, without it the
// system stops emitting at the end and stops once its last particle died. Continuous emission
// adds `rateOverTime` particles per second; bursts emit `count` particles at `time` seconds
// into each cycle, `cycles` times `interval` apart.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/render/material.hpp"
#include "engine/serialize.hpp"

namespace engine {

struct Particle {
    glm::vec3 position{0.0f};  // in the system's simulation space (local or world)
    glm::vec3 velocity{0.0f};  // units per second, same space
    float size = 1.0f;         // world units (diameter of the sprite)
    Color color{};
    float age = 0.0f;       // seconds since emitted
    float lifetime = 1.0f;  // seconds it lives
};

struct ParticleBurst {
    float time = 0.0f;       // seconds into the cycle
    int count = 30;          // particles per burst
    int cycles = 1;          // bursts per cycle (0 = every interval for the rest of the cycle)
    float interval = 0.01f;  // seconds between repeated bursts

    friend bool operator==(const ParticleBurst&, const ParticleBurst&) = default;
};
/// Burst JSON form {"time", "count", "cycles", "interval"}; from_json throws naming the bad member.
void to_json(nlohmann::json& j, const ParticleBurst& b);
void from_json(const nlohmann::json& j, ParticleBurst& b);

enum class ParticleShape { Point, Sphere, Cone };
enum class SimulationSpace { Local, World };
/// What happens to the object when a system that does not loop has finished.
enum class ParticleStopAction { None, Disable, Destroy };
/// Stop: keep the live particles until they die, or remove them at once.
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

class ParticleSystem : public Component {
  public:
    WF_COMPONENT("Engine::ParticleSystem")

    /// Upper bound of `maxParticles` and of a burst's count and cycles in files: the pool is
    /// allocated up front, and a count near 2^31 would exhaust memory or emit for minutes.
    static constexpr int kMaxParticleCount = 100000;

    // ---- designer fields (the "main" settings) ----
    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    Color startColor = Color::white;
    float gravityModifier = 0.0f;  // times 9.81 units/s^2 downwards (world -y)
    int maxParticles = 1000;
    SimulationSpace simulationSpace = SimulationSpace::Local;
    ParticleStopAction stopAction = ParticleStopAction::None;
    std::uint32_t randomSeed = 0;  // 0: draw one from engine::Random at each play
    // emission
    bool emissionEnabled = true;
    float rateOverTime = 10.0f;
    std::vector<ParticleBurst> bursts;
    // shape: particles start on the shape and move outward along it
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25.0f;  // cone: degrees off forward
    float shapeRadius = 1.0f;  // sphere and cone base radius
    // drawing
    std::shared_ptr<Material> material;  // null: unlit additive particles of their own colour

    /// Designer fields, as named in docs/render.md.
    void Fields(FieldVisitor& v) override;

    // ---- control ----
    /// Starts (or resumes emitting) this system and, when asked, every system below it.
    void Play(bool withChildren = true);
    /// Stops emitting; with StopEmittingAndClear also removes the live particles.
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    /// Removes every live particle (emission goes on if playing).
    void Clear(bool withChildren = true);
    /// Emits `count` particles now (even when stopped); the pool caps them.
    void Emit(int count);
    /// Advances the simulation by `seconds` at once (tests, warm-up); the frame loop calls it each Update.
    void Simulate(float seconds);

    /// Playing: started and not stopped (false after Stop even while particles are still alive).
    bool IsPlaying() const { return playing_; }
    /// True while emitting (playing and within the duration, or looping).
    bool IsEmitting() const { return playing_ && emitting_; }
    /// True when stopped and no particle is left.
    bool IsStopped() const { return !playing_ && count_ == 0; }
    /// Playing or still holding particles.
    bool IsAlive() const { return playing_ || count_ > 0; }
    /// Seconds into the current cycle.
    float Time() const { return time_; }

    /// Start colour of new particles (live ones keep theirs).
    Color StartColor() const { return startColor; }
    /// Sets the colour new particles start with.
    void SetStartColor(const Color& c) { startColor = c; }
    /// Diameter of new particles (units).
    float StartSize() const { return startSize; }
    /// Sets the diameter of new particles (units).
    void SetStartSize(float s) { startSize = s; }
    /// Speed of new particles (units per second).
    float StartSpeed() const { return startSpeed; }
    /// Sets the speed of new particles (units per second).
    void SetStartSpeed(float s) { startSpeed = s; }
    /// Life of new particles (seconds).
    float StartLifetime() const { return startLifetime; }
    /// Sets the life of new particles (seconds).
    void SetStartLifetime(float s) { startLifetime = s; }
    /// True when rate and bursts emit.
    bool EmissionEnabled() const { return emissionEnabled; }
    /// Switches rate and bursts on or off.
    void SetEmissionEnabled(bool on) { emissionEnabled = on; }
    /// Continuous emission (particles per second).
    float RateOverTime() const { return rateOverTime; }
    /// Sets the continuous emission (particles per second).
    void SetRateOverTime(float rate) { rateOverTime = rate; }

    /// The live particles, for the renderer (positions in the simulation space).
    std::span<const Particle> Particles() const { return {pool_.data(), count_}; }
    /// Number of live particles.
    std::size_t ParticleCount() const { return count_; }
    /// Simulation space to world (identity for world simulation).
    glm::mat4 SimulationToWorld() const;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    struct Rng {
        std::uint32_t state = 1;
        float Next01();  // [0, 1)
    };
    void EnsurePool();
    void PlaySelf();
    void StopSelf(ParticleStopBehavior behavior);
    void EmitOne();
    void Step(float dt);
    void EmitUpTo(float from, float to);
    void Finish();
    void Systems(std::vector<ParticleSystem*>& out, bool withChildren);

    std::vector<Particle> pool_;
    std::size_t count_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
    bool stopPending_ = false;  // emission ended; the stop action runs once the last particle died
    float time_ = 0.0f;
    float emitCarry_ = 0.0f;
    Rng rng_;
};

}  // namespace engine

WF_ENUM_NAMES(engine::ParticleShape, {"Point", engine::ParticleShape::Point},
              {"Sphere", engine::ParticleShape::Sphere}, {"Cone", engine::ParticleShape::Cone});
WF_ENUM_NAMES(engine::SimulationSpace, {"Local", engine::SimulationSpace::Local},
              {"World", engine::SimulationSpace::World});
WF_ENUM_NAMES(engine::ParticleStopAction, {"None", engine::ParticleStopAction::None},
              {"Disable", engine::ParticleStopAction::Disable},
              {"Destroy", engine::ParticleStopAction::Destroy});
