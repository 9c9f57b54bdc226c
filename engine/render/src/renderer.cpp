/*
 * Keeps a renderer's material slots and property overrides, and works out the value a slot finally
 * shows. A slot holds either a shared material or a private copy, which GetMaterial makes on the
 * first ask and instanced_ records; SetSharedMaterial clears that record. Overrides exist for the
 * whole renderer and per slot, and the Resolved methods look in the slot's block, then the
 * renderer's, then the material. The last methods give a mesh renderer's shape and a fan's sector
 * matrices.
 */
#include "engine/render/renderer.hpp"

namespace engine {

namespace {
const std::shared_ptr<Material>& NoMaterial() {
    // Static because SharedMaterial returns a reference, which would dangle if the empty pointer
    // were a temporary.
    static const std::shared_ptr<Material> none;
    return none;
}
}  // namespace

const std::shared_ptr<Material>& Renderer::SharedMaterial(std::size_t index) const {
    return index < materials.size() ? materials[index] : NoMaterial();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material, std::size_t index) {
    // Setting slot 2 on an empty renderer makes three slots, with 0 and 1 left empty.
    if (materials.size() <= index) materials.resize(index + 1);
    if (instanced_.size() <= index) instanced_.resize(index + 1, false);
    materials[index] = std::move(material);
    instanced_[index] = false;
}

Material* Renderer::GetMaterial(std::size_t index) {
    if (index >= materials.size()) return nullptr;
    // The flags can lag behind the slot list; an added flag starts as not instanced, so that slot
    // is copied on its first ask.
    if (instanced_.size() < materials.size()) instanced_.resize(materials.size(), false);
    // Only a copy this renderer made itself is its own: whatever else sits in the slot (the
    // asset, or a material put there by code) is copied on the first ask.
    if (!instanced_[index] || !materials[index]) {
        const std::shared_ptr<Material>& source = materials[index] ? materials[index] : Materials::Default();
        materials[index] = source->Instantiate();
        instanced_[index] = true;
    }
    return materials[index].get();
}

void Renderer::GetMaterials(std::vector<Material*>& out) {
    out.clear();
    // Asking for the whole list gives every slot its own copy, not just the ones the caller goes
    // on to change.
    for (std::size_t i = 0; i < materials.size(); ++i) out.push_back(GetMaterial(i));
}

bool Renderer::HasInstance(std::size_t index) const {
    return index < instanced_.size() && index < materials.size() && instanced_[index];
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
    rendererBlock_ = block;
    // An empty block counts as none, so passing one removes the override.
    hasRendererBlock_ = !block.IsEmpty();
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block, std::size_t index) {
    if (slotBlocks_.size() <= index) {
        slotBlocks_.resize(index + 1);
        hasSlotBlock_.resize(index + 1, false);
    }
    slotBlocks_[index] = block;
    hasSlotBlock_[index] = !block.IsEmpty();
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const {
    if (hasRendererBlock_)
        out = rendererBlock_;
    else
        out.Clear();
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out, std::size_t index) const {
    if (const MaterialPropertyBlock* b = SlotBlock(index))
        out = *b;
    else
        out.Clear();
}

bool Renderer::HasPropertyBlock() const {
    if (hasRendererBlock_) return true;
    for (bool b : hasSlotBlock_)
        if (b) return true;
    return false;
}

const MaterialPropertyBlock* Renderer::SlotBlock(std::size_t index) const {
    // The pointer leads into slotBlocks_, so it is good only until SetPropertyBlock grows that
    // list.
    return index < hasSlotBlock_.size() && hasSlotBlock_[index] ? &slotBlocks_[index] : nullptr;
}

Color Renderer::ResolvedColor(int propertyId, std::size_t index) const {
    // The choice is made per property: a slot block that sets only another colour still lets the
    // renderer's block supply this one.
    if (const auto* b = SlotBlock(index); b && b->HasColor(propertyId)) return b->GetColor(propertyId);
    if (hasRendererBlock_ && rendererBlock_.HasColor(propertyId)) return rendererBlock_.GetColor(propertyId);
    // Read through SharedMaterial, not GetMaterial, so resolving a value never creates a copy.
    const auto& m = SharedMaterial(index);
    return m ? m->GetColor(propertyId) : Materials::Default()->GetColor(propertyId);
}

float Renderer::ResolvedFloat(int propertyId, std::size_t index) const {
    if (const auto* b = SlotBlock(index); b && b->HasFloat(propertyId)) return b->GetFloat(propertyId);
    if (hasRendererBlock_ && rendererBlock_.HasFloat(propertyId)) return rendererBlock_.GetFloat(propertyId);
    const auto& m = SharedMaterial(index);
    return m ? m->GetFloat(propertyId) : 0.0f;
}

PrimitiveType MeshRenderer::DrawnMesh() const {
    const MeshFilter* f = GetComponent<MeshFilter>();
    return f ? f->mesh : PrimitiveType::None;
}

glm::mat4 FanRenderer::SectorMatrix(std::size_t i) const {
    // The unit triangle's corners (1,0,0) and (0,0,1) land on the two rim points.
    const glm::vec3& a = rim[i];
    // Needs i + 1 to be a valid rim index: four rim points give sectors 0 to 2.
    const glm::vec3& b = rim[i + 1];
    // glm takes columns, so x maps to a and z to b: (0.5, 0, 0.5) lands midway between them, and
    // the origin stays put.
    return glm::mat4(glm::vec4(a, 0.0f), glm::vec4(0.0f, 1.0f, 0.0f, 0.0f), glm::vec4(b, 0.0f),
                     glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace engine
