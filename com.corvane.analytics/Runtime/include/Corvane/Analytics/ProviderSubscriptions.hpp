#pragma once
// The event wiring every analytics provider shares: one subscription to each of the manager's
// four streams, routed to the provider's handlers of the same names.
#include <optional>
#include <string>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "engine/rx.hpp"

namespace Corvane::Analytics {

class ProviderSubscriptions {
  public:
    /// Subscribes `provider`'s OnGameStarted, OnGameFinished and both OnCustomEvent handlers.
    template <class Provider>
    void Subscribe(AnalyticsManager& manager, Provider& provider) {
        _gameStarted = manager.GameStartedEvents().Subscribe(
            [&provider](const std::string& level) { provider.OnGameStarted(level); });
        _gameFinished = manager.GameFinishedEvents().Subscribe(
            [&provider](const GameFinishedEvent& finished) { provider.OnGameFinished(finished); });
        _customEvent = manager.CustomEvents().Subscribe(
            [&provider](const std::optional<std::string>& name) { provider.OnCustomEvent(name); });
        _customValueEvent = manager.CustomValueEvents().Subscribe(
            [&provider](const CustomValueEvent& event) { provider.OnCustomEvent(event); });
    }
    /// Ends the four subscriptions.
    void Dispose() {
        _gameStarted.Dispose();
        _gameFinished.Dispose();
        _customEvent.Dispose();
        _customValueEvent.Dispose();
    }

  private:
    engine::rx::Disposable _gameStarted;
    engine::rx::Disposable _gameFinished;
    engine::rx::Disposable _customEvent;
    engine::rx::Disposable _customValueEvent;
};

}  // namespace Corvane::Analytics
