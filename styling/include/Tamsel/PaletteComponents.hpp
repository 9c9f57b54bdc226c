#pragma once
// The game's palette pieces: a picker that applies one of several palettes on its first frame
// (drawn from the shared random generator, so --seed reproduces the choice), the game's own
// sky palette setter, and a component that installs a sky material.
#include <memory>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/render/material.hpp"
#include "huekeeper/ColorPalette.hpp"
#include "huekeeper/PaletteSetters.hpp"

namespace Tamsel {

class RandomPalettePicker : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::RandomPalettePicker")
    /// Designer field "palettes": palette names; at least one.
    std::vector<std::shared_ptr<com::tamsel::huekeeper::ColorPalette>> palettes;

    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Start() override;
};

class SkyboxPaletteSetter : public com::tamsel::huekeeper::RendererPaletteBase {
  public:
    WF_COMPONENT("Tamsel::SkyboxPaletteSetter")
    std::string shaderProperty = "_SkyColor1";

    /// Designer fields: "colorKey", "shaderProperty".
    void Fields(engine::FieldVisitor& v) override;
    void SetPaletteColor() override;
};

class SkyboxSetter : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::SkyboxSetter")
    /// Designer field "skyboxMat": the sky material asset.
    std::shared_ptr<engine::Material> skyboxMat;

    void Fields(engine::FieldVisitor& v) override { v.Field("skyboxMat", skyboxMat); }
    /// Installs skyboxMat as the scene's sky material again.
    void SetSkybox();

  protected:
    void Awake() override;
};

}  // namespace Tamsel
