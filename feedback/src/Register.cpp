#include <memory>

#include "Tamsel/Feedback.hpp"
#include "Tamsel/Installers.hpp"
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

    engine::ComponentRegistry::Register<ConfettiTag>("Tamsel::ConfettiTag");
    engine::ComponentRegistry::Register<FeedbackManager>("Tamsel::FeedbackManager");
    engine::ComponentRegistry::Register<EffectsManager>("Tamsel::EffectsManager");
    engine::ComponentRegistry::Register<CameraAnimator>("Tamsel::CameraAnimator");
    engine::ComponentRegistry::Register<CameraTarget>("Tamsel::CameraTarget");

    // The haptics front lives as long as the game's container and is shared by every scene.
    GameInstaller::presentationBindings = [](engine::DiContainer& c) {
        auto haptics = std::make_shared<HapticsManager>();
        c.Bind<HapticsManager>().FromInstance(*haptics);
        c.QueueForInject(*haptics);
        c.Own(haptics);
    };
    // Every level scene holds one confetti marker.
    LevelInstaller::AddBindings("Tamsel::ConfettiTag", [](engine::DiContainer& c) {
        c.Bind<ConfettiTag>().FromComponentInHierarchy();
    });
}

}  // namespace Tamsel
