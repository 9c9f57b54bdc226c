#include "Tamsel/HapticsManager.hpp"

#include "Tamsel/GameConfig.hpp"
#include "engine/console.hpp"
#include "engine/feedback/feedback_player.hpp"

namespace Tamsel {

namespace {
// The front the feedback players currently call; feedback players are process-wide, the
// front lives with its container, so the handler must not outlive it.
HapticsManager* g_routed = nullptr;
}  // namespace

HapticsManager::~HapticsManager() {
    if (g_routed == this) {
        g_routed = nullptr;
        engine::FeedbackPlayer::SetHapticHandler(nullptr);
    }
}

void HapticsManager::Inject(engine::DiContainer& c) {
    _gameConfig = c.TryResolve<GameConfig>();
    RouteFeedbackPlayers();
}

void HapticsManager::RouteFeedbackPlayers() {
    g_routed = this;
    engine::FeedbackPlayer::SetHapticHandler([](engine::HapticType type) {
        if (g_routed) g_routed->PlayHaptic(type);
    });
}

void HapticsManager::PlayHaptic(engine::HapticType hapticType) {
    if (!_gameConfig) {
        engine::Console::Warning("GameConfig is null");
        return;
    }
    // No fallback to a plain vibration: a device without haptics plays nothing.
    if (_gameConfig->gameSettings.haptics && engine::Haptics::IsSupported())
        engine::Haptics::Play(hapticType);
}

}  // namespace Tamsel
