#pragma once
// Lights and the volumetric light beam, as data for the renderer.
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

enum class LightType { Directional, Point, Spot };

/// A light: directional lights shine along their object's forward axis.
class Light : public Component {
  public:
    WF_COMPONENT("Engine::Light")
    LightType type = LightType::Directional;
    Color color = Color::white;
    float intensity = 1.0f;
    float range = 10.0f;      // point and spot: world units
    float spotAngle = 30.0f;  // spot: full cone angle, degrees

    /// Designer fields, as named in docs/render.md.
    void Fields(FieldVisitor& v) override {
        v.Field("type", type);
        v.Field("color", color);
        v.Field("intensity", intensity);
        v.Field("range", range);
        v.Field("spotAngle", spotAngle);
    }
};

/// A volumetric light beam: a cone of glowing light from the object's origin along its
/// forward axis. `length` and the radii are in object units, so the beam's world size follows
/// the object's scale (length with z, radii with the larger of x and y).
class LightBeam : public Component {
  public:
    WF_COMPONENT("Engine::LightBeam")
    Color color = Color::white;
    float intensity = 1.0f;
    float spotAngle = 35.0f;   // full cone angle, degrees; gives the end radius
    float length = 3.0f;       // object units along forward
    float radiusStart = 0.1f;  // object units at the origin

    /// Designer fields, as named in docs/render.md.
    void Fields(FieldVisitor& v) override {
        v.Field("color", color);
        v.Field("intensity", intensity);
        v.Field("spotAngle", spotAngle);
        v.Field("length", length);
        v.Field("radiusStart", radiusStart);
    }

    /// The beam's colour.
    Color GetColor() const { return color; }
    /// Sets the beam's colour (alpha is its opacity).
    void SetColor(const Color& c) { color = c; }
    /// Brightness multiplier of the beam.
    float Intensity() const { return intensity; }
    /// Sets the brightness multiplier.
    void SetIntensity(float i) { intensity = i; }
    /// Radius at the far end, in object units: start radius plus length x tan(half angle).
    float RadiusEnd() const;
    /// World length along the forward axis (scaled by the object's z scale).
    float WorldLength() const;
    /// World radius at the origin and at the far end (scaled by the larger of x and y scale).
    float WorldRadiusStart() const;
    /// World radius at the far end.
    float WorldRadiusEnd() const;
};

}  // namespace engine

WF_ENUM_NAMES(engine::LightType, {"Directional", engine::LightType::Directional},
              {"Point", engine::LightType::Point}, {"Spot", engine::LightType::Spot});
