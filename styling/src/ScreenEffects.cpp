/*
 * Supplies the camera's screen passes from a shader name and a lazily built material.
 * ScreenPassFor is the path for all three effects: it gets the material, lets the subclass write
 * its parameters through WriteParameters, and hands out shader and material. The subclasses add
 * only their fields and property names.
 */
#include "styling/ScreenEffects.hpp"

namespace Tamsel {

engine::Material* ScreenEffectBase::ScreenMat() {
    if (!_screenMat) _screenMat = std::make_unique<engine::Material>(curShader, engine::ShaderKind::Unlit);
    return _screenMat.get();
}

void ScreenEffectBase::Start() {
    if (curShader.empty() || !engine::ScreenShaders::IsSupported(curShader)) SetEnabled(false);
}

void ScreenEffectBase::OnDisable() {
    // Any material pointer handed out earlier by ScreenMat or ScreenPassFor is invalid after this.
    _screenMat.reset();  // made again on next use
}

bool ScreenEffectBase::ScreenPassFor(engine::ScreenPass& out) {
    if (curShader.empty()) return false;  // the image goes through unchanged
    engine::Material* m = ScreenMat();
    // Parameters are rewritten on each request, so a changed field shows without rebuilding the
    // material.
    WriteParameters(*m);
    out.shader = curShader;
    // Borrowed pointer: the effect keeps ownership.
    out.material = m;
    return true;
}

}  // namespace Tamsel

void RenderBSC::Fields(engine::FieldVisitor& v) {
    v.Field("curShader", curShader);
    v.Field("brightness", brightness);
    v.Field("saturation", saturation);
    v.Field("contrast", contrast);
}

void RenderBSC::WriteParameters(engine::Material& m) {
    // Function-local statics look each property id up once, on the first call.
    static const int kBrightness = engine::PropertyId("_Brightness");
    static const int kSaturation = engine::PropertyId("_Saturation");
    static const int kContrast = engine::PropertyId("_Contrast");
    m.SetFloat(kBrightness, brightness);
    m.SetFloat(kSaturation, saturation);
    m.SetFloat(kContrast, contrast);
}

void RenderDepth::Fields(engine::FieldVisitor& v) {
    v.Field("curShader", curShader);
    v.Field("depthPower", depthPower);
}

void RenderDepth::WriteParameters(engine::Material& m) {
    static const int kDepthPower = engine::PropertyId("_DepthPower");
    m.SetFloat(kDepthPower, depthPower);
}

void TestRenderImage::Fields(engine::FieldVisitor& v) {
    v.Field("curShader", curShader);
    v.Field("greyScaleAmount", greyScaleAmount);
}

void TestRenderImage::WriteParameters(engine::Material& m) {
    static const int kLuminosity = engine::PropertyId("_Luminosity");
    m.SetFloat(kLuminosity, greyScaleAmount);
}
