#pragma once
// The camera module in one include, and its component registration.
#include "engine/cameras/camera_brain.hpp"
#include "engine/cameras/camera_state_machine.hpp"
#include "engine/cameras/virtual_camera.hpp"

namespace engine {

/// Registers "Engine::VirtualCamera", "Engine::CameraBrain" and "Engine::CameraStateMachine" for scene files.
void RegisterCameraComponents();

}  // namespace engine
