/*
 * Paints a renderer's material, the skybox or a UI graphic with a colour from the active palette.
 * Each SetPaletteColor finds its target, then GetPaletteColor looks up colorKey. The two material
 * paths go through Apply, which checks the shader property before writing.
 */
#include "huekeeper/PaletteSetters.hpp"

#include "engine/console.hpp"

namespace com::tamsel::huekeeper {

namespace {
void WarnNoProperty(const std::string& property, const engine::Component& on) {
    engine::Console::Warning("No shader property named " + property +
                             " found. Please check the shader property again on gameobject " +
                             on.gameObject().Name());
}

// Writes the colour into the material, or warns and leaves it when it has no such property.
void Apply(engine::Material* material, const std::string& property, const RendererPaletteBase& setter) {
    // The null test must come first. A missing material gives the same warning as a missing
    // property, so the message can also mean an empty slot or no skybox.
    if (!material || !material->HasProperty(property)) {
        WarnNoProperty(property, setter);
        return;
    }
    material->SetColor(property, setter.GetPaletteColor());
}
}  // namespace

engine::Color RendererPaletteBase::GetPaletteColor() const {
    const auto setup = ProjectColorSetup::Find();
    // With no setup or no active palette this stays null, and the lookup ends in the warning
    // below.
    const ColorPalette* palette = setup ? setup->activePalette.get() : nullptr;
    if (palette)
        if (const ColorProperty* p = palette->Find(colorKey.value)) return p->color;
    engine::Console::Warning("No color property named " + colorKey.value +
                             " found. Please check the color id again on gameobject " + gameObject().Name());
    // Opaque black is still written by the callers, so an unknown key turns the target black
    // instead of keeping its old colour.
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

void RendererPaletteSetter::Fields(engine::FieldVisitor& v) {
    RendererPaletteBase::Fields(v);
    v.Field("materialIndex", materialIndex);
    v.Field("shaderProperty", shaderProperty);
}

void RendererPaletteSetter::SetPaletteColor() {
    _renderer = GetComponent<engine::Renderer>();
    // A negative index has to stop here: cast to size_t below, -1 would become a huge slot number.
    if (!_renderer || materialIndex < 0) {
        WarnNoProperty(shaderProperty, *this);
        return;
    }
    // The shared material on purpose: a palette recolours every object that uses it.
    Apply(_renderer->SharedMaterial(static_cast<std::size_t>(materialIndex)).get(), shaderProperty, *this);
}

void SetSkyColor(const RendererPaletteBase& setter, const std::string& property) {
    Apply(engine::RenderSettings::Skybox().get(), property, setter);
}

void SkyboxPaletteSetter::Fields(engine::FieldVisitor& v) {
    RendererPaletteBase::Fields(v);
    v.Field("shaderProperty", shaderProperty);
}

void SkyboxPaletteSetter::SetPaletteColor() {
    SetSkyColor(*this, shaderProperty);
}

void UIColorPaletteSetter::SetPaletteColor() {
    _graphic = GetComponent<engine::ui::Graphic>();
    // Without a graphic nothing changes and no warning is printed, unlike the material setters.
    if (_graphic) _graphic->color = GetPaletteColor();
}

}  // namespace com::tamsel::huekeeper
