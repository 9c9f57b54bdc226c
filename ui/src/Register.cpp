/*
 * Makes the UI components known to the engine under fixed names and supplies the bindings for the
 * UI scene's helpers. The engine's own UI components are registered first, then those of this
 * program. Last, a function is stored in UIInstaller::uiBindings; its bindings are made only when
 * that function is called with a container.
 */
#include "Tamsel/CurrencyUI.hpp"
#include "Tamsel/EndScreens.hpp"
#include "Tamsel/GameUI.hpp"
#include "Tamsel/Installers.hpp"
#include "Tamsel/Messages.hpp"
#include "Tamsel/SoundToggle.hpp"
#include "Tamsel/UIKit.hpp"
#include "Tamsel/UIUtils.hpp"
#include "Tamsel/UiTypes.hpp"
#include "engine/ui/ui.hpp"

namespace Tamsel {

// Must run before these types are looked up by name and before UIInstaller::uiBindings is used.
// Running it again replaces the stored function and does not add a second one.
void RegisterUiTypes() {
    engine::ui::RegisterUiComponents();

    // The string is the lookup key and is independent of the C++ class name. Renaming a class
    // leaves its key as it was, while changing the string breaks whatever still refers to the old
    // one.
    engine::ComponentRegistry::Register<UIUtils>("Tamsel::UIUtils");
    engine::ComponentRegistry::Register<GameUI>("Tamsel::GameUI");
    engine::ComponentRegistry::Register<HeldKeysUI>("Tamsel::HeldKeysUI");
    engine::ComponentRegistry::Register<PreGameUI>("Tamsel::PreGameUI");
    engine::ComponentRegistry::Register<TutorialUI>("Tamsel::TutorialUI");
    engine::ComponentRegistry::Register<CountdownUI>("Tamsel::CountdownUI");
    engine::ComponentRegistry::Register<GlobalUI>("Tamsel::GlobalUI");
    engine::ComponentRegistry::Register<WinUI>("Tamsel::WinUI");
    engine::ComponentRegistry::Register<LoseUI>("Tamsel::LoseUI");
    engine::ComponentRegistry::Register<RestartButton>("Tamsel::RestartButton");
    engine::ComponentRegistry::Register<StarManager>("Tamsel::StarManager");
    engine::ComponentRegistry::Register<Star>("Tamsel::Star");
    engine::ComponentRegistry::Register<FinalScoreUI>("Tamsel::FinalScoreUI");
    engine::ComponentRegistry::Register<CurrencyUI>("Tamsel::CurrencyUI");
    engine::ComponentRegistry::Register<GameMessageUI>("Tamsel::GameMessageUI");
    engine::ComponentRegistry::Register<GamePopupUI>("Tamsel::GamePopupUI");
    engine::ComponentRegistry::Register<GameGestureUI>("Tamsel::GameGestureUI");
    engine::ComponentRegistry::Register<AnimationsCombinedUI>("Tamsel::AnimationsCombinedUI");
    engine::ComponentRegistry::Register<MoveAnimationUI>("Tamsel::MoveAnimationUI");
    engine::ComponentRegistry::Register<ScaleAnimationUI>("Tamsel::ScaleAnimationUI");
    engine::ComponentRegistry::Register<TurnRotateAnimationUI>("Tamsel::TurnRotateAnimationUI");
    engine::ComponentRegistry::Register<SimpleButton>("Tamsel::SimpleButton");
    engine::ComponentRegistry::Register<SettingsButton>("Tamsel::SettingsButton");
    engine::ComponentRegistry::Register<SoundToggle>("Tamsel::SoundToggle");
    engine::ComponentRegistry::Register<SimpleImage>("Tamsel::SimpleImage");
    engine::ComponentRegistry::Register<DraggableUI>("Tamsel::DraggableUI");
    engine::ComponentRegistry::Register<LoadUI>("Tamsel::LoadUI");
    engine::ComponentRegistry::Register<ScaleInOnEnable>("Tamsel::ScaleInOnEnable");

    // The UI scene's helpers: one UIUtils found in the scene, and every star below a star row.
    UIInstaller::uiBindings = [](engine::DiContainer& c) {
        // GameUI::Inject resolves UIUtils, so this binding has to be in place before GameUI is
        // injected.
        c.Bind<UIUtils>().FromComponentInHierarchy();
        c.Bind<IStar>().FromComponentsInChildren();
    };
}

}  // namespace Tamsel
