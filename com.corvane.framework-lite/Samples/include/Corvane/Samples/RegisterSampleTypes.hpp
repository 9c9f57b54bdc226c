#pragma once
// Registration of the framework samples' component types with the scene loader.

namespace Corvane::Samples {

/// Registers every sample component and the template installers so scene files can name them.
void RegisterSampleTypes();

}  // namespace Corvane::Samples
