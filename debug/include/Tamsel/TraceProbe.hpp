#pragma once
// A designer probe for checks of motion and styling: every `every` frames it writes the pose
// of an object to the run trace, and optionally one material property of its renderer as
// drawn (property blocks included). Kind "probe", name the object's path, fields:
//
//   {"position": [x, y, z], "rotation": [pitch, yaw, roll], "scale": [x, y, z],
//    "property": {"name": "_Color", "value": [r, g, b, a] | number | null}}
//
// position and rotation are world space (Euler degrees), scale is the local scale (what
// tweens and the source's growth drive). It writes after LateUpdate, so a line shows the frame
// as it was drawn, and nothing at all while no trace is open.
#include <string>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Tamsel {

class TraceProbe final : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::TraceProbe")

    /// Designer fields: "target" (default: this object), "every" (frames, default 10, at
    /// least 1), "materialProperty" (empty: none), "materialIndex" (slot, default 0).
    void Fields(engine::FieldVisitor& v) override;

    engine::Ref<engine::Transform> target;
    int every = 10;
    std::string materialProperty;
    int materialIndex = 0;

  protected:
    void Start() override { _watchOwn = !target; }
    void LateUpdate() override;

  private:
    long long _frames = 0;   // frames since the probe's first LateUpdate
    bool _watchOwn = false;  // no target was given: the probe's own object
};

}  // namespace Tamsel
