/*
 * Checks screenshots from the request to the file on disk. Text lists are parsed into frames or
 * times, ScreenshotPlan decides when a shot is due and what its file is called, and WritePng
 * stores the pixels. Asking about a frame changes nothing, but TakeTimed uses up the times it has
 * passed, so it must be called with advancing time.
 */
#include "player/screenshot.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>

using player::ScreenshotPlan;

TEST(ScreenshotNameTest, FrameDirectivesExpandAndOthersAreRefused) {
    EXPECT_EQ(player::FormatShotName("shot-%d.png", 7), "shot-7.png");
    EXPECT_EQ(player::FormatShotName("shot-%05d.png", 42), "shot-00042.png");
    EXPECT_EQ(player::FormatShotName("s%3d", 5), "s  5");
    EXPECT_EQ(player::FormatShotName("100%%-%d.png", 1), "100%-1.png");
    EXPECT_EQ(player::FormatShotName("plain.png", 3), "plain.png");
    // The refused patterns include other conversions, a lone % at the end, a length modifier and a
    // three-digit width.
    for (const char* bad : {"shot-%s.png", "%n", "%x", "shot-%", "%lld", "%123d"})
        EXPECT_THROW(player::FormatShotName(bad, 1), std::invalid_argument) << bad;
}

TEST(ScreenshotPlanTest, FramesSortedAndSeveralFramesGetNumberedFiles) {
    // The repeated 30 is dropped. Two frames remain, so each file gets its number before the
    // extension, while a plan with one frame keeps the name as given.
    ScreenshotPlan p("out/shot.png", {30, 10, 30});
    EXPECT_EQ(p.Frames(), (std::vector<long long>{10, 30}));
    EXPECT_TRUE(p.Wants(10));
    EXPECT_FALSE(p.Wants(20));
    EXPECT_EQ(p.FileFor(10), "out/shot-10.png");
    EXPECT_EQ(p.LastFrame(), 30);
    EXPECT_EQ(ScreenshotPlan("shot.png", {5}).FileFor(5), "shot.png");
    EXPECT_EQ(ScreenshotPlan("v1.0/shot", {1, 2}).FileFor(2),
              "v1.0/shot-2");  // a dot in a folder is not an extension
    // With neither frames nor times, the shot is taken at the end.
    EXPECT_TRUE(ScreenshotPlan("end.png", {}).AtEnd());
    EXPECT_THROW(ScreenshotPlan("a.png", {0}), std::invalid_argument);
    EXPECT_THROW(ScreenshotPlan("", {1}), std::invalid_argument);
}

TEST(ScreenshotPlanTest, FrameListsParseAndBadEntriesAreNamed) {
    // Commas and spaces both separate entries, and numbers keep the order typed; sorting is left
    // to the plan.
    EXPECT_EQ(player::ParseFrameList({"10,20", "30 40"}), (std::vector<long long>{10, 20, 30, 40}));
    try {
        player::ParseFrameList({"10,x2"});
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The message must quote only the bad entry, not the whole "10,x2".
        EXPECT_NE(std::string(e.what()).find("'x2'"), std::string::npos);
    }
    EXPECT_THROW(player::ParseFrameList({"-3"}), std::invalid_argument);
    EXPECT_THROW(player::ParseFrameList({"5x"}), std::invalid_argument);
}

TEST(ScreenshotPlanTest, TimedShotsAreTakenOnceAtTheFirstFrameAtOrAfterTheirTime) {
    ScreenshotPlan p("out/rt.png", {}, {6.0, 3.0, 3.0});
    EXPECT_FALSE(p.AtEnd());
    EXPECT_EQ(p.Times(), (std::vector<double>{3.0, 6.0}));
    EXPECT_FALSE(p.TakeTimed(2.99));
    // This uses up the 3.0 entry. At 3.04 the next one due is 6.0, so nothing is taken.
    EXPECT_TRUE(p.TakeTimed(3.02));
    EXPECT_FALSE(p.TakeTimed(3.04)) << "each time is taken once";
    EXPECT_FALSE(p.TimedDone());
    EXPECT_TRUE(p.TakeTimed(9.0));
    EXPECT_TRUE(p.TimedDone());
    EXPECT_EQ(p.FileFor(400), "out/rt-400.png") << "two shots: numbered files";
    // a stall past both times takes one shot for both
    ScreenshotPlan q("q.png", {}, {1.0, 2.0});
    EXPECT_TRUE(q.TakeTimed(5.0));
    EXPECT_TRUE(q.TimedDone());
}

TEST(ScreenshotPlanTest, TimeListsParseAndBadEntriesAreNamed) {
    EXPECT_EQ(player::ParseTimeList({"3.0,6", "0.5"}), (std::vector<double>{3.0, 6.0, 0.5}));
    // Common number parsing accepts "nan" and "inf", and 1e999 overflows a double, so parsing
    // alone is not enough: the result must be finite too. A lone comma holds no entry.
    for (const char* bad : {"nan", "inf", "-1", "3s", "1e999", ","}) {
        try {
            player::ParseTimeList({bad});
            ADD_FAILURE() << bad << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("screenshot time"), std::string::npos) << e.what();
        }
    }
    // The plan checks its times itself, so a list that did not come from the parser is covered
    // too.
    EXPECT_THROW(ScreenshotPlan("a.png", {}, {-0.5}), std::invalid_argument);
}

TEST(ScreenshotPngTest, BottomUpPixelsAreWrittenTopRowFirst) {
    const auto dir = std::filesystem::temp_directory_path() / "wf_player_png_test";
    std::filesystem::remove_all(dir);
    // 2x2, bottom row red, top row blue (as glReadPixels returns them)
    const std::vector<std::uint8_t> px = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    std::string error;
    // The "sub" folder does not exist yet, so WritePng has to create it.
    const auto file = dir / "sub" / "t.png";
    ASSERT_TRUE(player::WritePng(file, 2, 2, px, error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* back = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 2);
    // A pixel is 4 bytes and a row 8, so index 2 is the blue of the first row and index 8 the red
    // of the second.
    EXPECT_EQ(back[2], 255);  // first row in the file: blue
    EXPECT_EQ(back[8], 255);  // second row: red
    stbi_image_free(back);

    // A 4x4 image needs 64 bytes and px has 16, so the call must fail rather than read past the
    // end.
    EXPECT_FALSE(player::WritePng(dir / "short.png", 4, 4, px, error));
    EXPECT_NE(error.find("short.png"), std::string::npos);
    // A folder already at the target path makes the write itself fail, although the pixels are
    // valid.
    std::filesystem::create_directories(dir / "isdir.png");
    EXPECT_FALSE(player::WritePng(dir / "isdir.png", 2, 2, px, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(ScreenshotPngTest, VarianceSeparatesFlatFromDrawnImages) {
    std::vector<std::uint8_t> flat(64 * 64 * 4, 90);
    EXPECT_LT(player::LumaVariance(flat.data(), 64, 64), 1e-6);
    auto drawn = flat;
    // Half the pixels are 230 and half 90, so the mean is 160, each is 70 away and the variance is
    // about 4900, well above the limit.
    for (std::size_t i = 0; i < drawn.size() / 2; ++i) drawn[i] = 230;  // half the image bright
    EXPECT_GT(player::LumaVariance(drawn.data(), 64, 64), 1000.0);
}
