#pragma once
// The feedback and camera module in one include, and its registration.
#include "Tamsel/AudioManager.hpp"
#include "Tamsel/ButtonSound.hpp"
#include "Tamsel/CameraAnimator.hpp"
#include "Tamsel/FeedbackManager.hpp"
#include "Tamsel/HapticsManager.hpp"

namespace Tamsel {

/// Registers the feedback and camera component types for scene files and hooks the haptics
/// front and the confetti marker into the game and level installers. Call once at start-up.
void RegisterFeedbackTypes();

}  // namespace Tamsel
