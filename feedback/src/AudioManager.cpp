/*
 * Maps each GameSound to a clip and a volume and plays it on the engine's process-wide mixer.
 * Setup reads the switches, sets the channels and looks up the clips, so Inject or SetGameConfig
 * has to run before sounds are wanted. One-shots are started and forgotten, while loops sit in
 * keyed slots and the music in one voice id so that they can be stopped later. Music asked for
 * while its switch is off is remembered and starts when the switch comes on.
 */
#include "Tamsel/AudioManager.hpp"

#include "Tamsel/GameConfig.hpp"
#include "engine/console.hpp"
#include "engine/prefs.hpp"

namespace Tamsel {

namespace {

// Entries stand in the order of GameSound, because the enum value is the index here and in
// kVolumes. A sound added to the enum needs its entry at the same place in both; a missing last
// entry still compiles, as an empty name or a volume of 0.
constexpr std::array<std::string_view, kGameSoundCount> kClips{
    "Sfx/CaptureStart", "Sfx/CaptureLoop", "Sfx/CaptureComplete",
    "Sfx/GateOpen",     "Sfx/KeyPickup",   "Sfx/DoorUnlock",
    "Sfx/Gem",          "Sfx/Coin",        "Sfx/Spotted",
    "Sfx/Caught",       "Sfx/Button",      "Jingle/Win",
    "Jingle/Lose",      "Music/Theme",
};

// Each sound's level in the mix. The files are all rendered to about the same peak, so these
// set the balance: the flight hum sits under everything, the button is a soft tick.
constexpr std::array<float, kGameSoundCount> kVolumes{
    0.9f, 0.55f, 0.9f, 1.0f, 0.8f, 0.9f, 0.7f, 0.6f, 1.0f, 1.0f, 0.6f, 1.0f, 1.0f, 1.0f,
};

// The fallback counts only until a choice has been stored; after that any non-zero integer means
// on.
bool ReadSwitch(std::string_view key, bool fallback) {
    if (!engine::Prefs::HasKey(key)) return fallback;
    return engine::Prefs::GetInt(key, fallback ? 1 : 0) != 0;
}

}  // namespace

AudioManager::~AudioManager() {
    // The mixer is process-wide; what this front started goes with it.
    StopLoops();
    StopMusic();
}

std::string_view AudioManager::ClipName(GameSound sound) {
    return kClips[static_cast<std::size_t>(sound)];
}

void AudioManager::Inject(engine::DiContainer& c) {
    _gameConfig = c.TryResolve<GameConfig>();
    Setup();
}

void AudioManager::SetGameConfig(GameConfig* config) {
    _gameConfig = config;
    // The whole setup runs again, so a stored switch still wins over the new configuration's
    // default.
    Setup();
}

void AudioManager::Setup() {
    const bool soundDefault = _gameConfig ? _gameConfig->gameSettings.sound : true;
    const bool musicDefault = _gameConfig ? _gameConfig->gameSettings.music : true;
    _soundOn = ReadSwitch(SOUND_KEY, soundDefault);
    _musicOn = ReadSwitch(MUSIC_KEY, musicDefault);
    engine::Audio::SetChannelMuted(engine::AudioChannel::Sfx, !_soundOn);
    engine::Audio::SetChannelMuted(engine::AudioChannel::Music, !_musicOn);
    // Headroom: a capture's zap and hum over the music stay below full scale in the device mix.
    engine::Audio::SetChannelVolume(engine::AudioChannel::Sfx, kSfxVolume);
    engine::Audio::SetChannelVolume(engine::AudioChannel::Music, kMusicVolume);
    // Every clip is found now (and, for a sound device, read and decoded), so starting one in
    // play costs no file access; a missing one has logged its error line and stays silent.
    for (std::size_t i = 0; i < kClips.size(); ++i) _clips[i] = engine::AudioClips::Get(kClips[i]);
}

bool AudioManager::SetSoundOn(bool on) {
    _soundOn = on;
    engine::Audio::SetChannelMuted(engine::AudioChannel::Sfx, !on);
    if (!on)
        for (Loop& l : _loops) l = {};
    // The switch already holds for this session; a false result means only that it was not stored.
    const bool stored = engine::Prefs::SetInt(SOUND_KEY, on ? 1 : 0);
    if (!stored) engine::Console::Error("AudioManager: the sound switch could not be stored");
    return stored;
}

bool AudioManager::SetMusicOn(bool on) {
    if (!on && MusicPlaying()) _musicWanted = true;  // resumes when switched on again
    _musicOn = on;
    engine::Audio::SetChannelMuted(engine::AudioChannel::Music, !on);
    // StartMusic tests _musicOn, so the flag must be set before this call, or the request would
    // just be noted again.
    if (on && _musicWanted) {
        _musicWanted = false;
        StartMusic();
    }
    const bool stored = engine::Prefs::SetInt(MUSIC_KEY, on ? 1 : 0);
    if (!stored) engine::Console::Error("AudioManager: the music switch could not be stored");
    return stored;
}

void AudioManager::PlaySound(GameSound sound, std::string_view object, float delay) {
    const engine::AudioClip* clip = Clip(sound);
    if (!clip) return;
    engine::PlayParams p;
    p.volume = kVolumes[static_cast<std::size_t>(sound)];
    p.object = object;
    p.delay = delay;
    engine::Audio::Play(*clip, p);
}

void AudioManager::StartLoop(GameSound sound, std::uintptr_t key, std::string_view object) {
    const engine::AudioClip* clip = Clip(sound);
    // Key 0 marks an empty slot, so it cannot name a loop.
    if (!clip || key == 0) return;
    Loop* free = nullptr;
    // The scan goes on after a free slot is found, because the key may be playing further along.
    // With the first slot empty and key 7 playing in the second, the second pass returns and no
    // double voice starts.
    for (Loop& l : _loops) {
        if (l.key == key && engine::Audio::IsPlaying(l.voice)) return;
        if (!free && (l.key == 0 || !engine::Audio::IsPlaying(l.voice))) free = &l;
    }
    // With every slot busy the new loop is dropped and the running ones are left alone.
    if (!free) return;
    engine::PlayParams p;
    p.volume = kVolumes[static_cast<std::size_t>(sound)];
    p.loop = true;
    p.object = object;
    const engine::VoiceId voice = engine::Audio::Play(*clip, p);
    *free = voice ? Loop{key, voice} : Loop{};
}

void AudioManager::StopLoop(std::uintptr_t key) {
    for (Loop& l : _loops)
        if (l.key == key && key != 0) {
            engine::Audio::Stop(l.voice);
            l = {};
        }
}

void AudioManager::StopLoops() {
    for (Loop& l : _loops) {
        if (l.key != 0) engine::Audio::Stop(l.voice);
        l = {};
    }
}

int AudioManager::LoopCount() const {
    int n = 0;
    for (const Loop& l : _loops) n += (l.key != 0 && engine::Audio::IsPlaying(l.voice)) ? 1 : 0;
    return n;
}

void AudioManager::PlayJingle(GameSound sound, float delay) {
    const engine::AudioClip* clip = Clip(sound);
    // A muted jingle must not start, as it would still duck the music.
    if (!clip || !_soundOn) return;
    engine::PlayParams p;
    p.volume = kVolumes[static_cast<std::size_t>(sound)];
    p.object = "AudioManager";
    p.delay = delay;
    // The duck covers the wait as well as the clip: a 2 s jingle delayed by 0.5 s passes 2.5 s.
    if (engine::Audio::Play(*clip, p) != 0)
        engine::Audio::Duck(engine::AudioChannel::Music, kDuckLevel,
                            delay + static_cast<float>(clip->Length()));
}

void AudioManager::StartMusic() {
    if (engine::Audio::IsPlaying(_music)) return;
    const engine::AudioClip* clip = Clip(GameSound::Music);
    if (!clip) return;
    if (!_musicOn) {
        _musicWanted = true;
        return;
    }
    engine::PlayParams p;
    p.volume = kVolumes[static_cast<std::size_t>(GameSound::Music)];
    p.loop = true;
    p.channel = engine::AudioChannel::Music;
    p.object = "AudioManager";
    _music = engine::Audio::Play(*clip, p);
}

void AudioManager::StopMusic() {
    engine::Audio::Stop(_music);
    _music = 0;
    // Cancels a remembered request too, so switching music on later does not bring it back.
    _musicWanted = false;
}

}  // namespace Tamsel
