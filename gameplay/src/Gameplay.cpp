/*
 * Connects the gameplay classes to the engine in two ways: component classes are registered under
 * string names, and the dependency container is told where to look for each type that an Inject
 * method asks for. RegisterGameplayComponents is the entry point; as its last step it hands
 * InstallGameplayBindings to the level installer, which gets the function itself and not its
 * result. A class that others inject needs a binding as well as a registration.
 */
#include "Wispfall/Gameplay.hpp"

#include "Tamsel/Installers.hpp"
#include "Wispfall/Capture.hpp"
#include "Wispfall/Ghost.hpp"
#include "Wispfall/Keys.hpp"
#include "Wispfall/Markers.hpp"
#include "Wispfall/Player.hpp"
#include "Wispfall/SourceControl.hpp"
#include "Wispfall/Stages.hpp"
#include "engine/audio/audio.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/walker.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/rig.hpp"
#include "engine/serialize.hpp"
#include "engine/virtual_joystick.hpp"

namespace Wispfall {

// Most lookups start from the component that asks, so one binding serves many objects: a Ghost and
// a FinalControl both resolve Collider, and each gets the one beside it. Moving a component to
// another object in a template can therefore break its injection without any change in code.
void InstallGameplayBindings(engine::DiContainer& c) {
    // The level installer's table, after the level manager (and the confetti marker, which the
    // feedback module binds). The animation player has no component here yet.
    c.Bind<engine::Rigidbody>().FromComponentSibling();
    c.Bind<engine::AudioSource>().FromComponentSibling();
    c.Bind<engine::SkinnedMeshRenderer>().FromComponentInChildren();
    c.Bind<engine::Collider>().FromComponentSibling();
    c.Bind<engine::MeshRenderer>().FromComponentInChildren();
    c.Bind<engine::VirtualJoystick>().FromComponentInHierarchy();
    // Looked up across the hierarchy because the ghosts that ask for the player are not part of
    // the player's object.
    c.Bind<Player>().FromComponentInHierarchy();
    c.Bind<RotateToDirection>().FromComponentSibling();
    c.Bind<RandomRotation>().FromComponentSibling();
    c.Bind<engine::RigBuilder>().FromComponentSibling();
    c.Bind<engine::EnemyVision>().FromComponentSibling();
    // GhostBehaviour resolves its Ghost through this, so the two belong on the same object.
    c.Bind<Ghost>().FromComponentSibling();
    // FlashDetector finds its KeysHolder this way and its SourceControl by the like binding below.
    // It has to sit beneath both for key pick-ups to work; since it uses TryResolve, a wrong place
    // in the hierarchy shows up only as a null.
    c.Bind<KeysHolder>().FromComponentInParents();
    c.Bind<GhostVisual>().FromComponentSibling();
    c.Bind<engine::WalkerController>().FromComponentSibling();
    c.Bind<SourceControl>().FromComponentInParents();
}

// The strings repeat the names given to WF_COMPONENT, as in Stages.hpp, so a renamed class must
// change in both places. A base class does not cover its derived ones: LevelBlock and
// StageLevelBlock each have their own line.
void RegisterGameplayComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<Player>("Wispfall::Player");
    ComponentRegistry::Register<CaptureScore>("Wispfall::CaptureScore");
    ComponentRegistry::Register<FingerJoystickListener>("Wispfall::FingerJoystickListener");
    ComponentRegistry::Register<CustomCamera>("Wispfall::CustomCamera");
    ComponentRegistry::Register<SourceControl>("Wispfall::SourceControl");
    ComponentRegistry::Register<PlayerCatchMultiplier>("Wispfall::PlayerCatchMultiplier");
    ComponentRegistry::Register<Ghost>("Wispfall::Ghost");
    ComponentRegistry::Register<GhostBehaviour>("Wispfall::GhostBehaviour");
    ComponentRegistry::Register<GhostVisual>("Wispfall::GhostVisual");
    ComponentRegistry::Register<RotateToDirection>("Wispfall::RotateToDirection");
    ComponentRegistry::Register<RandomRotation>("Wispfall::RandomRotation");
    ComponentRegistry::Register<FlashDetector>("Wispfall::FlashDetector");
    ComponentRegistry::Register<GhostsControl>("Wispfall::GhostsControl");
    ComponentRegistry::Register<FinalControl>("Wispfall::FinalControl");
    ComponentRegistry::Register<Key>("Wispfall::Key");
    ComponentRegistry::Register<KeysHolder>("Wispfall::KeysHolder");
    ComponentRegistry::Register<LockedDoor>("Wispfall::LockedDoor");
    ComponentRegistry::Register<CurrencyTag>("Wispfall::CurrencyTag");
    ComponentRegistry::Register<GemsController>("Wispfall::GemsController");
    ComponentRegistry::Register<PlayerSensor>("Wispfall::PlayerSensor");
    ComponentRegistry::Register<GemGenerator>("Wispfall::GemGenerator");
    ComponentRegistry::Register<LevelBlock>("Wispfall::LevelBlock");
    ComponentRegistry::Register<StageLevelBlock>("Wispfall::StageLevelBlock");
    ComponentRegistry::Register<StagesGenerator>("Wispfall::StagesGenerator");
    ComponentRegistry::Register<FinishTrigger>("Wispfall::FinishTrigger");
    ComponentRegistry::Register<PlayerWinSensor>("Wispfall::PlayerWinSensor");
    ComponentRegistry::Register<BlocksGenerator>("Wispfall::BlocksGenerator");
    ComponentRegistry::Register<PopMarker>("Wispfall::PopMarker");
    ComponentRegistry::Register<CaptureRing>("Wispfall::CaptureRing");
    // Only the function's address is passed on; the bindings are made when it is called with a
    // container.
    Tamsel::LevelInstaller::AddBindings("Wispfall", &InstallGameplayBindings);
}

}  // namespace Wispfall
