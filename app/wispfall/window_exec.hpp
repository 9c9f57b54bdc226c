#pragma once
// The native `wispfall` command links no SDL, X11, GL or sound-device library, so a headless
// run does not pay for loading them. A window session runs `wispfall-window` instead: the
// same command built with the player, started from the same folder with the same arguments.
#include "run.hpp"
#include "windowed.hpp"

namespace wispfall {

/// The file name of the windowed command beside this one.
inline constexpr const char* kWindowCommand = "wispfall-window";

/// True when a window should be tried: not --headless and a display is configured.
bool WantWindow(bool headlessFlag);
/// Replaces this process with `wispfall-window` and the same arguments. Returns only when
/// that command cannot be started: then it says why and runs headless (or, when screenshots
/// were asked for, which need the window, returns kBadArguments).
int RunWindowed(int argc, char** argv, const RunOptions& options, const WindowedOptions& window);

}  // namespace wispfall
