/*
 * Applies palettes and sky materials to the scene. The picker draws one palette on its first
 * frame, makes it the active one of the shared ProjectColorSetup and has the scene's material
 * colours updated from it. The sky classes pass their own field on to the palette module or the
 * render settings.
 */
#include "Tamsel/PaletteComponents.hpp"

#include "engine/console.hpp"
#include "engine/random.hpp"
#include "engine/trace.hpp"

namespace Tamsel {

using com::tamsel::huekeeper::ProjectColorSetup;

void RandomPalettePicker::Fields(engine::FieldVisitor& v) {
    v.Field("palettes", palettes);
    if (v.Reading() && palettes.empty()) v.Fail("palettes", "needs at least one palette");
    for (std::size_t i = 0; v.Reading() && i < palettes.size(); ++i)
        if (!palettes[i]) v.Fail("palettes", "entry " + std::to_string(i) + " names no palette");
}

void RandomPalettePicker::Start() {
    if (palettes.empty()) return;  // refused when the scene loads; a picker made by code may still be empty
    // The upper bound is the size itself, so the lookup below relies on Range leaving it out:
    // three palettes give 0, 1 or 2.
    const int index = engine::Random::Range(0, static_cast<int>(palettes.size()));
    const auto setup = ProjectColorSetup::Instance();
    if (!setup) return;  // the lookup has logged why
    setup->activePalette = palettes[static_cast<std::size_t>(index)];
    engine::Trace::Record(
        "styling", "palette",
        {{"object", transform().Path()}, {"palette", setup->activePalette->name}, {"index", index}});
    // Must follow the assignment of activePalette, or the update would still use the previous
    // palette.
    setup->UpdateSceneMaterialColors();
}

void SkyboxPaletteSetter::Fields(engine::FieldVisitor& v) {
    RendererPaletteBase::Fields(v);
    v.Field("shaderProperty", shaderProperty);
}

void SkyboxPaletteSetter::SetPaletteColor() {
    com::tamsel::huekeeper::SetSkyColor(*this, shaderProperty);
}

void SkyboxSetter::Awake() {
    SetSkybox();
}

void SkyboxSetter::SetSkybox() {
    engine::RenderSettings::SetSkybox(skyboxMat);
}

}  // namespace Tamsel
