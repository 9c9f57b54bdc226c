/*
 * Registers the styling components under their scene names and hooks the visual settings up to
 * effects on the main camera. Each hook receives the settings, finds its effect on whichever
 * camera is main at that moment, and enables or disables it through Switch. RegisterStylingTypes
 * installs the hooks, so a settings update reaches these effects only after it has run.
 */
#include "Tamsel/Styling.hpp"

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/MbpSetters.hpp"
#include "Tamsel/PaletteComponents.hpp"
#include "Tamsel/TcpBlinkOutline.hpp"
#include "engine/scene.hpp"
#include "engine/trace.hpp"
#include "huekeeper/ScreenEffects.hpp"
#include "styling/ScreenEffects.hpp"

namespace Tamsel {

namespace {

template <class T>
T* OnMainCamera() {
    engine::GameObject* camera = engine::SceneManager::MainCamera();
    return camera ? camera->GetComponent<T>() : nullptr;
}

template <class T>
void Switch(bool on, std::string_view what) {
    T* effect = OnMainCamera<T>();
    // A scene without a main camera, or a camera without this effect, is a normal case: nothing is
    // switched or traced.
    if (!effect) return;
    effect->SetEnabled(on);
    engine::Trace::Record("styling", what, {{"object", effect->transform().Path()}, {"enabled", on}});
}

void PostProcess(const VisualSettings& s) {
    Switch<engine::PostProcessVolume>(s.postProcess, "post_process");
}
void Greyscale(const VisualSettings& s) {
    // The greyscale setting drives RenderDepth; TestRenderImage has no switch here.
    Switch<RenderDepth>(s.grayScale, "greyscale");
}
void ColorShifter(const VisualSettings& s) {
    // The values are copied before the switch, and also when the setting is off, so the effect
    // already holds the current numbers when it is enabled.
    if (auto* bsc = OnMainCamera<RenderBSC>()) {
        bsc->brightness = s.brightness;
        bsc->saturation = s.saturation;
        bsc->contrast = s.contrast;
    }
    Switch<RenderBSC>(s.colorShifter, "color_shifter");
}

}  // namespace

void RegisterStylingTypes() {
    com::tamsel::huekeeper::RegisterHuekeeperComponents();
    engine::ComponentRegistry::Register<RandomPalettePicker>("Tamsel::RandomPalettePicker");
    engine::ComponentRegistry::Register<SkyboxPaletteSetter>("Tamsel::SkyboxPaletteSetter");
    engine::ComponentRegistry::Register<SkyboxSetter>("Tamsel::SkyboxSetter");
    // These three classes live in the global namespace, so their registered names carry no
    // "Tamsel::" prefix.
    engine::ComponentRegistry::Register<::RenderBSC>("RenderBSC");
    engine::ComponentRegistry::Register<::RenderDepth>("RenderDepth");
    engine::ComponentRegistry::Register<::TestRenderImage>("TestRenderImage");
    engine::ComponentRegistry::Register<TCP_Mobile_MbpSetter>("Tamsel::TCP_Mobile_MbpSetter");
    engine::ComponentRegistry::Register<TCP_MobileOutline_MbpSetter>("Tamsel::TCP_MobileOutline_MbpSetter");
    engine::ComponentRegistry::Register<TcpBlinkOutline>("Tamsel::TcpBlinkOutline");
    auto& hooks = VisualSettings::UpdateHooks();
    hooks.postProcess = &PostProcess;
    hooks.greyscale = &Greyscale;
    hooks.colorShifter = &ColorShifter;
}

}  // namespace Tamsel
