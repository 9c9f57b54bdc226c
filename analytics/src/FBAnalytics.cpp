/*
 * Maps the serialized names of two component types to their C++ classes, so the scene loader can
 * recreate either one.
 */
#include "Corvane/Analytics/FBAnalytics.hpp"

#include "Corvane/Analytics/GameAnalyticsClient.hpp"

namespace Corvane::Analytics {

void RegisterAnalyticsComponents() {
    engine::ComponentRegistry::Register<FBAnalytics>("Corvane::Analytics::FBAnalytics");
    engine::ComponentRegistry::Register<Services::GameAnalyticsComponent>(
        "Corvane::Analytics::Services::GameAnalyticsComponent");
}

}  // namespace Corvane::Analytics
