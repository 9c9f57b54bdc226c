#pragma once
// The feedback dispatcher of a level: answers the gameplay signals with haptics, sounds,
// particle bursts, feedback players and a praise message per captured ghost. Also the level's win
// effects and the confetti marker.
#include <string>
#include <vector>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/feedback/feedback_player.hpp"
#include "engine/haptics/haptics.hpp"
#include "engine/object.hpp"
#include "engine/render/particles.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/messages.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class AudioManager;
class HapticsManager;

/// Marks the scene object whose particle system is the level's confetti.
class ConfettiTag : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::ConfettiTag")
};

class FeedbackManager : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::FeedbackManager")

    /// Seconds between the last capture's chime and the gate-open sound.
    static constexpr float kGateOpenDelay = 0.3f;

    // ---- designer fields ----
    engine::Ref<engine::FeedbackPlayer> crossedWinFb;
    engine::Template currencyEffect;
    engine::Template ghostCapturedEffect;
    engine::Ref<engine::FeedbackPlayer> ghostCaptureStartFeedback;  // optional
    engine::Ref<engine::FeedbackPlayer> ghostCapturedFeedback;      // optional
    engine::Ref<engine::FeedbackPlayer> playerSpottedFeedback;      // optional: a ghost detected the player
    std::vector<std::string> praises{"Awesome!", "Great catch!", "Spooky good!", "Nice one!", "Boo-yah!"};

    void Fields(engine::FieldVisitor& v) override;
    /// Takes the signal bus, the haptics front, the sound front (optional) and the level's
    /// confetti marker.
    void Inject(engine::DiContainer& c) override;
    /// The confetti particle system taken at start (null before or without a marker).
    engine::ParticleSystem* Confetti() const { return _confetti.Get(); }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LevelComplete();
    void LevelFail();
    void CurrencyAdd(const CurrencyAddPopupSignal& signal);
    void CrossedWin();
    void OnMessage(const engine::ui::UIMessage& message);
    void OnGhostCaptureStart(const GameSignals::GhostCaptureStartSignal& signal);
    void OnGhostCaptured(const GameSignals::GhostCaptureCompleteSignal& signal);
    void OnGhostCapturing();
    void OnAllGhostsCaptured();
    /// A ghost has detected the player: the spotted moment (shake, and the spotted sound).
    void OnPlayerSpotted();
    void ActivateFeedback(const engine::Template& particle, const glm::vec3& position,
                          const glm::quat& rotation, engine::FeedbackPlayer* feedbacks,
                          engine::HapticType hapticTypes);

    engine::SignalBus* _signalBus = nullptr;
    HapticsManager* _hapticsManager = nullptr;
    AudioManager* _audioManager = nullptr;
    bool _failHeard = false;  // the level's catch sound and lose jingle have played
    engine::Ref<ConfettiTag> _confettiTag;
    engine::Ref<engine::ParticleSystem> _confetti;
    engine::ui::MessageChannel::Id _messageListener = 0;
};

/// Plays the level's win particle effects when the level is complete.
class EffectsManager : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::EffectsManager")

    // ---- designer fields ----
    engine::Ref<engine::ParticleSystem> winEffects;

    void Fields(engine::FieldVisitor& v) override;
    /// Takes the signal bus.
    void Inject(engine::DiContainer& c) override;
    /// Plays `winEffects` with its child particle systems.
    void PlayWinEffects();

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* m_signalBus = nullptr;
};

}  // namespace Tamsel
