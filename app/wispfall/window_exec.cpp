#include "window_exec.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace wispfall {

// The same test as the player's (player::Window::DisplayConfigured), which cannot be linked
// here without SDL.
bool WantWindow(bool headless) {
    if (headless) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int RunWindowed(int argc, char** argv, const RunOptions& o, const WindowedOptions& w) {
    (void)argc;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string reason;
    if (ec) {
        reason = "cannot find this command's folder (" + ec.message() + ")";
    } else {
        const std::filesystem::path window = self.parent_path() / kWindowCommand;
        // argv[0] stays as given, so the window command names itself as this one did.
        ::execv(window.c_str(), argv);
        reason = "cannot start the windowed player " + window.string() + ": " + std::strerror(errno);
    }
    if (!w.screenshot.empty()) {
        std::fprintf(stderr, "wispfall: screenshots need a window, and %s\n", reason.c_str());
        return kBadArguments;
    }
    std::fprintf(stderr, "wispfall: %s; running headless\n", reason.c_str());
    return RunHeadless(o);
}

}  // namespace wispfall
