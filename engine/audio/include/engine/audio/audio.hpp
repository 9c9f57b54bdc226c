#pragma once
// Sound: clips as assets, a mixer with a sound-effects and a music channel, sources and a
// listener as components, and the device behind one backend interface.
//
// Clips are files under assets/Audio: "Sfx/Coin" is assets/Audio/Sfx/Coin.ogg (or .wav). A clip
// is read once (its length and format; the backend decodes it) and kept for the process, so a
// sound started during play costs no file access and no heap allocation. A device backend has
// every clip read and decoded as it is asked for; the silent backend (headless) reads a clip's
// stream header only when it is first played or its length is first asked: unpacking Vorbis
// headers was a quarter of a headless start, for sounds nobody hears.
//
// The mixer keeps its own voices and clock (unscaled time, so the timeline of a headless run is
// the one a player hears, and a paused game still finishes its jingles). Every voice that starts,
// stops or ends is one "audio" line in the run trace, with the clip and the source's object,
// whichever backend is installed. A muted channel starts nothing and leaves no trace.
//
// Backends: "silent" (the default: plays nothing, used headless) and the SDL_mixer device backend
// of wf_engine_audio_sdl, linked only by the windowed player.
#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

class Engine;

/// The two mixer channels every voice belongs to.
enum class AudioChannel { Sfx, Music };

/// One sound file, read at first use and kept for the process.
struct AudioClip {
    /// Pending: found, but its stream not read yet (length and format still 0).
    enum class State : std::uint8_t { Pending, Ready, Failed };

    std::string name;            // under assets/Audio, without extension ("Sfx/Coin")
    std::filesystem::path file;  // the file it was read from
    double length = 0.0;         // seconds (once read: see Length())
    int sampleRate = 0;
    int channels = 0;
    int id = -1;  // index among the loaded clips (backends key their data on it)
    State state = State::Ready;

    /// The length in seconds, reading the clip's stream first if it is still pending (0 when
    /// the file turns out unreadable; its error line is written once).
    double Length() const;
};

/// The clip registry, keyed by name within the assets folder in use.
class AudioClips {
  public:
    /// The clip, reading it at first use. Null when the file is missing or unreadable: one
    /// error line names the file and what is wrong, and later calls return null quietly.
    /// Under the silent backend only the file's kind is checked here (missing files, a wrong
    /// extension and a file that is not Ogg or WAV at all are still refused now); the stream is
    /// read at first play or Length(), and a stream broken past its first bytes is reported
    /// then, once, and the clip stays silent.
    static const AudioClip* Get(std::string_view name);
    /// Reads a pending clip's stream and hands it to the backend; true when it can play.
    static bool Load(const AudioClip& clip);
    /// Reads a clip file without registering it; throws LoadError naming the file.
    static AudioClip Read(const std::filesystem::path& file);
    /// Every clip read so far (for a backend installed late).
    static const std::vector<std::unique_ptr<AudioClip>>& All();
    /// Forgets every clip (tests; done by itself when the assets folder changes). Pointers to
    /// forgotten clips stay valid but no longer play.
    static void Clear();
};

/// One way of making sound: the silent recorder, the SDL_mixer device, a test double. Voices are
/// numbered 0..Audio::kMaxVoices-1 and the backend keeps a player for each.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    /// Short name shown in the trace ("silent", "sdl").
    virtual std::string_view Name() const = 0;
    /// Decodes a clip ahead of play. False (with `error` set) when the device cannot use it.
    virtual bool Prepare(const AudioClip& clip, std::string& error) = 0;
    /// True when clips are to be read and prepared as soon as they are asked for (a device
    /// decodes them then, not in the frame that first plays them). False lets a backend that
    /// needs nothing from the file have clips read at first use.
    virtual bool WantsClipsAhead() const { return true; }
    /// Warms whatever a pitch other than 1 needs, so Start allocates nothing later.
    virtual void PreparePitch(const AudioClip&, float /*pitch*/) {}
    /// Starts a prepared clip on a voice. `gain` 0..1 (channel and ducking included), `pan`
    /// -1 (left) .. 1 (right).
    virtual void Start(int voice, const AudioClip& clip, float gain, float pan, float pitch, bool loop) = 0;
    /// Stops a voice (harmless when it has already ended).
    virtual void Stop(int voice) = 0;
    /// Changes a playing voice's gain and pan.
    virtual void SetGain(int voice, float gain, float pan) = 0;
};

/// The headless backend: accepts every clip and plays nothing.
class SilentAudioBackend final : public AudioBackend {
  public:
    std::string_view Name() const override { return "silent"; }
    bool Prepare(const AudioClip&, std::string&) override { return true; }
    bool WantsClipsAhead() const override { return false; }
    void Start(int, const AudioClip&, float, float, float, bool) override {}
    void Stop(int) override {}
    void SetGain(int, float, float) override {}
};

/// How a voice is started.
struct PlayParams {
    float volume = 1.0f;  // 0..1, times the channel volume
    float pitch = 1.0f;   // playback rate; 2 is an octave up and half as long
    bool loop = false;
    AudioChannel channel = AudioChannel::Sfx;
    bool spatial = false;      // attenuated and panned from `position` relative to the listener
    glm::vec3 position{0.0f};  // world position of a spatial voice
    float delay = 0.0f;        // seconds before it starts (the trace shows the real start)
    std::string_view object;   // the source's object, for the trace
};

/// A playing voice: its slot and the slot's generation, so a stale id reads as stopped.
using VoiceId = std::uint32_t;

/// The mixer: voices, channel volumes and mutes, ducking, the listener. Main thread only.
class Audio {
  public:
    static constexpr int kMaxVoices = 32;
    /// Distances of spatial voices: full gain up to the first, silent from the second (metres).
    static constexpr float kMinDistance = 2.0f;
    static constexpr float kMaxDistance = 40.0f;

    /// Runs the mixer from the frame loop (ends voices, ducking, pushes gains).
    static void Install(Engine& engine);
    /// Installs a backend; null puts back the silent one. Clips already read are prepared for it;
    /// voices playing on the old backend are stopped.
    static void SetBackend(std::unique_ptr<AudioBackend> backend);
    static AudioBackend& Backend();
    /// Hands a clip to the backend to decode; false (with an error line naming the file) when
    /// the device cannot use it. AudioClips::Get does this for every clip it reads.
    static bool Prepare(const AudioClip& clip);

    /// Starts a clip; 0 when its channel is muted, the clip cannot be played, or every voice is
    /// busy (the oldest one-shot of the channel then gives way; loops are never taken).
    static VoiceId Play(const AudioClip& clip, const PlayParams& params);
    /// Stops a voice; false when it was not playing.
    static bool Stop(VoiceId voice);
    static bool IsPlaying(VoiceId voice);
    /// Moves a spatial voice.
    static void SetPosition(VoiceId voice, const glm::vec3& position);
    /// Changes a voice's own volume.
    static void SetVolume(VoiceId voice, float volume);
    /// Stops every voice of a channel.
    static void StopChannel(AudioChannel channel);
    /// Stops every voice.
    static void StopAll();

    /// Channel volume 0..1 (default 1).
    static void SetChannelVolume(AudioChannel channel, float volume);
    static float ChannelVolume(AudioChannel channel);
    /// A muted channel stops its voices and starts none until unmuted.
    static void SetChannelMuted(AudioChannel channel, bool muted);
    static bool ChannelMuted(AudioChannel channel);
    /// Lowers a channel to `level` (0..1) for `seconds`, with short fades in and out. A later
    /// call replaces an earlier one.
    static void Duck(AudioChannel channel, float level, float seconds);
    /// The channel's present ducking factor (1 when not ducked).
    static float DuckFactor(AudioChannel channel);

    /// The listener's pose (the AudioListener component sets it every frame).
    static void SetListener(const glm::vec3& position, const glm::vec3& right);
    static void ClearListener();

    /// Starts delayed voices that are due, ends finished one-shots and pushes gains, at the
    /// engine's unscaled time. The frame hook calls it once per frame.
    static void Update();
    /// Voices playing now.
    static int PlayingVoices();
    /// Stops everything and restores defaults (tests).
    static void Reset();

    static std::string_view ChannelName(AudioChannel channel);
};

/// A sound on a scene object: a clip with its volume, pitch and loop, started by code or, with
/// playOnAwake, each time the source is enabled. Disabling it stops what it plays.
class AudioSource : public Component {
  public:
    WF_COMPONENT("Engine::AudioSource")

    // ---- designer fields ----
    std::string clip;  // under assets/Audio, without extension
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = false;
    AudioChannel channel = AudioChannel::Sfx;
    bool spatial = false;  // heard from this object's position

    void Fields(FieldVisitor& v) override;

    /// Starts the clip (restarting it when it plays). Silent when the clip cannot be read.
    void Play();
    /// Stops the clip started by Play (one-shots go on).
    void Stop();
    /// True while the clip started by Play sounds.
    bool IsPlaying() const;
    /// Plays another clip once over whatever plays, at `volumeScale` times this source's volume.
    void PlayOneShot(const AudioClip& other, float volumeScale = 1.0f);
    /// The loaded clip (null before or when it cannot be read).
    const AudioClip* Clip() const { return loaded_; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;
    void OnDisable() override;

  private:
    PlayParams Params(float volumeScale) const;

    const AudioClip* loaded_ = nullptr;
    std::string loadedName_;
    VoiceId voice_ = 0;
    std::array<VoiceId, 4> oneShots_{};  // the latest one-shots, stopped with the source
    std::size_t nextOneShot_ = 0;
};

/// Where spatial sounds are heard from; put it on the camera. The last enabled one wins.
class AudioListener : public Component {
  public:
    WF_COMPONENT("Engine::AudioListener")

  protected:
    void LateUpdate() override;
    void OnDisable() override;
};

/// Registers "Engine::AudioSource" and "Engine::AudioListener".
void RegisterAudioComponents();

}  // namespace engine

WF_ENUM_NAMES(engine::AudioChannel, {"Sfx", engine::AudioChannel::Sfx},
              {"Music", engine::AudioChannel::Music});
