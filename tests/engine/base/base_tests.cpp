/*
 * Checks that a seed fixes the random stream and its ranges, and that console lines land in both
 * the console's memory and the captured trace.
 */
#include <gtest/gtest.h>

#include "engine/console.hpp"
#include "engine/random.hpp"
#include "engine/trace.hpp"

using namespace engine;

TEST(Random, SameSeedSameStreamAndRangesHoldTheirEnds) {
    Random::InitState(42);
    std::vector<int> first;
    for (int i = 0; i < 100; ++i) first.push_back(Random::Range(5, 21));
    Random::InitState(42);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 100; ++i) {
        const int v = Random::Range(5, 21);
        EXPECT_EQ(v, first[static_cast<size_t>(i)]);
        EXPECT_GE(v, 5);
        EXPECT_LT(v, 21);
        sawLow |= v == 5;
        // The upper bound is left out for integers, so 20 is the highest value of Range(5, 21).
        sawHigh |= v == 20;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    // An empty range gives back its bound.
    EXPECT_EQ(Random::Range(3, 3), 3);
    for (int i = 0; i < 1000; ++i) {
        const float f = Random::Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        // For floats the upper end is allowed.
        EXPECT_LE(f, 1.0f);
    }
}

TEST(ConsoleAndTrace, LinesReachMemoryAndTrace) {
    Console::SetEcho(false);
    Console::ClearLines();
    Trace::SetCapture(true);
    Trace::ClearLines();
    Console::Warning("careful");
    Console::Log("hello");
    ASSERT_EQ(Console::Lines().size(), 2u);
    EXPECT_EQ(Console::Lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(Console::Contains("hell"));
    auto logs = Trace::Find("log");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1]["fields"]["text"], "hello");
    // The trace names a line by its level, in lower case.
    EXPECT_EQ(logs[0]["name"], "warning");
    Trace::Close();
    // Closing also ends the capture.
    EXPECT_FALSE(Trace::Enabled());
}
