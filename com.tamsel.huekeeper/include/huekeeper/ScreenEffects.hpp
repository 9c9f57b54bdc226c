#pragma once
// The module's own colour-effect components. They hold their parameters and make their screen
// material on request, but add no pass to the camera: the image stays as it is. (The game's
// screen effects in styling/ are the ones that draw.)
#include <memory>
#include <string>

#include "engine/object.hpp"
#include "engine/render/material.hpp"

namespace com::tamsel::huekeeper {

class RenderBSC : public engine::Component {
  public:
    WF_COMPONENT("com.tamsel.huekeeper.RenderBSC")
    static const int BRIGHTNESS;
    static const int SATURATION;
    static const int CONTRAST;

    std::string curShader;  // screen shader name; empty: none
    float brightness = 1.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;

    /// Designer fields: "curShader", "brightness", "saturation", "contrast".
    void Fields(engine::FieldVisitor& v) override;
    /// The screen material, made from curShader on first use.
    engine::Material* ScreenMat();

  private:
    std::unique_ptr<engine::Material> _screenMat;
};

class RenderGrayscale : public engine::Component {
  public:
    WF_COMPONENT("com.tamsel.huekeeper.RenderGrayscale")
    static const int LUMINOSITY;

    std::string curShader;
    float greyScaleAmount = 0.0f;

    /// Designer fields: "curShader", "greyScaleAmount".
    void Fields(engine::FieldVisitor& v) override;
    /// The screen material, made from curShader on first use.
    engine::Material* ScreenMat();

  private:
    std::unique_ptr<engine::Material> _screenMat;
};

/// Registers the module's component types (call once at start-up).
void RegisterHuekeeperComponents();

}  // namespace com::tamsel::huekeeper
