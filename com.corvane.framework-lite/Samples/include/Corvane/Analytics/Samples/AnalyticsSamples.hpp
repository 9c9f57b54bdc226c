#pragma once
// Designer-button helpers of the analytics samples: test events sent through the analytics
// manager, and scene loading by build index.
#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Corvane/Lite/LoadScene.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Analytics::Samples {

/// Sends fixed test events. The manager is kept in a field shared by every instance.
class SendTestEvents final : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Corvane::Analytics::Samples::SendTestEvents")

    /// Stores the injected manager in the shared field.
    void Construct(AnalyticsManager& analyticsManager);
    /// Asks the container for Construct's manager.
    void Inject(engine::DiContainer& c) override { c.Call(this, &SendTestEvents::Construct); }

    /// OnGameStarted("0").
    void SendGameStartEvent();
    /// OnGameCompleted(0, "0").
    void SendGameCompletedEvent();
    /// OnGameFailed(0, "0").
    void SendGameFailedEvent();
    /// OnCustomEvent("Analytics:TestEvent").
    void SendCustomEvent();
    /// OnCustomEvent("Analytics:TestEvent:Value", 300).
    void SendCustomEventWithValue();

    /// The shared manager, or null when none was injected or its giver is gone.
    static AnalyticsManager* SharedManager() { return _analyticsManager; }

  protected:
    void OnDestroy() override;

  private:
    AnalyticsManager* Manager() const;

    static inline AnalyticsManager* _analyticsManager = nullptr;
    AnalyticsManager* _injected = nullptr;
};

/// The framework's scene buttons under the analytics samples' name.
class LoadScene final : public Corvane::Lite::LoadScene {
  public:
    WF_COMPONENT("Corvane::Analytics::Samples::LoadScene")
};

}  // namespace Corvane::Analytics::Samples
