#pragma once
// The input schemes in one include, and their registration.
#include "Tamsel/InputLab.hpp"
#include "Tamsel/InputScale.hpp"
#include "Tamsel/PullReleaseInput.hpp"
#include "Tamsel/SelectorInput.hpp"
#include "Tamsel/SwerveInput.hpp"
#include "Tamsel/SwipeInput.hpp"
#include "Tamsel/TapDragInput.hpp"
#include "Tamsel/TapPosition.hpp"
#include "Tamsel/TapTransform.hpp"

namespace Tamsel {

/// Registers the schemes' components and installers for scene files. Call once at start-up.
void RegisterInputTypes();

}  // namespace Tamsel
