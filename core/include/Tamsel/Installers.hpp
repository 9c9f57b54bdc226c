#pragma once
// The game's installers. GameInstaller belongs to the project context (it lives as long as the
// game runs): it creates the shared services and declares the level and presentation signals.
// LevelInstaller runs in each level scene, UIInstaller in the "UI" scene.
#include <functional>
#include <string>

#include "engine/container.hpp"

namespace Tamsel {

class GameInstaller : public engine::Installer {
public:
    void InstallBindings() override;
    /// Binds the haptics front (the feedback module sets it; wf_core cannot link that module).
    static inline std::function<void(engine::DiContainer&)> presentationBindings;
    /// Adds bindings the project context makes after all of its own, so modules the core
    /// cannot link (the debug options) can reach the shared services. Same rules as
    /// LevelInstaller::AddBindings: in the order added, a second hook of a name replaces the first.
    static void AddBindings(const std::string& name, std::function<void(engine::DiContainer&)> bindings);
};

class LevelInstaller : public engine::Installer {
public:
    void InstallBindings() override;
    /// Adds bindings every level scene makes right after its own (the ghost gameplay adds its
    /// components this way, since the core cannot depend on it). Hooks run in the order added;
    /// adding again under the same name replaces the earlier hook.
    static void AddBindings(const std::string& name, std::function<void(engine::DiContainer&)> bindings);
};

class UIInstaller : public engine::Installer {
public:
    void InstallBindings() override;
    /// Binds the UI helpers (the screens module sets it; wf_core cannot link that module).
    static inline std::function<void(engine::DiContainer&)> uiBindings;
};

/// Registers the installers and components of the game flow core.
void RegisterCoreTypes();

}  // namespace Tamsel
