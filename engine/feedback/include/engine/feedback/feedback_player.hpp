#pragma once
// Feedback players: a designer-built list of effects played as one.
//
// Play() starts the list: each effect starts `delay` seconds (game time) after Play, effects
// with the same delay in list order; zero-delay effects start inside Play(). IsPlaying() is
// true until the last effect has ended (its delay plus duration); then the completion
// listeners run, from the player's Update. Play() while playing restarts the list. Stop() ends
// it at once: pending effects are dropped, running punches and shakes jump to their end (the
// start pose) and flashes restore their colour; completion listeners do not run. Disabling
// the player stops it.
//
// Targets of modules built elsewhere are reached through interfaces:
// - a flash drives any component implementing FeedbackColorTarget (a UI image, a sprite...);
// - a particle burst plays any component implementing FeedbackParticleTarget;
// - a haptic goes through the player's haptic handler (by default engine::Haptics::Play), which
//   a game replaces with its own front so its haptics switch is honoured.
// A camera shake with an empty `camera` shakes the main camera (through its CameraBrain when it
// has one); otherwise the live virtual camera whose object has that name.
#include <functional>
#include <string>
#include <vector>

#include "engine/haptics/haptics.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/tween.hpp"

namespace engine {

/// A colour a flash can drive (implement on a UI image or an adapter component).
class FeedbackColorTarget {
  public:
    virtual ~FeedbackColorTarget() = default;
    /// The colour shown now.
    virtual Color FeedbackColor() const = 0;
    /// Shows a colour.
    virtual void SetFeedbackColor(const Color& color) = 0;
};

/// A particle effect a burst can play (implement on a particle system or an adapter component).
class FeedbackParticleTarget {
  public:
    virtual ~FeedbackParticleTarget() = default;
    /// Plays a burst in place: `count` particles, or the effect's own emission when 0.
    virtual void PlayFeedbackBurst(int count) = 0;
};

enum class FeedbackEffectKind { ScalePunch, PositionShake, CameraShake, Flash, Particles, Haptic };

/// One entry of a feedback player. Which fields count depends on the kind.
struct FeedbackEffect {
    FeedbackEffectKind kind = FeedbackEffectKind::ScalePunch;
    std::string label;                      // free text shown in the trace
    bool active = true;                     // inactive entries are skipped
    float delay = 0.0f;                     // seconds after Play
    float duration = 0.2f;                  // seconds (punch, shakes, flash fade)
    Ref<Transform> target;                  // ScalePunch, PositionShake
    Vec3 amount{0.2f, 0.2f, 0.2f};          // punch size or shake strength per axis (local units)
    int vibrato = 10;                       // swings per second of punches and shakes
    float elasticity = 1.0f;                // punches: 0..1
    float randomness = 90.0f;               // shakes: degrees
    std::string camera;                     // CameraShake: virtual camera object name; empty = main camera
    Ref<FeedbackColorTarget> flashTarget;   // Flash
    Color color = Color::white;             // Flash: shown at once, then faded back over `duration`
    Ref<FeedbackParticleTarget> particles;  // Particles
    int count = 0;                          // Particles: burst size, 0 = the effect's own
    HapticType haptic = HapticType::LightImpact;  // Haptic
};

class FeedbackPlayer : public Component {
  public:
    WF_COMPONENT("Engine::FeedbackPlayer")

    // ---- designer fields ----
    std::vector<FeedbackEffect> effects;

    void Fields(FieldVisitor& v) override;

    /// Starts (or restarts) the list.
    void Play();
    /// Ends the list at once, restoring rest poses and colours; no completion.
    void Stop();
    /// True from Play until the last effect ended or Stop.
    bool IsPlaying() const { return playing_; }
    /// Seconds from Play until the last effect ends.
    float TotalDuration() const;
    /// Adds a completion listener; returns an id for RemoveCompletionListener.
    int AddCompletionListener(std::function<void()> listener);
    void RemoveCompletionListener(int id);

    /// Where haptic effects go (default: engine::Haptics::Play); null puts the default back.
    static void SetHapticHandler(std::function<void(HapticType)> handler);

  protected:
    void Update() override;
    void OnDisable() override;

  private:
    void StartEffect(std::size_t index);
    void Advance();
    struct Running {
        Tween tween;  // the punch, shake or flash fade of an effect, while it runs
    };
    std::vector<std::size_t> order_;  // effect indices by delay, then list order
    std::vector<Running> running_;    // one per effect
    std::size_t next_ = 0;
    double start_ = 0.0;  // game time of Play
    float total_ = 0.0f;
    bool playing_ = false;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 0;
};

/// Registers "Engine::FeedbackPlayer" for scene files.
void RegisterFeedbackComponents();

}  // namespace engine

WF_ENUM_NAMES(engine::FeedbackEffectKind, {"ScalePunch", engine::FeedbackEffectKind::ScalePunch},
              {"PositionShake", engine::FeedbackEffectKind::PositionShake},
              {"CameraShake", engine::FeedbackEffectKind::CameraShake},
              {"Flash", engine::FeedbackEffectKind::Flash},
              {"Particles", engine::FeedbackEffectKind::Particles},
              {"Haptic", engine::FeedbackEffectKind::Haptic});
// Haptic types by their haptics-library names, for designer fields anywhere.
WF_ENUM_NAMES(engine::HapticType, {"Selection", engine::HapticType::Selection},
              {"Success", engine::HapticType::Success}, {"Warning", engine::HapticType::Warning},
              {"Failure", engine::HapticType::Failure}, {"LightImpact", engine::HapticType::LightImpact},
              {"MediumImpact", engine::HapticType::MediumImpact},
              {"HeavyImpact", engine::HapticType::HeavyImpact});
