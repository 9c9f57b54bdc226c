#pragma once
// A component left on scene objects from an earlier Facebook set-up. It sends nothing; its
// handlers are kept so scenes that carry it still load.
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Analytics {

class FBAnalytics final : public engine::Component {
  public:
    WF_COMPONENT("Corvane::Analytics::FBAnalytics")

    /// Does nothing: initialisation is the wrapper's job.
    void FbInitCallback() {}
    /// Does nothing.
    void OnApplicationPause(bool /*paused*/) override {}

  protected:
    void Awake() override {}
};

/// Registers FBAnalytics and the GameAnalytics client component with the scene loader.
void RegisterAnalyticsComponents();

}  // namespace Corvane::Analytics
