#pragma once
// The framework template's scene installers: the save store and message broker, and the
// analytics manager.
#include <memory>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Corvane/Lite/Utils/ISaveSystem.hpp"
#include "engine/container.hpp"
#include "engine/serialize.hpp"

namespace Corvane::GameName {

/// Binds ISaveSystem to a new "SaveData" store (cooldown 1.0 s, no digest) and the message
/// broker to the process-wide broker. The store is also registered with the service locator
/// (for code the container does not reach, such as the debug options) until this installer's
/// scene goes.
class GameInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Corvane::GameName::GameInstaller")
    /// Creates the store, makes the two bindings and registers the store with the locator.
    void InstallBindings() override;
    /// The store made by the last installation (null before it).
    Lite::Utils::ISaveSystem* SaveSystem() const { return _saveSystem.get(); }

  private:
    // Shared with the container, which keeps the store for as long as the bindings live.
    std::shared_ptr<Lite::Utils::ISaveSystem> _saveSystem;
};

/// Creates the analytics manager from the analytics settings and both service wrappers, binds
/// it and initialises it with consent and the persistent user identifier. When a parent
/// context already binds a manager (the game's own installer), it binds nothing, so the
/// process keeps one manager.
class AnalyticsInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Corvane::GameName::AnalyticsInstaller")
    /// Creates, binds and initialises the manager (or leaves the one already bound).
    void InstallBindings() override;
    /// The manager this installer created; null when it used the one already bound.
    Analytics::AnalyticsManager* Manager() const { return _analyticsManager.get(); }

  private:
    std::shared_ptr<Analytics::AnalyticsManager> _analyticsManager;
};

}  // namespace Corvane::GameName
