#pragma once
// Pointer distances of the input schemes are measured in pixels of a 1080-pixel-wide screen,
// as the virtual joystick's travel is: a script or a finger covering the same share of the
// screen gives the same thresholds and the same movement on a phone, in a 540-wide window and
// headless. Positions handed to the UI (gesture hints) stay in the screen's own pixels.
#include <glm/vec2.hpp>

#include "engine/input.hpp"

namespace Tamsel {

/// Width of the screen the input schemes' pixel values are given for.
inline constexpr float kReferenceScreenWidth = 1080.0f;

/// Reference pixels per screen pixel on the current screen.
inline float ReferencePixelScale() {
    const int width = engine::Input::ScreenWidth();
    return width > 0 ? kReferenceScreenWidth / static_cast<float>(width) : 1.0f;
}

/// A movement in screen pixels, in reference pixels.
inline glm::vec2 ToReferencePixels(glm::vec2 screenPixels) {
    return screenPixels * ReferencePixelScale();
}

}  // namespace Tamsel
