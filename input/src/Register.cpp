/*
 * Registers the input module's component types by name, after the engine's physics and UI
 * components. The input schemes themselves, such as SwerveInput and TapDragInput, are absent
 * because they are plain objects that their installers bind in the container.
 */
#include "Tamsel/Input.hpp"
#include "engine/physics/components.hpp"
#include "engine/ui/ui.hpp"

namespace Tamsel {

void RegisterInputTypes() {
    // The engine types the lab and the schemes' scenes hold (colliders, gesture listeners, views).
    engine::RegisterPhysicsComponents();
    engine::ui::RegisterUiComponents();

    // The swerve, swipe and tap names repeat the strings their classes pass to WF_COMPONENT, so a
    // rename must change both places. This installer lives outside the Tamsel namespace, hence the
    // unprefixed name.
    engine::ComponentRegistry::Register<::SwerveInputInstaller>("SwerveInputInstaller");
    engine::ComponentRegistry::Register<SwerveInputMovement>("Tamsel::SwerveInputMovement");
    engine::ComponentRegistry::Register<SwerveInputRotate>("Tamsel::SwerveInputRotate");
    engine::ComponentRegistry::Register<SwipeInputInstaller>("Tamsel::SwipeInputInstaller");
    engine::ComponentRegistry::Register<SwipeInput>("Tamsel::SwipeInput");
    engine::ComponentRegistry::Register<SwipeGestureView>("Tamsel::SwipeGestureView");
    engine::ComponentRegistry::Register<TapDragInputInstaller>("Tamsel::TapDragInputInstaller");
    engine::ComponentRegistry::Register<TapPositionInstaller>("Tamsel::TapPositionInstaller");
    engine::ComponentRegistry::Register<TapTransformInstaller>("Tamsel::TapTransformInstaller");
    engine::ComponentRegistry::Register<::PullReleaseInputInstaller>("PullReleaseInputInstaller");
    engine::ComponentRegistry::Register<::SelectorInputInstaller>("SelectorInputInstaller");
    engine::ComponentRegistry::Register<InputLabTracer>("Tamsel::InputLabTracer");
    engine::ComponentRegistry::Register<InputLabKeys>("Tamsel::InputLabKeys");
}

}  // namespace Tamsel
