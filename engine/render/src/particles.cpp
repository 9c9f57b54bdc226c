/*
 * Simulates particle systems on the CPU and converts their burst settings to and from JSON. Play
 * starts a system; Update then feeds frame time to Step, which ages and moves live particles,
 * emits new ones through EmitUpTo and EmitOne, and runs the stop action once a stopped system is
 * empty. Live particles are the first count_ entries of pool_, whose size is the particle limit,
 * so EnsurePool has to run before anything can be emitted. A stop merely ends emission unless
 * clearing is requested, and stopPending_ remembers that the stop action is still due.
 */
#include "engine/render/particles.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/random.hpp"
#include "engine/time.hpp"

namespace engine {

namespace {
constexpr float kGravity = 9.81f;
// Also applied where the cycle length is used, since duration can be set in code; a cycle of 0
// would keep the loop in Step from ending.
constexpr float kMinDuration = 0.05f;
}  // namespace

void to_json(nlohmann::json& j, const ParticleBurst& b) {
    j = {{"time", b.time}, {"count", b.count}, {"cycles", b.cycles}, {"interval", b.interval}};
}

// Names and types are checked before b is touched, and absent members keep their defaults. cycles
// = 0 is valid and means repeating to the end of the cycle, see EmitUpTo.
void from_json(const nlohmann::json& j, ParticleBurst& b) {
    if (!j.is_object())
        throw std::runtime_error("expected a burst {\"time\", \"count\", \"cycles\", \"interval\"}");
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& k = it.key();
        if (k != "time" && k != "count" && k != "cycles" && k != "interval")
            throw std::runtime_error("unknown burst member \"" + k +
                                     "\" (known: time, count, cycles, interval)");
        if (!it.value().is_number()) throw std::runtime_error("burst \"" + k + "\": expected a number");
    }
    // Checked reads: a count of 4294967297 must not wrap to 1, nor a time overflow to infinity.
    const auto read = [&j](const char* member, auto& slot) {
        if (j.contains(member) && !NumberFits(j[member], slot))
            throw std::runtime_error(
                std::string("burst \"") + member + "\": " + j[member].dump() + " is out of range" +
                (std::is_integral_v<std::decay_t<decltype(slot)>> ? " or not a whole number" : ""));
    };
    b = ParticleBurst{};
    read("time", b.time);
    read("count", b.count);
    read("cycles", b.cycles);
    read("interval", b.interval);
    if (b.count < 0 || b.cycles < 0 || b.interval <= 0.0f || b.time < 0.0f)
        throw std::runtime_error(
            "burst: time, count and cycles must not be negative and interval must be above 0");
    if (b.count > ParticleSystem::kMaxParticleCount || b.cycles > ParticleSystem::kMaxParticleCount)
        throw std::runtime_error("burst: count and cycles must be at most " +
                                 std::to_string(ParticleSystem::kMaxParticleCount));
}

float ParticleSystem::Rng::Next01() {
    // xorshift32: small, fast, and the same on every platform
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top 24 bits divided by 2^24 give a value in [0, 1) that float holds exactly.
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::Fields(FieldVisitor& v) {
    v.Field("duration", duration);
    v.Field("looping", looping);
    v.Field("playOnAwake", playOnAwake);
    v.Field("startLifetime", startLifetime);
    v.Field("startSpeed", startSpeed);
    v.Field("startSize", startSize);
    v.Field("startColor", startColor);
    v.Field("gravityModifier", gravityModifier);
    v.Field("maxParticles", maxParticles);
    v.Field("simulationSpace", simulationSpace);
    v.Field("stopAction", stopAction);
    v.Field("randomSeed", randomSeed);
    v.Field("emissionEnabled", emissionEnabled);
    v.Field("rateOverTime", rateOverTime);
    v.Field("bursts", bursts);
    v.Field("shape", shape);
    v.Field("shapeAngle", shapeAngle);
    v.Field("shapeRadius", shapeRadius);
    v.Field("material", material);
    if (v.Reading()) {
        if (maxParticles < 0 || maxParticles > kMaxParticleCount)
            v.Fail("maxParticles", "must be 0.." + std::to_string(kMaxParticleCount));
        if (duration < kMinDuration) v.Fail("duration", "must be at least 0.05 seconds");
    }
}

// Brings the pool to the current maxParticles. Shrinking it cuts off the live particles beyond the
// new size.
void ParticleSystem::EnsurePool() {
    const auto cap = static_cast<std::size_t>(std::max(0, maxParticles));
    if (pool_.size() != cap) {
        pool_.resize(cap);
        count_ = std::min(count_, cap);
    }
}

void ParticleSystem::Awake() {
    EnsurePool();
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) PlaySelf();
}

// Dropping stopPending_ as well means that a disabled system does not run its stop action later.
void ParticleSystem::OnDisable() {
    count_ = 0;
    playing_ = emitting_ = stopPending_ = false;
}

void ParticleSystem::Systems(std::vector<ParticleSystem*>& out, bool withChildren) {
    out.clear();
    if (withChildren) GetComponentsInChildren<ParticleSystem>(out, true);
    // Guarantees that the system itself is in the list, whatever the search returned.
    if (std::find(out.begin(), out.end(), this) == out.end()) out.insert(out.begin(), this);
}

void ParticleSystem::Play(bool withChildren) {
    std::vector<ParticleSystem*> all;
    Systems(all, withChildren);
    for (ParticleSystem* p : all) p->PlaySelf();
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    std::vector<ParticleSystem*> all;
    Systems(all, withChildren);
    for (ParticleSystem* p : all) p->StopSelf(behavior);
}

void ParticleSystem::Clear(bool withChildren) {
    std::vector<ParticleSystem*> all;
    Systems(all, withChildren);
    for (ParticleSystem* p : all) p->count_ = 0;
}

// A one-shot system that has finished emitting can be restarted while its particles are still
// alive: they stay, and the pending stop is cancelled.
void ParticleSystem::PlaySelf() {
    EnsurePool();
    if (playing_ && emitting_) return;  // already running: playing again changes nothing
    playing_ = emitting_ = true;
    stopPending_ = false;
    time_ = 0.0f;
    emitCarry_ = 0.0f;
    // A non-zero randomSeed makes each play repeat the same random sequence. Xorshift cannot leave
    // a state of 0, so a zero draw is replaced by a fixed value.
    std::uint32_t seed = randomSeed != 0 ? randomSeed : Random::Next();
    rng_.state = seed != 0 ? seed : 0x9E3779B9u;
}

// Just a playing system gets a pending stop, so stopping an idle one does not trigger the stop
// action. The action waits for the next Step that finds no live particles, even when they are
// cleared here.
void ParticleSystem::StopSelf(ParticleStopBehavior behavior) {
    if (playing_) stopPending_ = true;
    playing_ = emitting_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) count_ = 0;
}

void ParticleSystem::Emit(int count) {
    EnsurePool();
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    // A full pool drops the new particle and keeps the old ones.
    if (count_ >= pool_.size()) return;
    glm::vec3 pos(0.0f), dir(0.0f, 0.0f, 1.0f);
    switch (shape) {
        case ParticleShape::Point:
            break;
        case ParticleShape::Sphere: {
            // a direction uniform on the sphere, a radius uniform in volume
            const float z = rng_.Next01() * 2.0f - 1.0f;
            const float a = rng_.Next01() * glm::two_pi<float>();
            const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
            dir = glm::vec3(s * std::cos(a), s * std::sin(a), z);
            // The cube root evens out the volume: a draw of 0.125 gives half the radius, which
            // encloses an eighth of the sphere.
            pos = dir * (shapeRadius * std::cbrt(rng_.Next01()));
            break;
        }
        case ParticleShape::Cone: {
            const float a = rng_.Next01() * glm::two_pi<float>();
            // The square root spreads the points evenly over the disc. The same factor scales the
            // tilt: with shapeAngle 30, a draw of 0.25 gives rr = 0.5, so half the radius and 15
            // degrees.
            const float rr = std::sqrt(rng_.Next01());
            const glm::vec3 radial(std::cos(a), std::sin(a), 0.0f);
            pos = radial * (shapeRadius * rr);
            const float tilt = glm::radians(std::clamp(shapeAngle, 0.0f, 90.0f)) * rr;
            dir = glm::vec3(0, 0, std::cos(tilt)) + radial * std::sin(tilt);
            break;
        }
    }
    // World particles are placed once, at birth, and do not follow the object; local ones get its
    // transform through SimulationToWorld.
    if (simulationSpace == SimulationSpace::World) {
        const Transform& t = transform();
        pos = t.TransformPoint(pos);
        dir = t.TransformDirection(dir);
    }
    Particle& p = pool_[count_++];
    p.position = pos;
    p.velocity = dir * startSpeed;
    p.size = startSize;
    p.color = startColor;
    p.age = 0.0f;
    p.lifetime = startLifetime;
}

// Covers the half-open span [from, to), so a burst exactly on a step boundary fires once, in the
// later step. Fractions of a particle wait in emitCarry_: at 10 per second a step of 1/60 s adds
// about 0.167, and the sixth step yields a particle.
void ParticleSystem::EmitUpTo(float from, float to) {
    if (!emissionEnabled || to <= from) return;
    // The small allowance keeps float steps (60 x 1/60 s) from losing the last particle of a second.
    emitCarry_ += rateOverTime * (to - from);
    if (emitCarry_ + 1e-4f >= 1.0f) {
        const float whole = std::floor(emitCarry_ + 1e-4f);
        emitCarry_ -= whole;
        for (int i = 0; i < static_cast<int>(whole); ++i) EmitOne();
    }
    const float cycleEnd = std::max(duration, kMinDuration);
    for (const ParticleBurst& b : bursts) {
        const float step = std::max(b.interval, 1e-4f);
        // cycles = 0 derives the number from the time left: with time 0.5, interval 1 and a cycle
        // of 5 s, 4.5 truncates to 4, and adding 1 makes 5 bursts, the last at 4.5 s.
        const int cycles = b.cycles > 0 ? b.cycles : static_cast<int>((cycleEnd - b.time) / step) + 1;
        for (int k = 0; k < cycles; ++k) {
            const float t = b.time + static_cast<float>(k) * step;
            if (t >= to) break;
            if (t >= from)
                for (int i = 0; i < b.count; ++i) EmitOne();
        }
    }
}

void ParticleSystem::Step(float dt) {
    if (dt < 0.0f) dt = 0.0f;
    // age, move and retire live particles (the last one fills a hole, so no shifting)
    glm::vec3 gravity(0.0f, -kGravity * gravityModifier, 0.0f);
    if (gravityModifier != 0.0f && simulationSpace == SimulationSpace::Local) {
        const Transform& t = transform();
        gravity = t.InverseTransformDirection(gravity);
        const glm::vec3 s = t.LossyScale();
        // SimulationToWorld multiplies by the scale again, so dividing here keeps the fall the
        // same in world units. An axis of scale 0 is left undivided.
        gravity /= glm::vec3(s.x != 0 ? s.x : 1, s.y != 0 ? s.y : 1, s.z != 0 ? s.z : 1);
    }
    for (std::size_t i = 0; i < count_;) {
        Particle& p = pool_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // i stays put, because this slot now holds a particle that has not been aged yet.
            p = pool_[--count_];
            continue;
        }
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }
    // Emission follows movement, so new particles keep age 0 until the next step.
    if (playing_ && emitting_) {
        const float cycle = std::max(duration, kMinDuration);
        float from = time_;
        time_ += dt;
        if (looping) {
            // A step may cross the end of the cycle, even several times. With a cycle of 5 s,
            // time_ 4.9 and dt 0.3 it emits for 4.9 to 5 and then for 0 to 0.2, so bursts at time
            // 0 fire again.
            while (time_ >= cycle) {
                EmitUpTo(from, cycle);
                time_ -= cycle;
                from = 0.0f;
            }
            EmitUpTo(from, time_);
        } else if (time_ >= cycle) {
            EmitUpTo(from, cycle);
            time_ = cycle;
            emitting_ = false;
            // playing_ stays set until the last particle is gone; the check below then ends the
            // play.
            stopPending_ = true;
        } else {
            EmitUpTo(from, time_);
        }
    }
    if (stopPending_ && count_ == 0) {
        // Cleared before Finish, so the action runs once per stop.
        stopPending_ = false;
        playing_ = false;
        Finish();
    }
}

// The span is taken as one Step, so particles emitted in it start at age 0 however long it is.
void ParticleSystem::Simulate(float seconds) {
    EnsurePool();
    Step(seconds);
}

void ParticleSystem::Update() {
    if (playing_ || count_ > 0 || stopPending_) Step(Time::DeltaTime());
}

void ParticleSystem::Finish() {
    switch (stopAction) {
        case ParticleStopAction::None:
            break;
        case ParticleStopAction::Disable:
            gameObject().SetActive(false);
            break;
        case ParticleStopAction::Destroy:
            engine::Destroy(&gameObject());
            break;
    }
}

glm::mat4 ParticleSystem::SimulationToWorld() const {
    return simulationSpace == SimulationSpace::Local ? transform().LocalToWorldMatrix() : glm::mat4(1.0f);
}

}  // namespace engine
