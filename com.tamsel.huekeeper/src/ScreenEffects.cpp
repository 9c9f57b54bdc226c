/*
 * Two screen effects that list their tunable fields and build an unlit material from curShader on
 * first request. The shader property ids are looked up once, during static initialisation, and
 * shared by all instances.
 */
#include "huekeeper/ScreenEffects.hpp"

namespace com::tamsel::huekeeper {

const int RenderBSC::BRIGHTNESS = engine::PropertyId("_Brightness");
const int RenderBSC::SATURATION = engine::PropertyId("_Saturation");
const int RenderBSC::CONTRAST = engine::PropertyId("_Contrast");
const int RenderGrayscale::LUMINOSITY = engine::PropertyId("_Luminosity");

void RenderBSC::Fields(engine::FieldVisitor& v) {
    v.Field("curShader", curShader);
    v.Field("brightness", brightness);
    v.Field("saturation", saturation);
    v.Field("contrast", contrast);
}

engine::Material* RenderBSC::ScreenMat() {
    // Later calls reuse this material, so a change to curShader is not picked up while it exists.
    // The component keeps ownership of the returned pointer.
    if (!_screenMat) _screenMat = std::make_unique<engine::Material>(curShader, engine::ShaderKind::Unlit);
    return _screenMat.get();
}

void RenderGrayscale::Fields(engine::FieldVisitor& v) {
    v.Field("curShader", curShader);
    v.Field("greyScaleAmount", greyScaleAmount);
}

engine::Material* RenderGrayscale::ScreenMat() {
    if (!_screenMat) _screenMat = std::make_unique<engine::Material>(curShader, engine::ShaderKind::Unlit);
    return _screenMat.get();
}

}  // namespace com::tamsel::huekeeper
