#pragma once
// Per-renderer overrides for the toon material family, written through material property
// blocks: objects that share one material can each show their own colours, and the shared
// material itself is never changed.
#include <string>

#include "engine/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/renderer.hpp"

namespace Tamsel {

class IMbpSetter {
  public:
    virtual ~IMbpSetter() = default;
    /// Writes this component's values into the renderer's block for its slot.
    virtual void SetPropertyBlock() = 0;
    /// Copies the slot's shared material values into this component's fields.
    virtual void GetPropertiesFromShader() = 0;
};

class TCP_Mobile_MbpSetter : public engine::Component, public IMbpSetter {
  public:
    WF_COMPONENT("Tamsel::TCP_Mobile_MbpSetter")
    static const int COLOR;
    static const int H_COLOR;
    static const int S_COLOR;
    static const int MAIN_TEX;

    std::int32_t materialIndex = 0;
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Color highlightColor{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Color shadowColor{0.5f, 0.5f, 0.5f, 1.0f};
    std::string mainTexture;  // texture name; empty: none
    engine::MaterialPropertyBlock PropBlock;
    engine::MeshRenderer* MeshRenderer = nullptr;  // found on the same object when set up

    /// Designer fields: "materialIndex", "color", "highlightColor", "shadowColor", "mainTexture".
    void Fields(engine::FieldVisitor& v) override;
    void SetPropertyBlock() override;
    void GetPropertiesFromShader() override;

  protected:
    void OnValidate() override { SetUp(); }
    void Start() override;
    virtual void InitializePropertyBlock();
    virtual void InitializeVariables(engine::MeshRenderer* meshRenderer);
    /// The slot's shared material, or null when the renderer or slot is missing.
    const engine::Material* SlotMaterial(engine::MeshRenderer* meshRenderer) const;

  private:
    void SetUp();
};

class TCP_MobileOutline_MbpSetter : public TCP_Mobile_MbpSetter {
  public:
    WF_COMPONENT("Tamsel::TCP_MobileOutline_MbpSetter")
    static const int OUTLINE_COLOR;
    static const int OUTLINE;

    engine::Color outlineColor{0.0f, 0.0f, 0.0f, 0.0f};
    float outlineWidth = 0.0f;

    /// Designer fields: the base fields, then "outlineColor", "outlineWidth".
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void InitializePropertyBlock() override;
    void InitializeVariables(engine::MeshRenderer* meshRenderer) override;
};

}  // namespace Tamsel
