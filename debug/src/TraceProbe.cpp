/*
 * Samples a transform, and optionally one material property, into the run trace at a fixed frame
 * interval. Fields loads the settings, Start decides whose transform to watch, and LateUpdate
 * builds the JSON record and hands it to the trace.
 */
#include "Tamsel/TraceProbe.hpp"

#include "engine/render/material.hpp"
#include "engine/render/renderer.hpp"
#include "engine/trace.hpp"

namespace Tamsel {

namespace {
nlohmann::json Vec(const glm::vec3& v) {
    return nlohmann::json::array({v.x, v.y, v.z});
}

// The property as the renderer draws it: a colour, a float, or null when the slot's material
// has no property of that name.
nlohmann::json PropertyValue(engine::GameObject& object, const std::string& name, int slot) {
    const auto* renderer = object.GetComponent<engine::Renderer>();
    // The negative check must precede the cast, which would turn -1 into a huge index.
    if (!renderer || slot < 0) return nullptr;
    const auto index = static_cast<std::size_t>(slot);
    const auto& material = renderer->SharedMaterial(index);
    if (!material) return nullptr;
    const int id = engine::PropertyId(name);
    // Colours are searched before floats, so a colour wins if both lists hold the id.
    for (const auto& c : material->Colors())
        if (c.id == id) {
            const engine::Color v = renderer->ResolvedColor(id, index);
            return nlohmann::json::array({v.r, v.g, v.b, v.a});
        }
    for (const auto& f : material->Floats())
        if (f.id == id) return renderer->ResolvedFloat(id, index);
    return nullptr;
}
}  // namespace

void TraceProbe::Fields(engine::FieldVisitor& v) {
    v.Field("target", target);
    v.Field("every", every);
    v.Field("materialProperty", materialProperty);
    v.Field("materialIndex", materialIndex);
    // LateUpdate divides by this value, so zero must be refused on reading.
    if (v.Reading() && every < 1) v.Fail("every", "must be at least 1 frame, got " + std::to_string(every));
}

void TraceProbe::LateUpdate() {
    const long long frame = _frames++;
    // The count advances even while no trace is open. With every at 10, frames 0, 10 and 20
    // qualify.
    if (!engine::Trace::Enabled() || frame % every != 0) return;
    // A target that was destroyed reads as null: the probe then watches nothing.
    engine::Transform* t = _watchOwn ? &transform() : target.Get();
    // Start settles _watchOwn once, so losing a given target stops the records instead of
    // switching to the probe's own object.
    if (!t) return;
    nlohmann::json fields = {{"position", Vec(t->Position())},
                             {"rotation", Vec(t->EulerAngles())},
                             {"scale", Vec(t->LocalScale())}};
    if (!materialProperty.empty())
        fields["property"] = {{"name", materialProperty},
                              {"value", PropertyValue(t->gameObject(), materialProperty, materialIndex)}};
    engine::Trace::Record("probe", t->Path(), fields);
}

}  // namespace Tamsel
