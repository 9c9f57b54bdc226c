#pragma once
// The haptics front: every haptic the game plays goes through PlayHaptic, which honours the
// configuration's haptics switch and the device's support. A plain object the game installer
// binds as one shared instance.
#include "engine/container.hpp"
#include "engine/haptics/haptics.hpp"

namespace Tamsel {

struct GameConfig;

class HapticsManager : public engine::Injectable {
  public:
    HapticsManager() = default;
    ~HapticsManager() override;
    HapticsManager(const HapticsManager&) = delete;
    HapticsManager& operator=(const HapticsManager&) = delete;

    /// Takes the configuration and routes the feedback players' haptics through this front.
    void Inject(engine::DiContainer& c) override;
    /// Test seam: the injected configuration (null stands for a missing one).
    void SetGameConfig(GameConfig* config) { _gameConfig = config; }
    /// Plays one haptic when the configuration turns haptics on and the device supports them.
    void PlayHaptic(engine::HapticType hapticType);
    /// Makes this front the handler of every feedback player's haptic effects.
    void RouteFeedbackPlayers();

  private:
    GameConfig* _gameConfig = nullptr;
};

}  // namespace Tamsel
