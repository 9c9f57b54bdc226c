#pragma once
// A temporary persistent data directory per test and helpers to read the outboxes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/rx.hpp"
#include "engine/trace.hpp"

namespace game_analytics_test {
namespace fs = std::filesystem;

inline std::vector<std::string> ReadLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> ConsoleTexts() {
    std::vector<std::string> texts;
    for (const auto& line : engine::Console::Lines()) texts.push_back(line.text);
    return texts;
}

/// Runs one frame of the main-thread scheduler (posted work, such as client callbacks).
inline void Frame() {
    engine::rx::MainThread::Update(1.0f / 60.0f, 1.0f / 60.0f);
}

class DataDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        engine::Trace::SetCapture(true);
        engine::Trace::ClearLines();
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("wf-game-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
        original_ = engine::Paths::PersistentDataPath();
        engine::Paths::SetPersistentDataPath(dir_);
        // Leaves nothing queued by an earlier test in the process-wide queue.
        Corvane::Analytics::AnalyticsManager drain(Corvane::Analytics::AnalyticsSettings{}, nullptr, nullptr);
        drain.PublisherInitialize(true);
    }
    void TearDown() override {
        Frame();  // runs any client callback still posted while this test's clients exist
        engine::Trace::Close();
        engine::Paths::SetPersistentDataPath(original_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    fs::path original_;
};

}  // namespace game_analytics_test
