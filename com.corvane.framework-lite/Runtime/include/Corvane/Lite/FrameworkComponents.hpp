#pragma once
// Registration of the framework's component types with the scene loader.

namespace Corvane::Lite {

/// Registers the framework's component types (and the video player the bootstrap scene uses)
/// so scene files can name them. The app calls it once at start-up.
void RegisterFrameworkComponents();

}  // namespace Corvane::Lite
