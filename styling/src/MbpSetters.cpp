/*
 * Copies colours, a texture name and an outline width from component fields into one slot of a
 * mesh renderer's property block, and can read the same values back from the slot's shared
 * material. Start finds the renderer and then writes; SetPropertyBlock does the fetching and
 * storing, while the virtual InitializePropertyBlock fills in the values. Reading back runs
 * through the virtual InitializeVariables, so the outline setter extends both directions by
 * calling the base step and adding its own two properties.
 */
#include "Tamsel/MbpSetters.hpp"

namespace Tamsel {

const int TCP_Mobile_MbpSetter::COLOR = engine::PropertyId("_Color");
const int TCP_Mobile_MbpSetter::H_COLOR = engine::PropertyId("_HColor");
const int TCP_Mobile_MbpSetter::S_COLOR = engine::PropertyId("_SColor");
const int TCP_Mobile_MbpSetter::MAIN_TEX = engine::PropertyId("_MainTex");
const int TCP_MobileOutline_MbpSetter::OUTLINE_COLOR = engine::PropertyId("_OutlineColor");
const int TCP_MobileOutline_MbpSetter::OUTLINE = engine::PropertyId("_Outline");

void TCP_Mobile_MbpSetter::Fields(engine::FieldVisitor& v) {
    v.Field("materialIndex", materialIndex);
    v.Field("color", color);
    v.Field("highlightColor", highlightColor);
    v.Field("shadowColor", shadowColor);
    v.Field("mainTexture", mainTexture);
    // A negative index must be stopped here: the later cast to std::size_t would turn -1 into the
    // largest possible slot number.
    if (v.Reading() && materialIndex < 0)
        v.Fail("materialIndex", "must be 0 or more, got " + std::to_string(materialIndex));
}

// Only finds the renderer and empties the local block; nothing reaches the renderer until
// SetPropertyBlock runs.
void TCP_Mobile_MbpSetter::SetUp() {
    MeshRenderer = GetComponent<engine::MeshRenderer>();
    PropBlock.Clear();
}

void TCP_Mobile_MbpSetter::Start() {
    SetUp();
    SetPropertyBlock();
}

void TCP_Mobile_MbpSetter::SetPropertyBlock() {
    if (!MeshRenderer) return;
    const auto slot = static_cast<std::size_t>(materialIndex);
    // Fetch, fill, store: starting from the slot's current block keeps properties that this
    // component does not write.
    MeshRenderer->GetPropertyBlock(PropBlock, slot);
    InitializePropertyBlock();
    MeshRenderer->SetPropertyBlock(PropBlock, slot);
}

void TCP_Mobile_MbpSetter::InitializePropertyBlock() {
    PropBlock.SetColor(COLOR, color);
    PropBlock.SetColor(H_COLOR, highlightColor);
    PropBlock.SetColor(S_COLOR, shadowColor);
    // An empty name writes nothing, so the block's texture entry stays as fetched.
    if (!mainTexture.empty()) PropBlock.SetTexture(MAIN_TEX, mainTexture);
}

const engine::Material* TCP_Mobile_MbpSetter::SlotMaterial(engine::MeshRenderer* meshRenderer) const {
    if (!meshRenderer || materialIndex < 0) return nullptr;
    return meshRenderer->SharedMaterial(static_cast<std::size_t>(materialIndex)).get();
}

void TCP_Mobile_MbpSetter::GetPropertiesFromShader() {
    // Looks the renderer up afresh, so this works before Start has set MeshRenderer.
    InitializeVariables(GetComponent<engine::MeshRenderer>());
}

void TCP_Mobile_MbpSetter::InitializeVariables(engine::MeshRenderer* meshRenderer) {
    const engine::Material* m = SlotMaterial(meshRenderer);
    // Without a material the fields keep their present values.
    if (!m) return;
    color = m->GetColor(COLOR);
    highlightColor = m->GetColor(H_COLOR);
    shadowColor = m->GetColor(S_COLOR);
    mainTexture = m->GetTexture(MAIN_TEX);
}

void TCP_MobileOutline_MbpSetter::Fields(engine::FieldVisitor& v) {
    TCP_Mobile_MbpSetter::Fields(v);
    v.Field("outlineColor", outlineColor);
    v.Field("outlineWidth", outlineWidth);
}

void TCP_MobileOutline_MbpSetter::InitializePropertyBlock() {
    TCP_Mobile_MbpSetter::InitializePropertyBlock();
    PropBlock.SetColor(OUTLINE_COLOR, outlineColor);
    PropBlock.SetFloat(OUTLINE, outlineWidth);
}

void TCP_MobileOutline_MbpSetter::InitializeVariables(engine::MeshRenderer* meshRenderer) {
    TCP_Mobile_MbpSetter::InitializeVariables(meshRenderer);
    const engine::Material* m = SlotMaterial(meshRenderer);
    if (!m) return;
    outlineColor = m->GetColor(OUTLINE_COLOR);
    outlineWidth = m->GetFloat(OUTLINE);
}

}  // namespace Tamsel
