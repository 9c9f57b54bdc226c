#pragma once
// The splash card's fade: the card (a canvas group over the studio logo and the game's name)
// fades in at the start of the splash clip and out at its end, following the clip's playback
// clock, so the card lasts exactly as long as the clip that the bootstrap waits for.
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/video_player.hpp"

namespace Corvane::Lite::Bootstrap {

class SplashFade : public engine::Component {
  public:
    WF_COMPONENT("Corvane::Lite::Bootstrap::SplashFade")

    void Fields(engine::FieldVisitor& v) override;

    /// The card's opacity `seconds` into a clip of `length` seconds: 0 at both ends, 1 in the
    /// middle, smooth ramps of `fadeIn` and `fadeOut` seconds (shortened to share a clip too
    /// short for both).
    static float AlphaAt(double seconds, double length, float fadeIn, float fadeOut);

    engine::Ref<engine::VideoPlayer> _videoPlayer;
    engine::Ref<engine::ui::CanvasGroup> _card;
    float _fadeIn = 0.6f;   // seconds
    float _fadeOut = 0.6f;  // seconds

  protected:
    void Awake() override { Apply(); }
    void LateUpdate() override { Apply(); }

  private:
    void Apply();
};

}  // namespace Corvane::Lite::Bootstrap
