#pragma once
// The ghost gameplay module: component registration and the level installer's bindings.
#include "engine/container.hpp"

namespace Wispfall {

/// Registers every gameplay component type for scene files, and hooks the gameplay bindings
/// into Tamsel::LevelInstaller (once).
void RegisterGameplayComponents();
/// The level scene's gameplay bindings, in the order the level installer makes them.
void InstallGameplayBindings(engine::DiContainer& c);

}  // namespace Wispfall
