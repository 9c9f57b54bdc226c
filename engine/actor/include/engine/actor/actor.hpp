#pragma once
// Character pieces: the animation player with its clip assets, the physics puppet, and
// trigger events that fire named signals or methods.
#include "engine/actor/animation.hpp"
#include "engine/actor/puppet.hpp"
#include "engine/actor/trigger_event.hpp"

namespace engine {
/// Registers "Engine::AnimationPlayer", "Engine::PhysicsPuppet" and "Engine::TriggerEvent".
void RegisterActorComponents();
}  // namespace engine
