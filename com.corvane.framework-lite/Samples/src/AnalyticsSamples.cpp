#include "Corvane/Analytics/Samples/AnalyticsSamples.hpp"

#include "engine/console.hpp"

namespace Corvane::Analytics::Samples {

void SendTestEvents::Construct(AnalyticsManager& analyticsManager) {
    _injected = &analyticsManager;
    _analyticsManager = &analyticsManager;
}

void SendTestEvents::OnDestroy() {
    // The shared field must not outlive the context that gave the manager: forget it when
    // the instance that set it goes (its context is torn down with its scene).
    if (_analyticsManager == _injected) _analyticsManager = nullptr;
}

AnalyticsManager* SendTestEvents::Manager() const {
    AnalyticsManager* manager = _analyticsManager ? _analyticsManager : _injected;
    if (!manager) engine::Console::Warning("SendTestEvents: no analytics manager was injected");
    return manager;
}

void SendTestEvents::SendGameStartEvent() {
    if (auto* m = Manager()) m->OnGameStarted("0");
}

void SendTestEvents::SendGameCompletedEvent() {
    if (auto* m = Manager()) m->OnGameCompleted(0.0f, "0");
}

void SendTestEvents::SendGameFailedEvent() {
    if (auto* m = Manager()) m->OnGameFailed(0.0f, "0");
}

void SendTestEvents::SendCustomEvent() {
    if (auto* m = Manager()) m->OnCustomEvent("Analytics:TestEvent");
}

void SendTestEvents::SendCustomEventWithValue() {
    if (auto* m = Manager()) m->OnCustomEvent("Analytics:TestEvent:Value", 300.0f);
}

}  // namespace Corvane::Analytics::Samples
