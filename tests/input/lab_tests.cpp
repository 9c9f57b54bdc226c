// The input lab as a player meets it: the InputLab scene with every scheme live, played
// headless through the game command's run loop with the lab's input scripts; what the schemes
// did is read back from the run trace (signals, haptics, the lab's position lines).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The constructor plays one script to its end and keeps the parsed trace, so the tests only query
// finished data. The order of the file is kept, and the tests rely on it when they take front() as
// the first event and back() as the last.
struct Lab {
    std::vector<json> lines;

    explicit Lab(const std::string& script) {
        // The script name and process id keep test processes that run side by side out of each
        // other's folders.
        const fs::path dir =
            fs::temp_directory_path() / ("wispfall-lab-" + script + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        wispfall::RunOptions o;
        o.scene = "InputLab";
        o.dataDir = dir.string();
        o.assetsDir = (fs::path(WF_SOURCE_DIR) / "assets").string();
        o.inputScript = (fs::path(WF_SOURCE_DIR) / "assets/input" / (script + ".json")).string();
        o.traceFile = (dir / "trace.jsonl").string();
        o.quiet = true;
        // 300 frames are 5 seconds at 60 fps. The run has to outlast the latest frame a test looks
        // at, such as level completion at 190.
        o.frames = 300;
        // A fatal ASSERT cannot be used in a constructor, so after a failed run the code goes on
        // and the tests query whatever was traced.
        EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
        std::ifstream in(o.traceFile);
        // Each line must be one complete JSON value, since json::parse throws on anything else, a
        // blank line included.
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        fs::remove_all(dir);
    }
    // Returns copies in trace order. Because l is const, operator[] cannot add a missing key:
    // every line must have "kind", and every line of the wanted kind must have "name".
    std::vector<json> Of(const std::string& kind, const std::string& name) const {
        std::vector<json> out;
        for (const auto& l : lines)
            if (l["kind"] == kind && l["name"] == name) out.push_back(l);
        return out;
    }
    // Gives the first match only. The -1 for no match is no real frame, so a signal that never
    // came fails a comparison such as == 190 instead of reading an empty vector.
    long long FrameOf(const std::string& kind, const std::string& name) const {
        const auto found = Of(kind, name);
        return found.empty() ? -1 : found.front()["frame"].get<long long>();
    }
    // Log lines carry their level in "name", so the lookup by name finds them by level.
    bool Logged(const std::string& level) const { return !Of("log", level).empty(); }
};

TEST(InputLab, SwerveMovesTheTargetAQuarterPerFrameAndStopsAtItsBound) {
    const Lab lab("lab-swerve");
    EXPECT_FALSE(lab.Logged("error"));
    const auto moves = lab.Of("position", "Lab/SwerveTrack/SwerveTarget");
    ASSERT_GE(moves.size(), 3u);
    // 30 px per frame at 60 fps and sensitivity 0.5: 0.25 units per frame
    float last = moves[0]["fields"]["position"][0];
    // Every pair of neighbouring lines must differ by one full step, so a line traced for a frame
    // without movement would fail. The absolute value lets the target reverse.
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const float x = moves[i]["fields"]["position"][0];
        EXPECT_NEAR(std::abs(x - last), 0.25f, 1e-4f) << "line " << i;
        // The bound is a whole number of steps from the centre, 8 x 0.25 = 2.0, so the last step
        // is not cut short and still passes the check above.
        EXPECT_LE(std::abs(x), 2.0f + 1e-5f) << "never past the bound";
        last = x;
    }
    EXPECT_NEAR(last, -2.0f, 1e-4f) << "the drag to the left ends on the bound";
    const auto turns = lab.Of("position", "Lab/Turntable");
    ASSERT_FALSE(turns.empty());
    EXPECT_GT(turns.back()["frame"].get<long long>(), moves.back()["frame"].get<long long>())
        << "the turntable has no bound and keeps turning while the target waits";
}

TEST(InputLab, SwipesComeOncePerFreezeAndNotAfterTheLevelEnds) {
    const Lab lab("lab-swipe");
    const long long complete = lab.FrameOf("signal", "LevelCompleteSignal");
    // Fatal, because the checks below compare against this frame.
    ASSERT_EQ(complete, 190);
    std::vector<long long> drag;  // the slow drag, frames 40 to 162: measured by the drag scheme only
    std::vector<int> flick;       // the flick, frames 175 to 178
    for (const auto& s : lab.Of("signal", "SwipeInputInstaller.SwipeGestureSignal")) {
        const long long f = s["frame"];
        EXPECT_LT(f, complete) << "nothing after the level completed";
        // Signals outside both windows are held only to the completion check above.
        if (f >= 40 && f <= 162) drag.push_back(f);
        if (f >= 175 && f <= 178) flick.push_back(s["fields"]["SwipeDirection"]);
    }
    ASSERT_EQ(drag.size(), 3u) << "one per 100 px travelled, after each half-second freeze";
    // Half a second at 60 fps is 30 frames.
    for (std::size_t i = 1; i < drag.size(); ++i) EXPECT_GE(drag[i] - drag[i - 1], 30);
    // Two schemes answer the one flick, so exactly two values are expected, in this order. A
    // second report from either would make the list longer and fail.
    EXPECT_EQ(flick, (std::vector<int>{1, 4}))
        << "the drag reads straight left as UpLeft, the listener as Left";
    for (const auto& h : lab.Of("haptic", "Success"))
        EXPECT_LT(h["frame"].get<long long>(), complete) << "a press after completion plays no swipe haptic";
}

TEST(InputLab, TapDragPicksABoxDragsItOntoTheFloorAndEndsOnce) {
    const Lab lab("lab-tap");
    const auto picks = lab.Of("signal", "TapDragInputInstaller.TapTransformSignal");
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0]["fields"]["TapTransform"], "Lab/BoxA");
    std::vector<int> over;
    // Drag signals up to and including the pick's frame are left out, so only the drag of the
    // picked box is judged.
    for (const auto& d : lab.Of("signal", "TapDragInputInstaller.DraggingTransformSignal"))
        if (d["frame"].get<long long>() > picks[0]["frame"].get<long long>())
            over.push_back(d["fields"]["CursorOver"]);
    ASSERT_FALSE(over.empty());
    EXPECT_EQ(over.front(), 0) << "over the box first";
    EXPECT_EQ(over.back(), 1) << "then over the floor";
    // With only 0 and 1 present, sorted means that no 0 follows a 1: 0,0,1,1 passes and 0,1,0
    // fails.
    EXPECT_TRUE(std::is_sorted(over.begin(), over.end())) << "object, then floor, never back";
    const auto ends = lab.Of("signal", "TapDragInputInstaller.DragEndSignal");
    long long afterPick = 0;
    // The comparison adds 1 for an end after the pick and 0 otherwise, so ends from earlier
    // presses are allowed.
    for (const auto& e : ends) afterPick += e["frame"].get<long long>() > picks[0]["frame"].get<long long>();
    EXPECT_EQ(afterPick, 1) << "exactly one drag end for the drag";
    // Signal names include their installer, which keeps this TapTransformSignal apart from the
    // tap-drag one counted above.
    ASSERT_EQ(lab.Of("signal", "TapTransformInstaller.TapTransformSignal").size(), 1u);
    ASSERT_EQ(lab.Of("signal", "TapPositionInstaller.TapPositionSignal").size(), 1u);
    EXPECT_EQ(lab.Of("signal", "TapPositionInstaller.TapPositionSignal")[0]["fields"]["Position"],
              json({-2.5, 0.5, 3.0}));
}

TEST(InputLab, PullAndSelectorFollowTheFingerAndTheLevelStartsOnce) {
    const Lab lab("lab-pull");
    EXPECT_EQ(lab.Of("signal", "LevelStartSignal").size(), 1u)
        << "the level manager starts it, the pull does not";
    const auto gestures = lab.Of("signal", "GameGestureSignal");
    ASSERT_FALSE(gestures.empty());
    EXPECT_EQ(gestures.front()["fields"]["GestureType"], 1);
    EXPECT_EQ(gestures.back()["fields"]["GestureType"], 0);
    const auto crate = lab.Of("position", "Lab/Crate");
    // With a single line, first and last would be the same entry and the comparison below would
    // say nothing about a slide.
    ASSERT_GE(crate.size(), 2u);
    const auto& first = crate.front()["fields"]["position"];
    const auto& last = crate.back()["fields"]["position"];
    EXPECT_NE(first, last) << "the selector slid the crate";
    EXPECT_EQ(first[1], last[1]) << "at its own height";
}

}  // namespace
