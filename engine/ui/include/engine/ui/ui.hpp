#pragma once
// The UI layer in one include, and the registration of its component types.
#include "engine/ui/canvas.hpp"
#include "engine/ui/draw_list.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/gestures.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/messages.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_tweens.hpp"
#include "engine/ui/view.hpp"

namespace engine::ui {

/// Registers every UI component type under its "Engine::UI::..." name for scene files.
void RegisterUiComponents();

}  // namespace engine::ui
