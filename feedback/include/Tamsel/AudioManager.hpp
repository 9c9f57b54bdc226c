#pragma once
// The sound front: every sound the game plays by name goes through it, beside the haptics
// front. It owns the player's two switches, sound and music, persisted in the preferences
// store (keys "SOUNDKEY" and "MUSICKEY", 1 on, 0 off; absent keys read as the configuration's
// `sound` and `music`). The switches act on the mixer's channels, so every sound of the game
// honours them, scene audio sources included.
//
// It lives with the game's container, not with a level scene: the music loop runs on across
// level loads, and a jingle started as a level ends is heard to its end after the reload.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/audio/audio.hpp"
#include "engine/container.hpp"

namespace Tamsel {

struct GameConfig;

/// The game's sounds; each is one clip under assets/Audio (see ClipName).
enum class GameSound {
    CaptureStart,
    CaptureLoop,
    CaptureComplete,
    GateOpen,
    KeyPickup,
    DoorUnlock,
    Gem,
    Coin,
    Spotted,
    Caught,
    Button,
    Win,
    Lose,
    Music,
};
inline constexpr int kGameSoundCount = 14;

class AudioManager : public engine::Injectable {
  public:
    static constexpr std::string_view SOUND_KEY = "SOUNDKEY";
    static constexpr std::string_view MUSIC_KEY = "MUSICKEY";
    /// Channel levels of the mix (the clips themselves peak near -3 dB).
    static constexpr float kSfxVolume = 0.6f;
    static constexpr float kMusicVolume = 0.4f;
    /// The music's level under a win or lose jingle.
    static constexpr float kDuckLevel = 0.25f;
    /// The lose jingle waits for the caught sound.
    static constexpr float kLoseJingleDelay = 0.5f;

    AudioManager() = default;
    ~AudioManager() override;
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    /// Takes the configuration, applies the switches to the mixer and reads every clip.
    void Inject(engine::DiContainer& c) override;
    /// Test seam: the configuration (null: both switches default to on), then the same set-up.
    void SetGameConfig(GameConfig* config);

    /// The clip a sound plays ("Sfx/Coin").
    static std::string_view ClipName(GameSound sound);

    bool SoundOn() const { return _soundOn; }
    bool MusicOn() const { return _musicOn; }
    /// Switches sound effects (and jingles) on or off and stores the choice. False when the
    /// preferences store could not write it (an error line says so); the switch still applies
    /// for this run.
    bool SetSoundOn(bool on);
    /// Switches the music on or off and stores the choice; the loop resumes when switched on
    /// again if it was playing. False when the store could not write it.
    bool SetMusicOn(bool on);

    /// One sound effect, after `delay` seconds. `object` names the source in the trace.
    void PlaySound(GameSound sound, std::string_view object = "AudioManager", float delay = 0.0f);
    /// Starts a looping sound for `key` (a capture: its ghost) unless one already plays for it.
    void StartLoop(GameSound sound, std::uintptr_t key, std::string_view object);
    /// Stops the loop of `key`, if any.
    void StopLoop(std::uintptr_t key);
    /// Stops every loop (a level ended or its scene went away).
    void StopLoops();
    /// A jingle: plays on the effects channel and ducks the music under it.
    void PlayJingle(GameSound sound, float delay = 0.0f);
    /// Starts the music loop unless it plays already (or is switched off: then it starts when
    /// switched on).
    void StartMusic();
    void StopMusic();
    bool MusicPlaying() const { return engine::Audio::IsPlaying(_music); }
    /// Loops playing now.
    int LoopCount() const;

  private:
    void Setup();
    const engine::AudioClip* Clip(GameSound sound) const { return _clips[static_cast<std::size_t>(sound)]; }

    GameConfig* _gameConfig = nullptr;
    bool _soundOn = true;
    bool _musicOn = true;
    bool _musicWanted = false;
    engine::VoiceId _music = 0;
    std::array<const engine::AudioClip*, kGameSoundCount> _clips{};
    struct Loop {
        std::uintptr_t key = 0;
        engine::VoiceId voice = 0;
    };
    std::array<Loop, 8> _loops{};  // more ghosts than this are never drawn in at once
};

}  // namespace Tamsel
