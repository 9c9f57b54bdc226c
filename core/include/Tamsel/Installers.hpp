#pragma once
// The game's installers. GameInstaller belongs to the project context (it lives as long as the
// game runs): it creates the shared services and declares the level and presentation signals.
// LevelInstaller runs in each level scene, UIInstaller in the "UI" scene.
#include "engine/container.hpp"

namespace Tamsel {

class GameInstaller : public engine::Installer {
public:
    void InstallBindings() override;
};

class LevelInstaller : public engine::Installer {
public:
    void InstallBindings() override;
};

class UIInstaller : public engine::Installer {
public:
    void InstallBindings() override;
};

/// Registers the installers and components of the game flow core.
void RegisterCoreTypes();

}  // namespace Tamsel
