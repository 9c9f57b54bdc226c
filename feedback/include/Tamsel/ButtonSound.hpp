#pragma once
// Plays the button sound when the button on the same object is clicked. Put it beside any
// button of the UI; the sound switch applies as to every other sound.
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/ui/event_system.hpp"

namespace Tamsel {

class AudioManager;

class ButtonSound : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::ButtonSound")

    /// Takes the sound front.
    void Inject(engine::DiContainer& c) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    AudioManager* _audioManager = nullptr;
    engine::Ref<engine::ui::Button> _button;
    engine::ui::UiEvent<>::Id _listener = 0;
};

}  // namespace Tamsel
