#pragma once
// Keys and locks, gems and the gem layout tool.
#include <functional>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/animation_curve.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/serialize.hpp"
#include "engine/tween.hpp"

namespace engine {
class SignalBus;
}
namespace Tamsel {
class StorageManager;
struct GameConfig;
}  // namespace Tamsel

namespace Wispfall {

/// A key: lying in the level, flying into the source, or carried above the player.
class Key : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::Key")
    float moveSpeed = 5.0f;  ///< flight speed (units/s)

    void Fields(engine::FieldVisitor& v) override { v.Field("moveSpeed", moveSpeed); }
    /// Pops, shrinks and flies to the target's current position; onReached once within 1 unit.
    void MoveToMovingTarget(engine::Transform* target, std::function<void()> onReached);
    /// Calls onReached at once (if given).
    void MoveToTarget(const std::function<void()>& onReached);
    /// True once picked up (its flight has started; it cannot be picked up again).
    bool Taken() const { return _taken; }

  private:
    engine::Routine Fly(engine::Ref<engine::Transform> target, std::function<void()> onReached);
    engine::Sequence _captureSequence;
    bool _taken = false;
};

/// The row of keys the player carries.
class KeysHolder : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::KeysHolder")
    engine::Ref<engine::Transform> keysRoot;
    engine::Template keyTopTemplate;
    float keysSeparation = 0.3f;

    void Fields(engine::FieldVisitor& v) override;
    /// Takes the signal bus (optional) to report the count of keys carried to the HUD.
    void Inject(engine::DiContainer& c) override;
    /// Adds a carried key (a copy of keyTopTemplate under keysRoot).
    void AddKey();
    /// Removes the last carried key; throws std::out_of_range when none is carried.
    void RemoveKey();
    /// True when at least one key is carried.
    bool HasKey() const { return !_keysOnTop.empty(); }
    /// The carried keys, oldest first (entries read null once their key is destroyed).
    const std::vector<engine::Ref<Key>>& KeysOnTop() const { return _keysOnTop; }

  private:
    void ReportCount();
    engine::SignalBus* _signalBus = nullptr;
    float _lastLocalX = 0.0f;
    float _lastLocalXParent = 0.0f;
    std::vector<engine::Ref<Key>> _keysOnTop;
};

/// Something a key opens.
class ILock {
  public:
    virtual ~ILock() = default;
    /// Opens the lock; a given key is used up (destroyed).
    virtual void Unlock(Key* key) = 0;
    /// True while locked.
    virtual bool Locked() = 0;
};

/// A door that swings open once unlocked. Its collider carries the tag "Collectible".
class LockedDoor : public engine::Component, public ILock {
  public:
    WF_COMPONENT("Wispfall::LockedDoor")
    engine::Ref<engine::Transform> door;
    engine::Ref<engine::Transform> lockMesh;
    engine::Template brokenLockMesh;

    void Fields(engine::FieldVisitor& v) override;
    void Unlock(Key* key) override;
    bool Locked() override { return _locked; }

  private:
    bool _locked = true;
};

/// Marks a gem.
class CurrencyTag : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::CurrencyTag")
};

/// Shows or hides the gems below it at creation, by GameSettings.useGems.
class GemsController : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::GemsController")
    void Inject(engine::DiContainer& c) override;
    /// The gems found at creation.
    const std::vector<engine::Ref<CurrencyTag>>& CurrencyTags() const { return _currencyTags; }

  protected:
    void Awake() override;

  private:
    Tamsel::GameConfig* _gameConfig = nullptr;
    std::vector<engine::Ref<CurrencyTag>> _currencyTags;
};

/// Collects gems the player walks into.
class PlayerSensor : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::PlayerSensor")
    void Inject(engine::DiContainer& c) override;
    void OnTriggerEnter(engine::Component& other) override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    Tamsel::StorageManager* _storageManager = nullptr;
};

/// Designer tool: gem positions along a curve.
class GemGenerator : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::GemGenerator")
    int numCurrency = 10;
    float zSpread = 5.0f;
    float xSpreadFactor = 5.0f;
    float endClip = 1.0f;
    float frontClip = 0.0f;
    bool mirror = false;
    float separation = 2.0f;
    engine::AnimationCurve curve;
    engine::Template currencyTemplate;

    void Fields(engine::FieldVisitor& v) override;
    /// Computes the gem positions (world) into Points().
    void InitWithDefault();
    /// Does nothing.
    void Generate() {}
    /// The computed positions.
    const std::vector<glm::vec3>& Points() const { return _points; }

  private:
    std::vector<glm::vec3> _points;
};

}  // namespace Wispfall
