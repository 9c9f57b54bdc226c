#include <memory>

#include "Tamsel/Feedback.hpp"
#include "Tamsel/Installers.hpp"
#include "engine/audio/audio.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/feedback/feedback_player.hpp"
#include "engine/render/render.hpp"
#include "engine/serialize.hpp"

namespace Tamsel {

void RegisterFeedbackTypes() {
    // The engine types these components point at, so level scenes can hold them.
    engine::RegisterCameraComponents();
    engine::RegisterFeedbackComponents();
    engine::RegisterRenderComponents();
    engine::RegisterAudioComponents();

    engine::ComponentRegistry::Register<ConfettiTag>("Tamsel::ConfettiTag");
    engine::ComponentRegistry::Register<FeedbackManager>("Tamsel::FeedbackManager");
    engine::ComponentRegistry::Register<EffectsManager>("Tamsel::EffectsManager");
    engine::ComponentRegistry::Register<CameraAnimator>("Tamsel::CameraAnimator");
    engine::ComponentRegistry::Register<CameraTarget>("Tamsel::CameraTarget");
    engine::ComponentRegistry::Register<ButtonSound>("Tamsel::ButtonSound");

    // The haptics and sound fronts live as long as the game's container and are shared by
    // every scene.
    GameInstaller::presentationBindings = [](engine::DiContainer& c) {
        auto haptics = std::make_shared<HapticsManager>();
        c.Bind<HapticsManager>().FromInstance(*haptics);
        c.QueueForInject(*haptics);
        c.Own(haptics);
        auto audio = std::make_shared<AudioManager>();
        c.Bind<AudioManager>().FromInstance(*audio);
        c.QueueForInject(*audio);
        c.Own(audio);
    };
    // Every level scene holds one confetti marker.
    LevelInstaller::AddBindings("Tamsel::ConfettiTag", [](engine::DiContainer& c) {
        c.Bind<ConfettiTag>().FromComponentInHierarchy();
    });
}

}  // namespace Tamsel
