/*
 * Registers the palette setters and screen effects, each under a text name. The compiler does not
 * check these strings against the types, so renaming a class leaves its registered name as it was.
 */
#include "huekeeper/PaletteSetters.hpp"
#include "huekeeper/ScreenEffects.hpp"

namespace com::tamsel::huekeeper {

void RegisterHuekeeperComponents() {
    engine::ComponentRegistry::Register<RendererPaletteSetter>("com.tamsel.huekeeper.RendererPaletteSetter");
    engine::ComponentRegistry::Register<SkyboxPaletteSetter>("com.tamsel.huekeeper.SkyboxPaletteSetter");
    engine::ComponentRegistry::Register<UIColorPaletteSetter>("com.tamsel.huekeeper.UIColorPaletteSetter");
    engine::ComponentRegistry::Register<RenderBSC>("com.tamsel.huekeeper.RenderBSC");
    engine::ComponentRegistry::Register<RenderGrayscale>("com.tamsel.huekeeper.RenderGrayscale");
}

}  // namespace com::tamsel::huekeeper
