#pragma once
// Components that take one colour of the active palette and put it somewhere: a colour
// property of one of the object's shared materials, of the scene's sky material, or the colour
// of a UI graphic. They do nothing on their own: ProjectColorSetup::UpdateSceneMaterialColors
// calls SetPaletteColor on each of them.
#include <string>

#include "engine/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/graphic.hpp"
#include "huekeeper/ColorPalette.hpp"

namespace com::tamsel::huekeeper {

class RendererPaletteBase : public engine::Component {
  public:
    ColorId colorKey;

    /// Designer field: "colorKey".
    void Fields(engine::FieldVisitor& v) override { v.Field("colorKey", colorKey); }

    /// The active palette's colour for colorKey; opaque black (with a warning naming the id
    /// and the object) when the palette has no such id.
    engine::Color GetPaletteColor() const;
    virtual void SetPaletteColor() = 0;
};

/// Colours a shared material of the object's renderer: every object using that material changes.
class RendererPaletteSetter : public RendererPaletteBase {
  public:
    WF_COMPONENT("com.tamsel.huekeeper.RendererPaletteSetter")
    std::int32_t materialIndex = 0;
    std::string shaderProperty = "_Color";

    /// Designer fields: "colorKey", "materialIndex", "shaderProperty".
    void Fields(engine::FieldVisitor& v) override;
    void SetPaletteColor() override;

  private:
    engine::Renderer* _renderer = nullptr;  // found each time the colour is set
};

/// Colours a property of the scene's current sky material.
class SkyboxPaletteSetter : public RendererPaletteBase {
  public:
    WF_COMPONENT("com.tamsel.huekeeper.SkyboxPaletteSetter")
    std::string shaderProperty = "_SkyColor1";

    /// Designer fields: "colorKey", "shaderProperty".
    void Fields(engine::FieldVisitor& v) override;
    void SetPaletteColor() override;
};

/// Colours the UI graphic (image or text) on the same object.
class UIColorPaletteSetter : public RendererPaletteBase {
  public:
    WF_COMPONENT("com.tamsel.huekeeper.UIColorPaletteSetter")
    void SetPaletteColor() override;

  private:
    engine::ui::Graphic* _graphic = nullptr;
};

/// Puts the palette colour into `property` of the sky material, with the setters' warning
/// when it has no such property. Shared by the module's sky setter and the game's own.
void SetSkyColor(const RendererPaletteBase& setter, const std::string& property);

}  // namespace com::tamsel::huekeeper
