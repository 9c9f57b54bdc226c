/*
 * Ties a sound to the Button on the same object while the component is enabled; without a button
 * or an AudioManager it stays silent.
 */
#include "Tamsel/ButtonSound.hpp"

#include "Tamsel/AudioManager.hpp"

namespace Tamsel {

void ButtonSound::Inject(engine::DiContainer& c) {
    _audioManager = c.TryResolve<AudioManager>();
}

void ButtonSound::OnEnable() {
    engine::ui::Button* button = GetComponent<engine::ui::Button>();
    if (!button || !_audioManager) return;
    _button.Reset(button);
    _listener = button->onClick.AddListener([this] { _audioManager->PlaySound(GameSound::Button, Name()); });
}

void ButtonSound::OnDisable() {
    // Empty when OnEnable returned early, so there is nothing to remove.
    if (engine::ui::Button* button = _button.Get()) button->onClick.RemoveListener(_listener);
    _button.Reset(nullptr);
    _listener = 0;
}

}  // namespace Tamsel
