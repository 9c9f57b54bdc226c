#pragma once
// Animation rigging as data: rigs with a weight and the builder that lists them. Nothing is
// posed; gameplay and the renderer read the weights.
#include <vector>

#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

/// One rig (a set of constraints on a model); weight 0 = no effect, 1 = full.
class Rig : public Component {
  public:
    WF_COMPONENT("Engine::Rig")
    float weight = 1.0f;

    /// Designer field: "weight".
    void Fields(FieldVisitor& v) override { v.Field("weight", weight); }
    /// The rig's weight, 0..1.
    float Weight() const { return weight; }
    /// Sets the weight, clamped to 0..1.
    void SetWeight(float w) { weight = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w); }

  protected:
    void OnValidate() override { SetWeight(weight); }
};

/// The rigs a model runs, in order.
class RigBuilder : public Component {
  public:
    WF_COMPONENT("Engine::RigBuilder")
    std::vector<Ref<Rig>> rigs;

    /// Designer field: "rigs".
    void Fields(FieldVisitor& v) override { v.Field("rigs", rigs); }
    /// Marks the rig list as built (done on enable); returns false when a listed rig is gone.
    bool Build();
    /// True after a successful Build while enabled.
    bool IsBuilt() const { return built_; }
    /// Marks the rig list as not built.
    void Clear() { built_ = false; }

  protected:
    void OnEnable() override { Build(); }
    void OnDisable() override { built_ = false; }

  private:
    bool built_ = false;
};

}  // namespace engine
