#pragma once
// The player's sound or music switch on screen: a SettingsButton whose fill shows the switch
// of the sound front. The settings button changes no setting by itself; this component flips
// the front's switch on each click and puts the button's state in step with it.
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/event_system.hpp"

namespace Tamsel {

class AudioManager;
class SettingsButton;

class SoundToggle : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::SoundToggle")

    // ---- designer fields ----
    bool music = false;                          // false: the sound switch; true: the music switch
    engine::Ref<SettingsButton> settingsButton;  // empty: the one on this object

    void Fields(engine::FieldVisitor& v) override;
    /// Takes the sound front.
    void Inject(engine::DiContainer& c) override;
    /// The switch this toggle shows (false without a sound front).
    bool SwitchOn() const;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void Flip();

    AudioManager* _audioManager = nullptr;
    engine::Ref<engine::ui::Button> _button;
    engine::ui::UiEvent<>::Id _listener = 0;
};

}  // namespace Tamsel
