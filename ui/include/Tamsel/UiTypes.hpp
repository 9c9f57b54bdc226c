#pragma once
// Start-up registration of the screens module.

namespace Tamsel {

/// Registers the engine UI types, every screen component and the UI installer's bindings.
void RegisterUiTypes();

}  // namespace Tamsel
