// The synthesiser behind `wispfall-tools make-sounds`: what it renders, what it refuses, and
// that its files read back as the clips the game plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/audio/audio.hpp"
#include "make_sounds.hpp"

using nlohmann::json;
using namespace wispfall_tools;
namespace fs = std::filesystem;

namespace {
float Peak(const std::vector<float>& s) {
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::abs(v));
    return m;
}
}  // namespace

TEST(MakeSounds, RendersToTheLengthAndPeakAsked) {
    const auto blip = RenderSound(json::parse(R"({"length": 0.5, "peak": 0.6,
        "layers": [{"wave": "square", "note": "A4", "toNote": "A5", "decay": 0.3, "sustain": 0},
                   {"wave": "noise", "lowpass": 2000, "start": 0.1, "length": 0.2}]})"),
                                  8000, "Blip");
    ASSERT_EQ(blip.size(), 4000u);
    EXPECT_NEAR(Peak(blip), 0.6f, 1e-5f);
    EXPECT_NEAR(blip.back(), 0.0f, 1e-3f) << "the tail fades out instead of clicking";

    // A loop's tail wraps to its start; a sound that does not loop is cut at its end.
    const char* wrap = R"({"length": 2.0, "loop": LOOP, "layers": [
        {"wave": "sine", "freq": 200, "start": 1.5, "length": 1.0, "attack": 0.001}]})";
    auto render = [&](const char* loop) {
        std::string text = wrap;
        text.replace(text.find("LOOP"), 4, loop);
        return RenderSound(json::parse(text), 8000, "Wrap");
    };
    const auto looped = render("true"), cut = render("false");
    ASSERT_EQ(looped.size(), 16000u);
    EXPECT_GT(Peak(std::vector<float>(looped.begin(), looped.begin() + 3000)), 0.5f);
    EXPECT_LT(Peak(std::vector<float>(cut.begin(), cut.begin() + 3000)), 1e-6f);
    EXPECT_LT(Peak(std::vector<float>(looped.begin() + 5000, looped.begin() + 11000)), 1e-6f)
        << "silent between the wrapped tail and the layer's start";

    // A sequence is as long as its steps; rests are silent.
    const auto seq = RenderSound(json::parse(R"({"sequence": {"bpm": 120, "stepsPerBeat": 1,
        "tracks": [{"wave": "sine", "notes": ". C4 | E4 -"}]}})"),
                                 8000, "Seq");
    ASSERT_EQ(seq.size(), 16000u) << "four half-second steps";
    EXPECT_LT(Peak(std::vector<float>(seq.begin(), seq.begin() + 4000)), 1e-6f);
}

TEST(MakeSounds, BadParametersAreRefusedNamingTheSoundAndTheField) {
    struct Case {
        const char* sound;
        const char* problem;
    };
    const std::vector<Case> cases{
        {R"({"length": 0.2, "layers": [{"wave": "organ"}]})", "\"wave\" must be sine"},
        {R"({"length": 0.2, "layers": [{"note": "H4"}]})", "not a note name: \"H4\""},
        {R"({"length": 0.2, "layers": [{"volum": 0.3}]})", "Bad.layers[0]: unknown field \"volum\""},
        {R"({"length": 0.2, "layers": [{"freq": "high"}]})", "\"freq\" must be a number"},
        {R"({"length": 0.2, "layers": [{"volume": 0}]})", "renders to silence"},
        {R"({"length": 0.2})", "needs \"layers\" or a \"sequence\""},
        {R"({"length": 90, "layers": [{}]})", "between 0 and 30 seconds"},
        {R"({"sequence": {"tracks": [{"notes": "C4", "wav": "sine"}]}})", "unknown field \"wav\""},
    };
    for (const Case& c : cases) {
        try {
            RenderSound(json::parse(c.sound), 8000, "Bad");
            ADD_FAILURE() << c.sound << " was rendered";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("Bad"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

TEST(MakeSounds, WritesOggFilesTheGameReadsAndTheSameParametersGiveTheSameBytes) {
    const fs::path dir = fs::temp_directory_path() / ("wf-make-sounds-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Audio");
    std::ofstream(dir / "Audio/sounds.json") << R"({"sampleRate": 22050, "sounds": {
        "Sfx/Ding": {"length": 0.3, "layers": [{"note": "E6", "decay": 0.3, "sustain": 0}]},
        "Music/Hum": {"length": 1.0, "loop": true, "layers": [{"freq": 110}]}}})";
    std::ostringstream out, err;
    ASSERT_EQ(MakeSounds(dir, "", out, err), 0) << err.str();
    const engine::AudioClip ding = engine::AudioClips::Read(dir / "Audio/Sfx/Ding.ogg");
    EXPECT_NEAR(ding.length, 0.3, 1e-3);
    EXPECT_EQ(ding.sampleRate, 22050);
    EXPECT_NEAR(engine::AudioClips::Read(dir / "Audio/Music/Hum.ogg").length, 1.0, 1e-3);
    auto bytes = [](const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = bytes(dir / "Audio/Sfx/Ding.ogg");
    ASSERT_EQ(MakeSounds(dir, "Sfx/Ding", out, err), 0) << err.str();
    EXPECT_EQ(bytes(dir / "Audio/Sfx/Ding.ogg"), first);
    EXPECT_FALSE(fs::exists(dir / "Audio/Sfx/Ding.ogg.tmp"));

    EXPECT_EQ(MakeSounds(dir, "Sfx/Nothing", out, err), 1);
    EXPECT_NE(err.str().find("no sound named \"Sfx/Nothing\""), std::string::npos) << err.str();
    std::ofstream(dir / "Audio/sounds.json") << R"({"sounds": {"../Escape": {"length": 1, "layers": [{}]}}})";
    err.str("");
    EXPECT_EQ(MakeSounds(dir, "", out, err), 1);
    EXPECT_NE(err.str().find("must be a relative path inside Audio"), std::string::npos) << err.str();
    fs::remove_all(dir);
}
