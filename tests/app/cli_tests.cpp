// The `wispfall` command's option checks, through the real executable.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
int Wispfall(const std::string& args, const fs::path& data) {
    const std::string command = std::string(WF_WISPFALL_BIN) + " --headless --quiet --data-dir '" +
                                data.string() + "' --assets '" + WF_SOURCE_DIR + "/assets' " + args +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

TEST(CommandLine, OutOfRangeOptionsAreRefusedWithExitOne) {
    const fs::path data = fs::temp_directory_path() / ("wispfall-cli-" + std::to_string(::getpid()));
    fs::create_directories(data);
    const std::vector<std::string> refused = {
        "--scene 99999999999", "--step 1e8",  "--step nan",      "--step -0.5",   "--step 0",
        "--step inf",          "--frames -5", "--max-frames -1", "--seconds nan", "--seconds -1",
    };
    for (const std::string& args : refused) EXPECT_EQ(Wispfall(args, data), 1) << args;
    EXPECT_EQ(Wispfall("--scene Demo --frames 2 --step 0.5", data), 0);
    EXPECT_EQ(Wispfall("--scene Demo --frames 0", data), 0);
    fs::remove_all(data);
}

#ifdef WF_WINDOW_COMMAND_SPLIT
namespace {
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(("{ " + command + "; } 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}
}  // namespace

// A headless start must not load the window's libraries; the window lives in wispfall-window.
TEST(CommandLine, TheCommandLinksNoWindowOrSoundDeviceLibraries) {
    const std::string libraries = Output(std::string("ldd ") + WF_WISPFALL_BIN);
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* window : {"libSDL2", "libX11", "libGL", "libepoxy", "libpulse", "libasound"})
        EXPECT_EQ(libraries.find(window), std::string::npos) << window << " in\n" << libraries;
}

// Without wispfall-window beside it, a run that wants a window says so and plays headless;
// one that asked for screenshots (which need the window) is refused.
TEST(CommandLine, AMissingWindowCommandIsNamedAndTheRunGoesOnHeadless) {
    const fs::path dir = fs::temp_directory_path() / ("wispfall-alone-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path alone = dir / "wispfall";
    fs::copy_file(WF_WISPFALL_BIN, alone, fs::copy_options::overwrite_existing);
    const std::string run = "DISPLAY=:9999 '" + alone.string() + "' --data-dir '" + (dir / "data").string() +
                            "' --assets '" + WF_SOURCE_DIR + "/assets' --scene Demo --frames 2";
    const std::string said = Output(run + "; echo exit=$?");
    EXPECT_NE(said.find("cannot start the windowed player " + (dir / "wispfall-window").string() +
                        ": No such file or directory; running headless"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("exit=0"), std::string::npos) << said;
    const std::string shots = Output(run + " --screenshot '" + (dir / "x.png").string() + "'; echo exit=$?");
    EXPECT_NE(shots.find("screenshots need a window, and cannot start the windowed player"),
              std::string::npos)
        << shots;
    EXPECT_NE(shots.find("exit=1"), std::string::npos) << shots;
    fs::remove_all(dir);
}
#endif
