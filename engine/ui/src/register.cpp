/*
 * Binds the UI component types to fixed text names in the component registry, all in one function.
 */
#include "engine/ui/ui.hpp"

namespace engine::ui {

// The names are literals, separate from the C++ class names: renaming a class leaves its
// registered name unchanged, and a new type needs its own line here to be included.
void RegisterUiComponents() {
    ComponentRegistry::Register<RectTransform>("Engine::UI::RectTransform");
    ComponentRegistry::Register<Canvas>("Engine::UI::Canvas");
    ComponentRegistry::Register<CanvasScaler>("Engine::UI::CanvasScaler");
    ComponentRegistry::Register<CanvasGroup>("Engine::UI::CanvasGroup");
    ComponentRegistry::Register<Image>("Engine::UI::Image");
    ComponentRegistry::Register<Text>("Engine::UI::Text");
    ComponentRegistry::Register<AnimatedText>("Engine::UI::AnimatedText");
    ComponentRegistry::Register<EventSystem>("Engine::UI::EventSystem");
    ComponentRegistry::Register<Button>("Engine::UI::Button");
    ComponentRegistry::Register<UIView>("Engine::UI::UIView");
    ComponentRegistry::Register<UIProgressor>("Engine::UI::UIProgressor");
    ComponentRegistry::Register<UIMessageListener>("Engine::UI::UIMessageListener");
    ComponentRegistry::Register<GestureListener>("Engine::UI::GestureListener");
}

}  // namespace engine::ui
