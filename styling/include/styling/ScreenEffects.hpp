#pragma once
// The camera's full-screen colour effects. Each names a screen shader (curShader) and writes its
// parameters into a screen material made on first use; the render list carries the pass and the
// windowed player draws it over the scene before the UI. An effect whose shader is not set or
// not supported on this device switches itself off on its first frame; one enabled again
// without a shader lets the image through unchanged. Turning an effect off frees its material.
//
// These three classes have no namespace: scene files and the configuration's switches name them
// as "RenderBSC", "RenderDepth" and "TestRenderImage".
#include <memory>
#include <string>

#include "engine/render/material.hpp"
#include "engine/render/screen_effect.hpp"

namespace Tamsel {

class ScreenEffectBase : public engine::ScreenEffect {
  public:
    std::string curShader;  // a screen shader name; empty: none

    /// The screen material, made from curShader when it does not exist yet.
    engine::Material* ScreenMat();
    /// True while the screen material exists (tests).
    bool HasScreenMat() const { return static_cast<bool>(_screenMat); }
    bool ScreenPassFor(engine::ScreenPass& out) override;

  protected:
    void Start() override;
    void OnDisable() override;
    /// Writes this effect's parameters into the screen material.
    virtual void WriteParameters(engine::Material& material) = 0;

  private:
    std::unique_ptr<engine::Material> _screenMat;
};

}  // namespace Tamsel

class RenderBSC : public Tamsel::ScreenEffectBase {
  public:
    WF_COMPONENT("RenderBSC")
    float brightness = 1.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;
    /// Designer fields: "curShader", "brightness", "saturation", "contrast".
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void WriteParameters(engine::Material& material) override;
};

class RenderDepth : public Tamsel::ScreenEffectBase {
  public:
    WF_COMPONENT("RenderDepth")
    float depthPower = 1.0f;
    /// Designer fields: "curShader", "depthPower".
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void WriteParameters(engine::Material& material) override;
};

class TestRenderImage : public Tamsel::ScreenEffectBase {
  public:
    WF_COMPONENT("TestRenderImage")
    float greyScaleAmount = 1.0f;
    /// Designer fields: "curShader", "greyScaleAmount".
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void WriteParameters(engine::Material& material) override;
};
