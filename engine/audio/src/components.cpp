/*
 * Lets scene objects make and hear sound through the Audio mixer. A source looks its clip up by
 * name, keeps the pointer and remembers the ids of voices it started, so that it can move them in
 * LateUpdate and stop them when disabled. The listener passes its position and right direction to
 * the mixer in each LateUpdate.
 */
#include <algorithm>

#include "engine/audio/audio.hpp"
#include "engine/serialize.hpp"

namespace engine {

// ---- AudioSource --------------------------------------------------------------------------

void AudioSource::Fields(FieldVisitor& v) {
    v.Field("clip", clip);
    v.Field("volume", volume);
    v.Field("pitch", pitch);
    v.Field("loop", loop);
    v.Field("playOnAwake", playOnAwake);
    v.Field("channel", channel);
    v.Field("spatial", spatial);
}

// Loop is left for Play to set, as one-shots use these parameters too. The volume product is
// clamped: 0.8 scaled by 2 gives 1.
PlayParams AudioSource::Params(float volumeScale) const {
    PlayParams p;
    p.volume = std::clamp(volume * volumeScale, 0.0f, 1.0f);
    p.pitch = pitch;
    p.channel = channel;
    p.spatial = spatial;
    if (spatial) p.position = transform().Position();
    p.object = Name();
    return p;
}

void AudioSource::Awake() {
    // Read (and decode) the clip as the object comes up, so playing it later costs nothing.
    if (!clip.empty()) {
        loaded_ = AudioClips::Get(clip);
        loadedName_ = clip;
        if (loaded_ && pitch != 1.0f) Audio::Backend().PreparePitch(*loaded_, pitch);
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    // The clip name may have changed since the last lookup. A failed lookup is remembered as well,
    // leaving loaded_ null.
    if (clip != loadedName_) {
        loaded_ = clip.empty() ? nullptr : AudioClips::Get(clip);
        loadedName_ = clip;
    }
    // A source has one main voice, so playing again cuts off the earlier one.
    Audio::Stop(voice_);
    voice_ = 0;
    if (!loaded_) return;
    PlayParams p = Params(1.0f);
    p.loop = loop;
    voice_ = Audio::Play(*loaded_, p);
}

void AudioSource::Stop() {
    Audio::Stop(voice_);
    voice_ = 0;
}

bool AudioSource::IsPlaying() const {
    return Audio::IsPlaying(voice_);
}

// The ids go round a fixed ring. Once it is full the oldest id is overwritten; if that sound still
// plays, it no longer follows the source or stops with it.
void AudioSource::PlayOneShot(const AudioClip& other, float volumeScale) {
    const VoiceId id = Audio::Play(other, Params(volumeScale));
    if (id == 0) return;
    oneShots_[nextOneShot_] = id;
    nextOneShot_ = (nextOneShot_ + 1) % oneShots_.size();
}

void AudioSource::LateUpdate() {
    if (!spatial) return;
    const glm::vec3 at = transform().Position();
    Audio::SetPosition(voice_, at);
    // Ids of finished voices may remain here, as the mixer ignores those it can't find.
    for (VoiceId id : oneShots_) Audio::SetPosition(id, at);
}

void AudioSource::OnDisable() {
    // A source that goes away takes its sounds with it, as the object is no longer there to
    // make them.
    Stop();
    for (VoiceId& id : oneShots_) {
        Audio::Stop(id);
        id = 0;
    }
}

// ---- AudioListener ------------------------------------------------------------------------

void AudioListener::LateUpdate() {
    const Transform& t = transform();
    Audio::SetListener(t.Position(), t.Rotation() * glm::vec3(1.0f, 0.0f, 0.0f));
}

// The mixer holds a single listener, so this clears it even if another one set it last.
void AudioListener::OnDisable() {
    Audio::ClearListener();
}

void RegisterAudioComponents() {
    ComponentRegistry::Register<AudioSource>("Engine::AudioSource");
    ComponentRegistry::Register<AudioListener>("Engine::AudioListener");
}

}  // namespace engine
