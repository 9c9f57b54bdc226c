#pragma once
// Renderers: which materials an object is drawn with. A renderer holds one or more material
// slots; each slot refers to a shared material asset until code asks for GetMaterial(i), which
// replaces that slot with the renderer's own copy (made once, kept from then on). Property
// blocks (one per slot, or one for the whole renderer) override values on top of whatever
// material the slot has, without copying it.
#include <memory>
#include <vector>

#include "engine/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/serialize.hpp"

namespace engine {

class Renderer : public Component {
  public:
    /// Shared materials by slot (designer field "materials": list of asset names).
    std::vector<std::shared_ptr<Material>> materials;

    /// Designer field: "materials".
    void Fields(FieldVisitor& v) override { v.Field("materials", materials); }

    /// Number of material slots.
    std::size_t MaterialCount() const { return materials.size(); }
    /// The material in a slot as it is now (the asset, or this renderer's instance once made);
    /// null for a missing slot.
    const std::shared_ptr<Material>& SharedMaterial(std::size_t index = 0) const;
    /// Puts a material into a slot (growing the list); the slot stops using any instance.
    void SetSharedMaterial(std::shared_ptr<Material> material, std::size_t index = 0);
    /// This renderer's own copy of a slot's material, made on first use; null for a missing slot.
    Material* GetMaterial(std::size_t index = 0);
    /// The same for every slot.
    void GetMaterials(std::vector<Material*>& out);
    /// True when the slot holds this renderer's own copy.
    bool HasInstance(std::size_t index = 0) const;

    /// Overrides for every slot (per-slot blocks win over it).
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    /// Overrides for one slot.
    void SetPropertyBlock(const MaterialPropertyBlock& block, std::size_t index);
    /// Copies the renderer-wide block into `out` (empty when none).
    void GetPropertyBlock(MaterialPropertyBlock& out) const;
    /// Copies one slot's block into `out` (empty when none).
    void GetPropertyBlock(MaterialPropertyBlock& out, std::size_t index) const;
    /// True when any block is set.
    bool HasPropertyBlock() const;

    /// A slot's colour as drawn: slot block, then renderer block, then the material.
    Color ResolvedColor(int propertyId, std::size_t index = 0) const;
    /// A slot's float as drawn, the same order.
    float ResolvedFloat(int propertyId, std::size_t index = 0) const;

    /// The primitive this renderer draws (None when nothing: the mesh renderer reads its MeshFilter).
    virtual PrimitiveType DrawnMesh() const = 0;

    /// The renderer-wide block, or null when none is set.
    const MaterialPropertyBlock* RendererBlock() const {
        return hasRendererBlock_ ? &rendererBlock_ : nullptr;
    }
    /// A slot's block, or null when none is set.
    const MaterialPropertyBlock* SlotBlock(std::size_t index) const;

  private:
    std::vector<bool> instanced_;
    MaterialPropertyBlock rendererBlock_;
    bool hasRendererBlock_ = false;
    std::vector<MaterialPropertyBlock> slotBlocks_;
    std::vector<bool> hasSlotBlock_;
};

/// Draws the mesh of the MeshFilter on the same object.
class MeshRenderer : public Renderer {
  public:
    WF_COMPONENT("Engine::MeshRenderer")
    /// The MeshFilter's primitive on the same object (None without one).
    PrimitiveType DrawnMesh() const override;
};

/// A deformable model's renderer. Skinning is not simulated: it draws its own primitive as a
/// stand-in for the model.
class SkinnedMeshRenderer : public Renderer {
  public:
    WF_COMPONENT("Engine::SkinnedMeshRenderer")
    PrimitiveType mesh = PrimitiveType::Capsule;
    /// Designer fields: "materials", "mesh".
    void Fields(FieldVisitor& v) override {
        Renderer::Fields(v);
        v.Field("mesh", mesh);
    }
    /// Its own stand-in primitive.
    PrimitiveType DrawnMesh() const override { return mesh; }
};

/// A flat fan from the object's origin through a rim of points (object space), drawn as one
/// triangle per neighbouring pair of rim points. Code fills the rim each frame it changes (a
/// cone of sight cut short by walls, for example); an empty rim or one point draws nothing.
class FanRenderer : public Renderer {
  public:
    WF_COMPONENT("Engine::FanRenderer")
    /// Rim points in object space, in order around the apex.
    std::vector<glm::vec3> rim;
    /// Drawn as instances of the unit triangle, one affine matrix per sector.
    PrimitiveType DrawnMesh() const override { return PrimitiveType::Triangle; }
    /// The matrix that maps the unit triangle onto sector i (apex, rim[i], rim[i + 1]), in
    /// object space. The middle column is the object's up axis so the matrix stays invertible.
    glm::mat4 SectorMatrix(std::size_t i) const;
    /// Number of sectors drawn.
    std::size_t SectorCount() const { return rim.size() < 2 ? 0 : rim.size() - 1; }
    /// The rim as it is to be drawn now. The draw path reads the rim through this, so a fan
    /// that computes its rim on demand pays for it only where it is drawn.
    const std::vector<glm::vec3>& Rim() {
        RefreshRim();
        return rim;
    }

  protected:
    /// Brings `rim` up to date before it is read; a plain fan's rim is filled by code.
    virtual void RefreshRim() {}
};

}  // namespace engine
