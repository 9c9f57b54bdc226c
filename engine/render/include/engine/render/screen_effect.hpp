#pragma once
// Full-screen passes drawn over a camera's image before the UI. A pass is a named screen
// shader plus the material that carries its parameters; components derived from ScreenEffect
// on the camera's object give one pass each, in component order, when they are enabled.
//
// Screen shaders are known by name. The windowed player implements every built-in name; a
// device (or a test) can switch one off, and components ask IsSupported before they rely on
// one, so "this device has no such shader" is a real path and not an assumption.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/object.hpp"
#include "engine/render/material.hpp"

namespace engine {

/// The screen shaders the renderer can draw, by name.
class ScreenShaders {
  public:
    /// Brightness ("_Brightness", a factor), saturation ("_Saturation", 0 grey .. 1 as is ..
    /// more than 1 vivid) and contrast ("_Contrast", around mid grey).
    static constexpr std::string_view kBrightnessSaturationContrast = "Screen/BrightnessSaturationContrast";
    /// Blends the image towards its luminance by "_Luminosity" (0 as is, 1 fully grey).
    static constexpr std::string_view kLuminosity = "Screen/Luminosity";
    /// The scene's depth as grey (near black, far white), curved by "_DepthPower".
    static constexpr std::string_view kDepthPower = "Screen/DepthPower";

    /// Every built-in name, in a fixed order.
    static const std::array<std::string_view, 3>& Names();
    /// True for a built-in name.
    static bool Exists(std::string_view name);
    /// True for a built-in name this device draws (all of them unless switched off).
    static bool IsSupported(std::string_view name);
    /// Switches a built-in shader off (or on again): a device without it, or a test.
    static void SetSupported(std::string_view name, bool supported);
    /// Every built-in shader supported again.
    static void Reset();
};

/// One full-screen pass as the render list carries it.
struct ScreenPass {
    std::string_view shader;             // a ScreenShaders name
    const Material* material = nullptr;  // its parameters (floats), valid until the scene changes
    const Component* effect = nullptr;   // the component that asked for it
};

/// A component that adds a full-screen pass to the camera on its object.
class ScreenEffect : public Component {
  public:
    /// Fills this frame's pass; false when the image goes through unchanged.
    virtual bool ScreenPassFor(ScreenPass& out) = 0;
};

/// The post-processing stack of a camera. The renderer has no stack of its own to run, so the
/// volume is a switch that code and tests read; it draws nothing.
class PostProcessVolume : public Component {
  public:
    WF_COMPONENT("Engine::PostProcessVolume")
};

}  // namespace engine
