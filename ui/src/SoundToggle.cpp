/*
 * Lets one button switch either music or sound, as chosen by the music flag. AudioManager holds
 * the actual state; enabling copies it to the SettingsButton and attaches a click listener. A
 * click asks AudioManager for the opposite state and then shows it.
 */
#include "Tamsel/SoundToggle.hpp"

#include "Tamsel/AudioManager.hpp"
#include "Tamsel/UIKit.hpp"

namespace Tamsel {

void SoundToggle::Fields(engine::FieldVisitor& v) {
    v.Field("music", music);
    v.Field("settingsButton", settingsButton);
}

void SoundToggle::Inject(engine::DiContainer& c) {
    _audioManager = c.TryResolve<AudioManager>();
}

bool SoundToggle::SwitchOn() const {
    if (!_audioManager) return false;
    return music ? _audioManager->MusicOn() : _audioManager->SoundOn();
}

void SoundToggle::Awake() {
    if (!settingsButton) settingsButton.Reset(GetComponent<SettingsButton>());
}

void SoundToggle::OnEnable() {
    if (SettingsButton* b = settingsButton.Get()) b->SetOn(SwitchOn());
    engine::ui::Button* button = GetComponent<engine::ui::Button>();
    // No listener is attached without an audio manager, which is why Flip can use the manager
    // unchecked.
    if (!button || !_audioManager) return;
    _button.Reset(button);
    _listener = button->onClick.AddListener([this] { Flip(); });
}

void SoundToggle::OnDisable() {
    if (engine::ui::Button* b = _button.Get()) b->onClick.RemoveListener(_listener);
    _button.Reset(nullptr);
    _listener = 0;
}

void SoundToggle::Flip() {
    const bool on = !SwitchOn();
    if (music)
        _audioManager->SetMusicOn(on);
    else
        _audioManager->SetSoundOn(on);
    // Whichever listener ran first, the button ends showing the switch as it now is.
    if (SettingsButton* b = settingsButton.Get()) b->SetOn(on);
}

}  // namespace Tamsel
