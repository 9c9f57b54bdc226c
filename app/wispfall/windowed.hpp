#pragma once
// The window mode of the `wispfall` command (built when WF_BUILD_PLAYER is on).
#include <string>
#include <vector>

#include "run.hpp"

namespace wispfall {

struct WindowedOptions {
    std::string screenshot;                     // file or pattern ("shot-%d.png")
    std::vector<std::string> screenshotFrames;  // "30", "10,20,30"
    std::vector<std::string> screenshotTimes;   // wall-clock seconds: "3.0,6.0"
    bool debugDraw = false;
    bool stats = false;
    bool noPacing = false;
    bool debugPanel = false;  // show the debug panel from the first frame
    bool fixedStep = false;  // --step was given: advance by it even in a window
    int width = 540;
    int height = 960;
    std::string font;
    std::string fontBold;
};

/// True when a window should be tried: not --headless and a display is configured.
bool WantWindow(bool headlessFlag);
/// Runs in a window; when the window cannot open, says why and runs headless instead
/// (unless screenshots were asked for, which need the window: exit code kBadArguments).
int RunWindowed(RunOptions options, const WindowedOptions& window);

}  // namespace wispfall
