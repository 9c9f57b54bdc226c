/*
 * Builds a per-test directory tree and points the engine's process-wide paths at it, so code under
 * test finds its data and assets there without being passed a path. SetUp empties and creates the
 * tree and clears the console; WriteSettings and ConsoleHasError rely on that. TearDown undoes the
 * rename hook and deletes the tree.
 */
#pragma once
// Shared fixture for the save store tests: a fresh persistent data directory and assets folder
// per test, console echo off, and small file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "Corvane/Lite/Utils/AtomicFile.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace savetest {
namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// The file's bytes with every timestamp value replaced by TS, so whole files can be compared.
inline std::string WithoutTimestamps(const std::string& bytes) {
    static const std::regex stamp(R"("_timestamp":"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d")");
    return std::regex_replace(bytes, stamp, R"("_timestamp":"TS")");
}

class SaveDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests have a slash in their names, which would otherwise split the
        // directory name into nested folders.
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = fs::temp_directory_path() / ("wf-save-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root);
        data = root / "data";
        assets = root / "assets";
        fs::create_directories(data);
        fs::create_directories(assets / "Resources" / "Corvane");
        engine::Paths::SetPersistentDataPath(data);
        engine::Paths::SetAssetsPath(assets);
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
    }
    void TearDown() override {
        // The hook is static, so one left set by a test would still run during the next test's
        // saves.
        Corvane::Lite::Utils::AtomicFile::SetBeforeRenameHook({});
        fs::remove_all(root);
    }

    void WriteSettings(const std::string& json) {
        WriteFile(assets / "Resources/Corvane/FrameworkSettings.json", json);
    }

    // Matches by substring and skips lines below or above Error, so a warning with the same text
    // does not count.
    bool ConsoleHasError(const std::string& fragment) const {
        for (const auto& line : engine::Console::Lines())
            if (line.level == engine::LogLevel::Error && line.text.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    fs::path root, data, assets;
};

}  // namespace savetest
