/*
 * Enters the three actor component types in the component registry, each under a fixed name
 * string.
 */
#include "engine/actor/actor.hpp"

namespace engine {

void RegisterActorComponents() {
    ComponentRegistry::Register<AnimationPlayer>("Engine::AnimationPlayer");
    ComponentRegistry::Register<PhysicsPuppet>("Engine::PhysicsPuppet");
    ComponentRegistry::Register<TriggerEvent>("Engine::TriggerEvent");
}

}  // namespace engine
