// The Styling scene played headless: the seed picks the palette, and the trace shows the
// colours the renderer would draw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "run.hpp"

namespace fs = std::filesystem;

namespace {

// Plays 40 frames of `scene` in a scratch folder named after `name` and the process id, then
// returns the trace with one JSON document per line. The folder is gone on return, so callers work
// on the records in memory alone.
std::vector<nlohmann::json> PlayScene(const std::string& name, const std::string& scene, unsigned seed,
                                      const fs::path& assets = fs::path(WF_SOURCE_DIR) / "assets") {
    const fs::path dir =
        fs::temp_directory_path() / ("wf-styling-run-" + name + "-" + std::to_string(::getpid()));
    // Process ids get reused, so a folder left by an interrupted run could otherwise feed old data
    // into this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    wispfall::RunOptions o;
    o.scene = scene;
    o.frames = 40;
    o.seed = seed;
    o.dataDir = (dir / "data").string();
    o.assetsDir = assets.string();
    o.traceFile = (dir / "trace.jsonl").string();
    o.quiet = true;
    // EXPECT and not ASSERT, because gtest's fatal assertions need a void function. After a failed
    // run the reading goes on, and a trace that was never written gives an empty vector.
    EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
    std::vector<nlohmann::json> trace;
    std::ifstream in(dir / "trace.jsonl");
    for (std::string line; std::getline(in, line);) trace.push_back(nlohmann::json::parse(line));
    fs::remove_all(dir);
    return trace;
}

// Returns a copy of the first record that matches both kind and name, or a JSON null, so callers
// test is_null() before they index into the fields.
nlohmann::json First(const std::vector<nlohmann::json>& trace, const std::string& kind,
                     const std::string& name) {
    for (const auto& l : trace)
        if (l["kind"] == kind && l["name"] == name) return l;
    return nullptr;
}

}  // namespace

TEST(StylingRuns, TheSeedPicksThePaletteAndTheSharedGroundMaterialShowsIt) {
    const nlohmann::json moonlitGround = {0.30, 0.36, 0.52, 1.0}, duskGround = {0.62, 0.40, 0.30, 1.0};
    struct Case {
        unsigned seed;
        const char* palette;
        nlohmann::json ground;
    };
    for (const Case& c : {Case{1, "Dusk", duskGround}, Case{2, "Moonlit", moonlitGround}}) {
        // The seed is part of the folder name too, which keeps the two runs apart.
        const auto trace = PlayScene("seed" + std::to_string(c.seed), "Styling", c.seed);
        const auto picked = First(trace, "styling", "palette");
        ASSERT_FALSE(picked.is_null()) << "seed " << c.seed;
        EXPECT_EQ(picked["fields"]["palette"], c.palette) << "seed " << c.seed;
        const auto ground = First(trace, "probe", "Ground");
        ASSERT_FALSE(ground.is_null());
        const auto& value = ground["fields"]["property"]["value"];
        // Compares red, green, blue and alpha in turn; the tolerance absorbs the rounding between
        // a stored colour and its decimal text.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(value[i].get<double>(), c.ground[i].get<double>(), 1e-5);
        // the teal ball shares the toon material with the red one; its block wins when drawn
        const auto teal = First(trace, "probe", "ToonTeal");
        ASSERT_FALSE(teal.is_null());
        // Index 1 is the green channel.
        EXPECT_NEAR(teal["fields"]["property"]["value"][1].get<double>(), 0.85, 1e-5);
        for (const auto& l : trace)
            if (l["kind"] == "log") {
                const std::string text = l["fields"]["text"];
                EXPECT_EQ(text.find("No color property"), std::string::npos) << text;
                EXPECT_EQ(text.find("No shader property"), std::string::npos) << text;
                EXPECT_EQ(text.find("[SingletonAsset]"), std::string::npos) << text;
            }
    }
}

TEST(StylingRuns, TheConfigurationSwitchesTheLevelCameraEffectsWhenTheLevelLoads) {
    // a copy of the assets with one configuration change per run
    const fs::path assets = fs::temp_directory_path() / ("wf-styling-assets-" + std::to_string(::getpid()));
    fs::remove_all(assets);
    fs::copy(fs::path(WF_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    const fs::path config = assets / "Settings" / "GameConfig.json";
    nlohmann::json base;
    std::ifstream(config) >> base;
    struct Case {
        const char* what;
        nlohmann::json visual;
        bool postProcess, greyscale, shifter;
    };
    const Case cases[] = {
        {"all off", nlohmann::json::object(), false, false, false},
        {"greyscale", {{"grayScale", true}}, false, true, false},
        {"shifter and post", {{"colorShifter", true}, {"postProcess", true}}, true, false, true},
    };
    for (const Case& c : cases) {
        // Each case starts from the configuration as first read, so a switch set by one case does
        // not leak into the next.
        nlohmann::json doc = base;
        // update() replaces the named keys and keeps the rest. The empty object of the first case
        // therefore plays the configuration as it is, with the three effects expected off.
        doc["visualSettings"].update(c.visual);
        // The temporary stream closes at the end of this statement, so the new text is on disk
        // before the scene reads it.
        std::ofstream(config) << doc.dump(2);
        const auto trace = PlayScene("level", "1", 1, assets);
        // Returns the `enabled` flag of the effect's first styling record and checks that it was
        // written on frame 1, which shows the switch acting as the level loads and not some frames
        // later.
        auto enabled = [&](const char* name) {
            const auto l = First(trace, "styling", name);
            EXPECT_FALSE(l.is_null()) << c.what << ": " << name;
            EXPECT_EQ(l["frame"], 1) << "applied on the level's first frame";
            return !l.is_null() && l["fields"]["enabled"].get<bool>();
        };
        EXPECT_EQ(enabled("post_process"), c.postProcess) << c.what;
        EXPECT_EQ(enabled("greyscale"), c.greyscale) << c.what;
        EXPECT_EQ(enabled("color_shifter"), c.shifter) << c.what;
        EXPECT_FALSE(First(trace, "styling", "palette").is_null()) << "the level picks a palette";
    }
    fs::remove_all(assets);
}
