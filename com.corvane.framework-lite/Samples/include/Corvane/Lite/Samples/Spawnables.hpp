#pragma once
// Things the factory sample makes: a plain monster, a scene monster made by the container's
// factory on a new object, and a hero whose health is kept in the save store.
#include "Corvane/Lite/Samples/Logging.hpp"
#include "Corvane/Lite/Utils/ISaveSystem.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Lite::Samples {

class ISpawnable {
  public:
    virtual ~ISpawnable() = default;
    /// Logs a hit.
    virtual void Hit() = 0;
    /// Logs a heal of `points`.
    virtual void Heal(int points) = 0;
};

/// The container's factory of spawnables without parameters.
class SpawnableFactory : public engine::Factory<ISpawnable> {};

/// A spawnable that is a plain object.
class SpawnableMonster final : public ISpawnable, public engine::Injectable {
  public:
    /// Takes the logger.
    void Construct(ILogger& logger) { _logger = &logger; }
    /// Asks the container for Construct's logger.
    void Inject(engine::DiContainer& c) override { c.Call(this, &SpawnableMonster::Construct); }
    /// Logs "Monster hits".
    void Hit() override;
    /// Logs "Monster heals: " and the points.
    void Heal(int points) override;

  private:
    ILogger* _logger = nullptr;
};

/// A spawnable living on a scene object.
class SampleSpawnableSceneMonster final : public engine::Component,
                                          public ISpawnable,
                                          public engine::Injectable {
  public:
    WF_COMPONENT("Corvane::Lite::Samples::SampleSpawnableSceneMonster")
    /// Takes the logger.
    void Construct(ILogger& logger) { _logger = &logger; }
    /// Asks the container for Construct's logger.
    void Inject(engine::DiContainer& c) override { c.Call(this, &SampleSpawnableSceneMonster::Construct); }
    /// Logs that the monster hits.
    void Hit() override;
    /// Logs that the monster heals by `points`.
    void Heal(int points) override;

  private:
    ILogger* _logger = nullptr;
};

/// A spawnable that heals at a speed and keeps its health under "LiteSamples_HeroHealth".
class SpawnableHero final : public ISpawnable, public engine::Injectable {
  public:
    /// The container's factory taking the heal speed.
    class Factory : public engine::Factory<float, SpawnableHero> {};

    /// A hero healing at `healSpeed` (points per second, shown only).
    explicit SpawnableHero(float healSpeed) : _healSpeed(healSpeed) {}
    /// Takes the logger and the save store.
    void Construct(ILogger& logger, Utils::ISaveSystem& saveSystem) {
        _logger = &logger;
        _saveSystem = &saveSystem;
    }
    /// Asks the container for Construct's services.
    void Inject(engine::DiContainer& c) override { c.Call(this, &SpawnableHero::Construct); }
    /// Logs "Hero hits".
    void Hit() override;
    /// Adds `points` to the stored health (default 100), saves it normally and logs both steps.
    void Heal(int points) override;
    /// The heal speed given at creation.
    float HealSpeed() const { return _healSpeed; }

  private:
    ILogger* _logger = nullptr;
    Utils::ISaveSystem* _saveSystem = nullptr;
    float _healSpeed = 0.0f;
};

}  // namespace Corvane::Lite::Samples
