#pragma once
// The dependency-injection container: bindings, injection, contexts and installers.
#include "engine/container/context.hpp"
#include "engine/container/di_container.hpp"
