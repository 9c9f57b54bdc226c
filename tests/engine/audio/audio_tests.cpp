// The mixer: clip files, the voice timeline in the trace, channels (mute, volume, ducking),
// spatial voices, the sources and the listener, and what a backend is asked to do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A mono 16-bit WAV of `seconds` at 8 kHz, filled with a square wave.
void WriteWav(const fs::path& file, double seconds, int channels = 1, int bits = 16, int format = 1) {
    // Half a second gives 4000 frames, so 8000 data bytes for mono 16-bit. The fraction of a frame
    // is cut off by the cast.
    const int rate = 8000;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t bytes = frames * static_cast<std::uint32_t>(channels * bits / 8);
    std::ofstream out(file, std::ios::binary);
    // The integers go out in the host's byte order. WAV is little-endian, so the files are valid
    // on a little-endian host.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36, then the samples.
    u32(36 + bytes);
    out << "WAVEfmt ";
    u32(16);
    // The format code changes just this tag; the data below stays the same square wave, so a test
    // can pick an encoding the reader must refuse.
    u16(static_cast<std::uint16_t>(format));
    u16(static_cast<std::uint16_t>(channels));
    u32(rate);
    u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
    u16(static_cast<std::uint16_t>(channels * bits / 8));
    u16(static_cast<std::uint16_t>(bits));
    out << "data";
    u32(bytes);
    // The level flips after 40 bytes. In mono 16-bit that is 20 samples low (0xC0C0) and 20 high
    // (0x4040), a 200 Hz tone at 8000 samples a second.
    for (std::uint32_t i = 0; i < bytes; ++i) out.put(static_cast<char>((i / 40) % 2 ? 0x40 : 0xC0));
}

// One request made to the backend. Values that a request does not carry are stored as 0: the pitch
// of a gain change, and gain, pan and pitch of a stop.
struct Call {
    std::string what;
    int voice;
    float gain, pan, pitch;
};

// Logs starts, stops and gain changes in the caller's vector, in the order they arrive, and plays
// nothing. With `refuse` set, Prepare turns down whatever clip it is given.
struct RecordingBackend final : AudioBackend {
    explicit RecordingBackend(std::vector<Call>& out, bool refuse = false) : calls(out), refuseAll(refuse) {}
    std::string_view Name() const override { return "recording"; }
    bool Prepare(const AudioClip&, std::string& error) override {
        // The error text is written on refusal alone, so a caller's string is left as it was when
        // the clip is accepted.
        if (refuseAll) error = "the device refuses it";
        return !refuseAll;
    }
    // The clip and the loop flag are dropped here; a test that needs them has to look at the
    // trace.
    void Start(int voice, const AudioClip&, float gain, float pan, float pitch, bool) override {
        calls.push_back({"start", voice, gain, pan, pitch});
    }
    void Stop(int voice) override { calls.push_back({"stop", voice, 0, 0, 0}); }
    void SetGain(int voice, float gain, float pan) override {
        calls.push_back({"gain", voice, gain, pan, 0});
    }
    // A reference, not a copy: the vector must live at least as long as the backend, which the
    // mixer owns once it is installed.
    std::vector<Call>& calls;
    bool refuseAll;
};

// Gives a test its own asset folder, an empty scene and a reset mixer on the silent backend, with
// two generated clips: Half (0.5 s) and Long (3 s). The clip registry, mixer, trace and console
// are reached through static calls, so what one test leaves there would reach the next without the
// resets.
struct AudioTest : ::testing::Test {
    Engine eng;
    fs::path assets;
    std::vector<Call> calls;  // what a recording backend was asked; outlives the backend
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep test processes running side by side out of one
        // another's folders.
        assets = fs::temp_directory_path() / ("wf-audio-" + std::to_string(::getpid()) + "-" + info->name());
        // A run that was cut short may have left a folder of the same name, and its files would be
        // found as clips.
        fs::remove_all(assets);
        fs::create_directories(assets / "Audio" / "Sfx");
        Paths::SetAssetsPath(assets);
        AudioClips::Clear();
        Audio::Reset();
        Audio::Install(eng);
        // Ten frames make one second, so the frame numbers in the trace read as tenths of a
        // second.
        eng.SetFrameStep(0.1f);
        Trace::SetCapture(true);
        Trace::ClearLines();
        SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
        WriteWav(assets / "Audio/Sfx/Half.wav", 0.5);
        WriteWav(assets / "Audio/Sfx/Long.wav", 3.0);
    }
    void TearDown() override {
        // The recording backend refers to `calls`, so it is taken out here, before the fixture's
        // members are destroyed.
        Audio::SetBackend(nullptr);
        Audio::Reset();
        AudioClips::Clear();
        Trace::Close();
        fs::remove_all(assets);
    }
    // For clips that are expected to load. Tests of refused clips ask AudioClips::Get themselves
    // and compare with null.
    const AudioClip& Clip(const char* name) {
        const AudioClip* c = AudioClips::Get(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // "event clip object" for every audio line, with the frame.
    static std::vector<std::string> Timeline() {
        // A line reads like "0 play Sfx/Half Door"; the last word is left out when the trace line
        // has no object field.
        std::vector<std::string> out;
        for (const auto& l : Trace::Find("audio")) {
            const auto& f = l["fields"];
            out.push_back(std::to_string(l["frame"].get<long long>()) + " " + f["event"].get<std::string>() +
                          " " + l["name"].get<std::string>() +
                          (f.contains("object") ? " " + f["object"].get<std::string>() : ""));
        }
        return out;
    }
};

}  // namespace

TEST_F(AudioTest, ClipFilesAreReadOrRefusedWithTheFileAndTheProblem) {
    const fs::path shipped = fs::path(WF_SOURCE_DIR) / "assets/Audio/Sfx/Coin.ogg";
    fs::copy_file(shipped, assets / "Audio/Sfx/Coin.ogg");
    const AudioClip& ogg = Clip("Sfx/Coin");
    // The length of an Ogg clip is asked through Length(), which reads the stream if need be. The
    // WAV below already has its `length` field filled.
    EXPECT_NEAR(ogg.Length(), 0.25, 0.01);
    EXPECT_EQ(ogg.channels, 1);
    const AudioClip& wav = Clip("Sfx/Half");
    EXPECT_NEAR(wav.length, 0.5, 1e-6);
    EXPECT_EQ(wav.sampleRate, 8000);

    std::ofstream(assets / "Audio/Sfx/Junk.ogg") << "not a sound at all";
    // The count is given because the literal holds zero bytes, at which a plain << would stop. The
    // 12 bytes are a whole RIFF/WAVE header with no chunk after it.
    std::ofstream(assets / "Audio/Sfx/Cut.wav", std::ios::binary).write("RIFF\x10\0\0\0WAVE", 12);
    WriteWav(assets / "Audio/Sfx/Adpcm.wav", 0.1, 1, 16, 2);
    WriteWav(assets / "Audio/Sfx/Mono24.wav", 0.1, 1, 24);
    std::ofstream(assets / "Audio/Sfx/Text.mp3") << "x";
    // A bad file and a part of the message that its refusal must carry.
    struct Case {
        fs::path file;
        const char* problem;
    };
    const std::vector<Case> bad{
        {assets / "Audio/Sfx/Missing.ogg", "audio clip not found"},
        {assets / "Audio/Sfx/Junk.ogg", "not an Ogg Vorbis file"},
        {assets / "Audio/Sfx/Cut.wav", "no format chunk"},
        {assets / "Audio/Sfx/Adpcm.wav", "sample format 2 is not supported"},
        {assets / "Audio/Sfx/Mono24.wav", "out of range"},
        {assets / "Audio/Sfx/Text.mp3", ".ogg or .wav"},
    };
    for (const Case& c : bad) {
        try {
            // Read is called past the registry, so a refusal arrives as a LoadError. With an
            // exception of another type the test fails.
            AudioClips::Read(c.file);
            ADD_FAILURE() << c.file << " was read";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
    // Through the registry: one error line per bad clip however often it is asked for.
    Console::ClearLines();
    EXPECT_EQ(AudioClips::Get("Sfx/Junk"), nullptr);
    // The second request gets null again but adds no line: the failure is remembered, not tried
    // and reported anew.
    EXPECT_EQ(AudioClips::Get("Sfx/Junk"), nullptr);
    ASSERT_EQ(Console::Lines().size(), 1u);
    EXPECT_EQ(Console::Lines()[0].level, LogLevel::Error);
    EXPECT_NE(Console::Lines()[0].text.find("Junk.ogg"), std::string::npos);
}

// Headless, an Ogg clip's stream is read when it is first played or its length asked; a device
// backend has it read as it is asked for. Either way a broken stream is one error line naming
// the file, and the clip stays silent.
TEST_F(AudioTest, OggStreamsAreReadAtFirstUseHeadlessAndAheadForADevice) {
    const fs::path shipped = fs::path(WF_SOURCE_DIR) / "assets/Audio/Sfx/Coin.ogg";
    fs::copy_file(shipped, assets / "Audio/Sfx/Coin.ogg");
    // The four letters that open an Ogg page are enough for the clip to be registered as pending.
    // The damage shows when the stream itself is read.
    std::ofstream(assets / "Audio/Sfx/Broken.ogg", std::ios::binary) << "OggS but nothing after it";
    Console::ClearLines();

    const AudioClip& coin = Clip("Sfx/Coin");
    EXPECT_EQ(coin.state, AudioClip::State::Pending);
    const AudioClip& broken = Clip("Sfx/Broken");
    EXPECT_TRUE(Console::Lines().empty()) << "nothing is unpacked before first use";
    PlayParams p;
    p.object = "Pickup";
    // Play takes the clip as const and still has it read: the same reference turns from Pending to
    // Ready in the next check.
    EXPECT_NE(Audio::Play(coin, p), 0u);
    EXPECT_EQ(coin.state, AudioClip::State::Ready);
    EXPECT_NEAR(coin.length, 0.25, 0.01);
    // A clip that cannot be read gives voice id 0, the value that stands for "nothing started".
    EXPECT_EQ(Audio::Play(broken, p), 0u);
    EXPECT_EQ(Audio::Play(broken, p), 0u);
    EXPECT_EQ(broken.Length(), 0.0);
    ASSERT_EQ(Console::Lines().size(), 1u) << "a broken stream is reported once";
    EXPECT_EQ(Console::Lines()[0].level, LogLevel::Error);
    EXPECT_NE(Console::Lines()[0].text.find("Broken.ogg"), std::string::npos);
    // At 0.1 s a frame the 0.25 s clip is still sounding at 0.2 s and over at 0.3 s, so its end is
    // traced in frame 3.
    eng.Run(5);  // 0.5 s: the coin ends at its own length, as when read ahead
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"0 play Sfx/Coin Pickup", "3 end Sfx/Coin Pickup"}));

    // Under a device backend a broken stream is refused as it is asked for, as before.
    AudioClips::Clear();
    Console::ClearLines();
    // Installed while the registry is empty, so the clips below are requested with a device
    // already there and are read at that moment.
    Audio::SetBackend(std::make_unique<RecordingBackend>(calls));
    EXPECT_EQ(Clip("Sfx/Coin").state, AudioClip::State::Ready);
    EXPECT_EQ(AudioClips::Get("Sfx/Broken"), nullptr);
    ASSERT_EQ(Console::Lines().size(), 1u);
    EXPECT_NE(Console::Lines()[0].text.find("Broken.ogg"), std::string::npos);

    // Clips left pending are read when a device backend is installed after them.
    Audio::SetBackend(nullptr);
    AudioClips::Clear();
    const AudioClip& late = Clip("Sfx/Coin");
    EXPECT_EQ(late.state, AudioClip::State::Pending);
    // `late` becomes Ready with no Play in between: installing the backend reads what is pending.
    Audio::SetBackend(std::make_unique<RecordingBackend>(calls));
    EXPECT_EQ(late.state, AudioClip::State::Ready);
    EXPECT_NE(Audio::Play(late, p), 0u);
}

TEST_F(AudioTest, VoicesStartEndAndStopInTheTraceOnTheMixersClock) {
    PlayParams p;
    p.object = "Door";
    const VoiceId once = Audio::Play(Clip("Sfx/Half"), p);
    // The same params are changed and used again. The voices started before keep their own values,
    // as the names in the timeline show.
    p.loop = true;
    p.object = "Hum";
    const VoiceId loop = Audio::Play(Clip("Sfx/Half"), p);
    p.loop = false;
    p.delay = 0.25f;
    p.object = "Later";
    Audio::Play(Clip("Sfx/Half"), p);
    EXPECT_TRUE(Audio::IsPlaying(once));
    // If the mixer followed scaled time, its clock would stand still through the ten frames and no
    // end would be traced.
    Time::SetTimeScale(0.0f);  // the mixer runs on unscaled time: a paused game still ends its sounds
    eng.Run(10);               // 1 s
    Time::SetTimeScale(1.0f);
    EXPECT_FALSE(Audio::IsPlaying(once));
    EXPECT_TRUE(Audio::IsPlaying(loop));
    EXPECT_TRUE(Audio::Stop(loop));
    EXPECT_FALSE(Audio::Stop(loop)) << "a stopped voice stops once";
    // Starts in the frame before the first one (the clock is at 0 s), ends 0.5 s later.
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"0 play Sfx/Half Door", "0 play Sfx/Half Hum",
                                                    "3 play Sfx/Half Later", "5 end Sfx/Half Door",
                                                    "8 end Sfx/Half Later", "10 stop Sfx/Half Hum"}));
    // The first line is the start for "Door", whose params left the channel alone: Sfx is the
    // default. "silent" is the name reported with no backend installed.
    const auto first = Trace::Find("audio")[0]["fields"];
    EXPECT_EQ(first["channel"], "Sfx");
    EXPECT_EQ(first["loop"], false);
    EXPECT_EQ(first["backend"], "silent");
    EXPECT_EQ(Audio::PlayingVoices(), 0);
}

TEST_F(AudioTest, AMutedChannelStartsNothingAndStopsWhatPlayed) {
    PlayParams music;
    music.channel = AudioChannel::Music;
    music.loop = true;
    const VoiceId theme = Audio::Play(Clip("Sfx/Long"), music);
    const VoiceId effect = Audio::Play(Clip("Sfx/Long"), PlayParams{});
    // Muting stops the looping theme at once, with no frame run in between.
    Audio::SetChannelMuted(AudioChannel::Music, true);
    EXPECT_FALSE(Audio::IsPlaying(theme));
    EXPECT_TRUE(Audio::IsPlaying(effect)) << "the other channel goes on";
    // Drops the lines of the starts above, so that whatever is found next comes from the muted
    // start.
    Trace::ClearLines();
    EXPECT_EQ(Audio::Play(Clip("Sfx/Half"), music), 0u);
    EXPECT_TRUE(Trace::Find("audio").empty()) << "a muted start leaves no trace";
    Audio::SetChannelMuted(AudioChannel::Music, false);
    // Unmuting lets new starts through again.
    EXPECT_NE(Audio::Play(Clip("Sfx/Half"), music), 0u);
}

TEST_F(AudioTest, BusyVoicesGiveWayOldestOneShotFirstAndStaleIdsReadStopped) {
    eng.SetFrameStep(0.01f);  // every one-shot is still sounding when the last one starts
    PlayParams loop;
    loop.loop = true;
    std::vector<VoiceId> ids;
    ids.push_back(Audio::Play(Clip("Sfx/Long"), loop));
    // The loop took the first slot, so counting from 1 fills the rest exactly.
    for (int i = 1; i < Audio::kMaxVoices; ++i) {
        // A frame between starts gives the one-shots different ages, which makes "the oldest" a
        // single voice, ids[1].
        eng.Step();
        ids.push_back(Audio::Play(Clip("Sfx/Long"), PlayParams{}));
    }
    ASSERT_EQ(Audio::PlayingVoices(), Audio::kMaxVoices);
    const VoiceId extra = Audio::Play(Clip("Sfx/Half"), PlayParams{});
    ASSERT_NE(extra, 0u);
    EXPECT_TRUE(Audio::IsPlaying(ids[0])) << "loops are never taken";
    EXPECT_FALSE(Audio::IsPlaying(ids[1])) << "the oldest one-shot gave way";
    EXPECT_FALSE(Audio::Stop(ids[1])) << "its id does not reach the voice that took its slot";
    EXPECT_TRUE(Audio::IsPlaying(extra));
    PlayParams music;
    music.channel = AudioChannel::Music;
    // The loop and the one-shots started above are on the Sfx channel. A voice gives way within
    // its own channel only, so a music start finds no slot and gets 0.
    EXPECT_EQ(Audio::Play(Clip("Sfx/Half"), music), 0u) << "no music one-shot to give way";
}

TEST_F(AudioTest, GainFollowsChannelVolumeDuckingAndDistance) {
    Audio::SetBackend(std::make_unique<RecordingBackend>(calls));
    Audio::SetChannelVolume(AudioChannel::Music, 0.5f);
    PlayParams music;
    music.channel = AudioChannel::Music;
    music.loop = true;
    music.volume = 0.8f;
    Audio::Play(Clip("Sfx/Long"), music);
    ASSERT_EQ(calls.size(), 1u);
    // Voice volume times channel volume: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(calls[0].gain, 0.4f);

    // Ducks the channel to a quarter for a second. The factor moves there over several frames, so
    // the level does not jump.
    Audio::Duck(AudioChannel::Music, 0.25f, 1.0f);
    eng.Step();  // 0.1 s: on the way down
    EXPECT_GT(Audio::DuckFactor(AudioChannel::Music), 0.25f);
    EXPECT_LT(Audio::DuckFactor(AudioChannel::Music), 1.0f);
    eng.Run(3);  // 0.4 s: down
    EXPECT_FLOAT_EQ(Audio::DuckFactor(AudioChannel::Music), 0.25f);
    // Ducking multiplies what was there: 0.4 * 0.25 = 0.1. Music is the one voice so far, so the
    // last call is its own.
    EXPECT_FLOAT_EQ(calls.back().gain, 0.1f);
    eng.Run(7);  // 1.1 s: back up
    EXPECT_FLOAT_EQ(Audio::DuckFactor(AudioChannel::Music), 1.0f);
    EXPECT_FLOAT_EQ(calls.back().gain, 0.4f);

    // Spatial: full up close, panned to the side it is on, fading out with distance.
    Audio::SetListener(glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    // The listener stands at the origin with +x on its right.
    PlayParams near;
    near.spatial = true;
    near.position = glm::vec3(1.0f, 0.0f, 0.0f);
    Audio::Play(Clip("Sfx/Long"), near);
    EXPECT_FLOAT_EQ(calls.back().gain, 1.0f);
    EXPECT_FLOAT_EQ(calls.back().pan, 1.0f);
    PlayParams far = near;
    // Pan follows the side and not the distance: 21 units to the left gives -1 just as 1 unit to
    // the right gives 1. The distance shows in the gain, here halved.
    far.position = glm::vec3(-21.0f, 0.0f, 0.0f);
    const VoiceId id = Audio::Play(Clip("Sfx/Long"), far);
    EXPECT_NEAR(calls.back().gain, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(calls.back().pan, -1.0f);
    Audio::SetPosition(id, glm::vec3(0.0f, 0.0f, 100.0f));
    // A new position reaches the backend as a gain call when the mixer next updates, so a frame
    // has to run first.
    eng.Step();
    EXPECT_FLOAT_EQ(calls.back().gain, 0.0f) << "out of earshot";
}

TEST_F(AudioTest, ABackendThatRefusesAClipLeavesItSilentWithOneErrorLine) {
    Clip("Sfx/Half");  // read under the silent backend; the new one is asked for it at once
    Console::ClearLines();
    // The error appears on installing: clips already registered are offered to the new backend's
    // Prepare before anything plays.
    Audio::SetBackend(std::make_unique<RecordingBackend>(calls, true));
    ASSERT_EQ(Console::Lines().size(), 1u);
    // The line joins the file with the text that Prepare put in `error`.
    EXPECT_NE(Console::Lines()[0].text.find("Half.wav: the device refuses it"), std::string::npos);
    EXPECT_EQ(Audio::Play(Clip("Sfx/Half"), PlayParams{}), 0u);
    // No Start was requested for the refused clip.
    EXPECT_TRUE(calls.empty());
}

TEST_F(AudioTest, SourcesPlayOnEnableStopWhenDisabledAndMissingClipsStaySilent) {
    // Must come before the load, which looks up "Engine::AudioSource" by its registered name.
    RegisterAudioComponents();
    Scene& s = SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
        {"name": "Radio", "components": [{"type": "Engine::AudioSource",
            "fields": {"clip": "Sfx/Long", "loop": true, "playOnAwake": true, "volume": 0.5, "channel": "Music"}}]},
        {"name": "Broken", "components": [{"type": "Engine::AudioSource",
            "fields": {"clip": "Sfx/Nowhere", "playOnAwake": true}}]}]})"),
                                          "Sources");
    auto* radio = s.Find("Radio")->GetComponent<AudioSource>();
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->channel, AudioChannel::Music);
    EXPECT_TRUE(radio->IsPlaying()) << "playOnAwake starts it as the scene loads";
    // The scene names the clip without an extension; when no file is found the message gives the
    // .ogg path.
    EXPECT_TRUE(Console::Contains("Sfx/Nowhere.ogg: audio clip not found"));
    EXPECT_FALSE(s.Find("Broken")->GetComponent<AudioSource>()->IsPlaying());

    // The one-shot runs beside the source's loop instead of replacing it, hence two voices.
    radio->PlayOneShot(Clip("Sfx/Half"));
    EXPECT_EQ(Audio::PlayingVoices(), 2);
    radio->gameObject().SetActive(false);
    EXPECT_EQ(Audio::PlayingVoices(), 0) << "the source takes its loop and its one-shots with it";
    // playOnAwake acts again on enabling, so the loop starts anew without a call to play.
    radio->gameObject().SetActive(true);
    EXPECT_TRUE(radio->IsPlaying());
    const auto plays = Trace::Find("audio");
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays[0]["fields"]["object"], "Radio");
    // 0.5 has an exact binary form, so the value can be compared without a tolerance.
    EXPECT_EQ(plays[0]["fields"]["volume"], 0.5);
}
