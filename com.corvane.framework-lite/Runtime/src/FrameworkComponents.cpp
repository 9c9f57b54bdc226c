/*
 * Registers the framework's components with the engine's component registry, each under its full
 * type name, after the engine's own media components.
 */
#include "Corvane/Lite/FrameworkComponents.hpp"

#include "Corvane/Lite/AntiPattern/OnlyOneInstanceOfThisObject.hpp"
#include "Corvane/Lite/Bootstrap/LoadGameScene.hpp"
#include "Corvane/Lite/Bootstrap/SplashFade.hpp"
#include "Corvane/Lite/LoadScene.hpp"
#include "engine/serialize.hpp"
#include "engine/video_player.hpp"

namespace Corvane::Lite {

void RegisterFrameworkComponents() {
    engine::RegisterMediaComponents();
    // The names are string literals, so renaming or moving a class leaves its registered name as
    // it was until the string is changed too.
    engine::ComponentRegistry::Register<Bootstrap::LoadGameScene>("Corvane::Lite::Bootstrap::LoadGameScene");
    engine::ComponentRegistry::Register<Bootstrap::SplashFade>("Corvane::Lite::Bootstrap::SplashFade");
    engine::ComponentRegistry::Register<LoadScene>("Corvane::Lite::LoadScene");
    engine::ComponentRegistry::Register<AntiPattern::OnlyOneInstanceOfThisObject>(
        "Corvane::Lite::AntiPattern::OnlyOneInstanceOfThisObject");
}

}  // namespace Corvane::Lite
