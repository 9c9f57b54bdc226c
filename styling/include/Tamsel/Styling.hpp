#pragma once
// The styling module's start-up: registers the palette module's and the game's styling
// component types and connects the configuration's screen-effect switches to the camera.

namespace Tamsel {

/// Call once at start-up.
void RegisterStylingTypes();

}  // namespace Tamsel
