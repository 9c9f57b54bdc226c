/*
 * Mixes a fixed table of voices and tells a replaceable backend what to start, stop and how loud
 * to play it. Play claims a slot and either starts it at once or leaves it waiting. Update then
 * starts voices that are due, frees those past their end time and sends on gains that have
 * changed. Callers hold ids made of slot and generation, so an id kept after its voice was freed
 * finds nothing. All state sits in one unlocked Mixer; volume, position, duck and listener setters
 * only store values, which running voices take up at the next Update.
 */
#include "engine/audio/audio.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace engine {

namespace {

// End time of looping and waiting voices, so the end check in Update can't catch them.
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr float kDuckFade = 0.15f;  // seconds to go down and come back up

struct Voice {
    bool active = false;
    bool started = false;  // false while a delayed voice waits
    // Raised by Free, so ids given out for the slot's earlier sounds stop matching.
    std::uint32_t generation = 1;
    const AudioClip* clip = nullptr;
    AudioChannel channel = AudioChannel::Sfx;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool spatial = false;
    glm::vec3 position{0.0f};
    // While the voice waits this is the time it is due; StartVoice replaces it with the real
    // start, which Play compares when it needs a slot.
    double startAt = 0.0;
    double endAt = kNever;
    // Gain and pan as last sent to the backend; Update compares against them to skip calls that
    // would change nothing.
    float lastGain = -1.0f;
    float lastPan = 0.0f;
    std::string object;  // capacity reserved up front: filling it allocates nothing
};

struct DuckState {
    float level = 1.0f;
    double from = 0.0;
    double until = 0.0;
};

struct Mixer {
    std::unique_ptr<AudioBackend> backend = std::make_unique<SilentAudioBackend>();
    std::array<Voice, Audio::kMaxVoices> voices;
    std::vector<char> ready;  // by clip id: the backend accepted it
    std::array<float, 2> volume{1.0f, 1.0f};
    std::array<bool, 2> muted{false, false};
    std::array<DuckState, 2> duck{};
    bool hasListener = false;
    glm::vec3 listener{0.0f};
    glm::vec3 listenerRight{1.0f, 0.0f, 0.0f};

    Mixer() {
        for (Voice& v : voices) v.object.reserve(64);
    }
};

Mixer& M() {
    static Mixer m;
    return m;
}

double Now() {
    return Time::UnscaledTime();
}

int Index(AudioChannel c) {
    return c == AudioChannel::Music ? 1 : 0;
}

// The low byte holds the slot plus one and the rest the generation: slot 0 in generation 1 gives
// 0x101. The low byte is thus not zero, which leaves id 0 free to mean no voice, but slot numbers
// must stay below 255 to fit.
VoiceId MakeId(int index, std::uint32_t generation) {
    return (generation << 8) | static_cast<std::uint32_t>(index + 1);
}

// Id 0 becomes index -1 and is turned away here, so callers can pass an id that was never set.
Voice* Find(VoiceId id) {
    const int index = static_cast<int>(id & 0xFFu) - 1;
    if (index < 0 || index >= Audio::kMaxVoices) return nullptr;
    Voice& v = M().voices[static_cast<std::size_t>(index)];
    if (!v.active || v.generation != (id >> 8)) return nullptr;
    return &v;
}

float DuckAt(const DuckState& d, double now) {
    if (now >= d.until || d.level >= 1.0f) return 1.0f;
    const double in = now - d.from, out = d.until - now;
    float t = 1.0f;  // 1 = fully ducked
    if (in < kDuckFade) t = static_cast<float>(std::max(0.0, in) / kDuckFade);
    if (out < kDuckFade) t = std::min(t, static_cast<float>(out / kDuckFade));
    return 1.0f + (d.level - 1.0f) * t;
}

// Multiplies voice volume, channel volume and duck factor, then for spatial voices a straight-line
// falloff from 1 at kMinDistance to 0 at kMaxDistance. Without a listener a spatial voice plays
// centred and at full strength.
void GainOf(const Voice& v, double now, float& gain, float& pan) {
    Mixer& m = M();
    const int c = Index(v.channel);
    gain =
        v.volume * m.volume[static_cast<std::size_t>(c)] * DuckAt(m.duck[static_cast<std::size_t>(c)], now);
    pan = 0.0f;
    if (v.spatial && m.hasListener) {
        const glm::vec3 d = v.position - m.listener;
        const float dist = glm::length(d);
        if (dist > Audio::kMinDistance)
            gain *=
                std::clamp(1.0f - (dist - Audio::kMinDistance) / (Audio::kMaxDistance - Audio::kMinDistance),
                           0.0f, 1.0f);
        // Pan is the part of the unit direction that lies along the listener's right: 1 is fully
        // right, 0 is ahead or behind. At almost no distance there is no direction to divide out,
        // so pan stays centred.
        if (dist > 1e-4f) pan = std::clamp(glm::dot(d / dist, m.listenerRight), -1.0f, 1.0f);
    }
    gain = std::clamp(gain, 0.0f, 1.0f);
}

// Reads the clip's name, so it has to run before Free clears the clip pointer.
void TraceVoice(const Voice& v, std::string_view event) {
    if (!Trace::Enabled()) return;
    nlohmann::json fields{{"event", event},
                          {"object", v.object},
                          {"channel", Audio::ChannelName(v.channel)},
                          {"backend", M().backend->Name()}};
    if (event == "play") {
        fields["loop"] = v.loop;
        fields["volume"] = v.volume;
        if (v.pitch != 1.0f) fields["pitch"] = v.pitch;
    }
    Trace::Record("audio", v.clip->name, fields);
}

// Counts from now and not from the due time, so a delayed voice picked up late is still heard
// whole.
void StartVoice(int index, double now) {
    Voice& v = M().voices[static_cast<std::size_t>(index)];
    v.started = true;
    v.startAt = now;
    // Pitch changes how long the clip lasts: 3 seconds at pitch 1.5 end after 2.
    v.endAt = v.loop ? kNever : now + v.clip->length / std::max(v.pitch, 0.01f);
    float gain = 0.0f, pan = 0.0f;
    GainOf(v, now, gain, pan);
    v.lastGain = gain;
    v.lastPan = pan;
    M().backend->Start(index, *v.clip, gain, pan, v.pitch, v.loop);
    TraceVoice(v, "play");
}

// A voice still waiting has not reached the backend, so it is neither stopped there nor traced.
void Free(int index, std::string_view event) {
    Voice& v = M().voices[static_cast<std::size_t>(index)];
    if (v.started) {
        M().backend->Stop(index);
        TraceVoice(v, event);
    }
    v.active = false;
    v.started = false;
    v.clip = nullptr;
    ++v.generation;
    // After 0xFFFFFF comes 0x1000000, whose low 24 bits are zero, so the count restarts at 1.
    if ((v.generation & 0xFFFFFFu) == 0) v.generation = 1;  // ids keep 24 bits of it
    v.generation &= 0xFFFFFFu;
}

}  // namespace

std::string_view Audio::ChannelName(AudioChannel channel) {
    return channel == AudioChannel::Music ? "Music" : "Sfx";
}

void Audio::Install(Engine& engine) {
    // Running the mixer twice in a frame is harmless, so a second install needs no guard.
    engine.AddHook(FrameStage::Animate, [] { Audio::Update(); });
}

// Voices are freed first, while the backend that plays them still exists. Acceptance belongs to
// one backend, so the ready list is emptied and read clips are offered to the new one. Null
// installs the silent backend.
void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
    Mixer& m = M();
    for (int i = 0; i < kMaxVoices; ++i)
        if (m.voices[static_cast<std::size_t>(i)].active) Free(i, "stop");
    m.backend = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
    m.ready.clear();
    // A clip still pending is read now if the new backend wants clips ahead, else at first use.
    const bool ahead = m.backend->WantsClipsAhead();
    for (const auto& clip : AudioClips::All()) {
        if (clip->state == AudioClip::State::Pending && ahead)
            AudioClips::Load(*clip);
        else if (clip->state == AudioClip::State::Ready)
            Prepare(*clip);
    }
}

AudioBackend& Audio::Backend() {
    return *M().backend;
}

// Records the backend's answer under the clip's id, where Play looks it up; a refused clip stays
// silent until a later Prepare succeeds.
bool Audio::Prepare(const AudioClip& clip) {
    Mixer& m = M();
    if (clip.id < 0 || clip.state != AudioClip::State::Ready) return false;
    const auto id = static_cast<std::size_t>(clip.id);
    if (m.ready.size() <= id) m.ready.resize(id + 1, 0);
    std::string error;
    const bool ok = m.backend->Prepare(clip, error);
    if (!ok) Console::Error(clip.file.string() + ": " + error);
    m.ready[id] = ok ? 1 : 0;
    return ok;
}

// Returns 0 when the channel is muted, the clip can't be read or was refused, or no voice may give
// way. The mute test comes first, so a muted channel does not cause a file to be read.
VoiceId Audio::Play(const AudioClip& clip, const PlayParams& p) {
    Mixer& m = M();
    if (m.muted[static_cast<std::size_t>(Index(p.channel))]) return 0;
    // First play of a clip the silent backend left unread: its length sets when it ends.
    if (clip.state == AudioClip::State::Pending && !AudioClips::Load(clip)) return 0;
    if (clip.id < 0 || static_cast<std::size_t>(clip.id) >= m.ready.size() ||
        !m.ready[static_cast<std::size_t>(clip.id)])
        return 0;
    int slot = -1;
    for (int i = 0; i < kMaxVoices && slot < 0; ++i)
        if (!m.voices[static_cast<std::size_t>(i)].active) slot = i;
    if (slot < 0) {
        // Every voice is busy: the one-shot of the same channel that started first gives way.
        double oldest = kNever;
        for (int i = 0; i < kMaxVoices; ++i) {
            const Voice& v = m.voices[static_cast<std::size_t>(i)];
            // Waiting voices compare by their due time, which normally lies ahead, so sounds
            // already playing go before them.
            if (!v.loop && v.channel == p.channel && v.startAt < oldest) {
                oldest = v.startAt;
                slot = i;
            }
        }
        // Only loops and the other channel's voices are left, and those are not cut off: the new
        // sound is dropped.
        if (slot < 0) return 0;
        Free(slot, "stop");
    }
    Voice& v = m.voices[static_cast<std::size_t>(slot)];
    v.active = true;
    v.started = false;
    v.clip = &clip;
    v.channel = p.channel;
    v.volume = std::clamp(p.volume, 0.0f, 1.0f);
    v.pitch = std::clamp(p.pitch, 0.05f, 4.0f);
    v.loop = p.loop;
    v.spatial = p.spatial;
    v.position = p.position;
    // Cut to the reserved capacity, so the assignment doesn't have to grow the buffer.
    v.object.assign(p.object.substr(0, std::min<std::size_t>(p.object.size(), v.object.capacity())));
    const double now = Now();
    if (p.delay > 0.0f) {
        v.startAt = now + p.delay;
        v.endAt = kNever;
    } else {
        StartVoice(slot, now);
    }
    return MakeId(slot, v.generation);
}

bool Audio::Stop(VoiceId id) {
    Voice* v = Find(id);
    if (!v) return false;
    Free(static_cast<int>(v - M().voices.data()), "stop");
    return true;
}

// True for a delayed voice that still waits, and for a finished one until Update frees it.
bool Audio::IsPlaying(VoiceId id) {
    return Find(id) != nullptr;
}

void Audio::SetPosition(VoiceId id, const glm::vec3& position) {
    if (Voice* v = Find(id)) v->position = position;
}

void Audio::SetVolume(VoiceId id, float volume) {
    if (Voice* v = Find(id)) v->volume = std::clamp(volume, 0.0f, 1.0f);
}

void Audio::StopChannel(AudioChannel channel) {
    Mixer& m = M();
    for (int i = 0; i < kMaxVoices; ++i) {
        const Voice& v = m.voices[static_cast<std::size_t>(i)];
        if (v.active && v.channel == channel) Free(i, "stop");
    }
}

void Audio::StopAll() {
    for (int i = 0; i < kMaxVoices; ++i)
        if (M().voices[static_cast<std::size_t>(i)].active) Free(i, "stop");
}

void Audio::SetChannelVolume(AudioChannel channel, float volume) {
    M().volume[static_cast<std::size_t>(Index(channel))] = std::clamp(volume, 0.0f, 1.0f);
}

float Audio::ChannelVolume(AudioChannel channel) {
    return M().volume[static_cast<std::size_t>(Index(channel))];
}

// Muting stops the channel's voices for good, waiting ones included; unmuting only lets new ones
// start.
void Audio::SetChannelMuted(AudioChannel channel, bool muted) {
    M().muted[static_cast<std::size_t>(Index(channel))] = muted;
    if (muted) StopChannel(channel);
}

bool Audio::ChannelMuted(AudioChannel channel) {
    return M().muted[static_cast<std::size_t>(Index(channel))];
}

// A new duck replaces the running one, even if it is weaker or shorter. The seconds include both
// fades.
void Audio::Duck(AudioChannel channel, float level, float seconds) {
    DuckState& d = M().duck[static_cast<std::size_t>(Index(channel))];
    const double now = Now();
    // Already down: stay down instead of fading up and down again.
    const bool down = now < d.until && d.level < 1.0f;
    d.level = std::clamp(level, 0.0f, 1.0f);
    // Dating the start one fade back makes DuckAt see the way down as done: at time 5 the duck
    // counts from 4.85.
    d.from = down ? now - kDuckFade : now;
    d.until = now + std::max(0.0f, seconds);
    if (Trace::Enabled())
        Trace::Record("audio", ChannelName(channel),
                      {{"event", "duck"}, {"level", d.level}, {"seconds", seconds}});
}

float Audio::DuckFactor(AudioChannel channel) {
    return DuckAt(M().duck[static_cast<std::size_t>(Index(channel))], Now());
}

// GainOf uses the dot product with this vector directly as pan, so it must have unit length; a
// near-zero one falls back to the x axis.
void Audio::SetListener(const glm::vec3& position, const glm::vec3& right) {
    Mixer& m = M();
    m.hasListener = true;
    m.listener = position;
    const float len = glm::length(right);
    m.listenerRight = len > 1e-6f ? right / len : glm::vec3(1.0f, 0.0f, 0.0f);
}

void Audio::ClearListener() {
    M().hasListener = false;
}

void Audio::Update() {
    Mixer& m = M();
    const double now = Now();
    for (int i = 0; i < kMaxVoices; ++i) {
        Voice& v = m.voices[static_cast<std::size_t>(i)];
        if (!v.active) continue;
        if (!v.started) {
            // The tiny margin keeps rounding from pushing a voice that is due now to the next
            // frame.
            if (now + 1e-9 < v.startAt) continue;
            StartVoice(i, now);
            continue;
        }
        if (now + 1e-9 >= v.endAt) {
            Free(i, "end");
            continue;
        }
        float gain = 0.0f, pan = 0.0f;
        GainOf(v, now, gain, pan);
        // Compared with the values last sent, not with last frame's, so a slow drift adds up and
        // still gets through.
        if (std::abs(gain - v.lastGain) > 1e-3f || std::abs(pan - v.lastPan) > 1e-3f) {
            v.lastGain = gain;
            v.lastPan = pan;
            m.backend->SetGain(i, gain, pan);
        }
    }
}

// Counts claimed slots, so delayed voices are included before they are heard.
int Audio::PlayingVoices() {
    int n = 0;
    for (const Voice& v : M().voices) n += v.active ? 1 : 0;
    return n;
}

// The backend, the ready list and the voice generations are kept: clips need no new preparing and
// old ids stay dead.
void Audio::Reset() {
    StopAll();
    Mixer& m = M();
    m.volume = {1.0f, 1.0f};
    m.muted = {false, false};
    m.duck = {};
    m.hasListener = false;
}

}  // namespace engine
