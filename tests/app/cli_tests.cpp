// The `wispfall` command's option checks, through the real executable.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
