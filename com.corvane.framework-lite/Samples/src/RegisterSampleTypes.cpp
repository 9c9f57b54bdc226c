/*
 * Enters the sample components in the engine's component registry, each under a string that spells
 * out its namespace-qualified C++ name. The calls are independent of one another: none uses the
 * result of an earlier one, and the function keeps no state of its own.
 */
#include "Corvane/Samples/RegisterSampleTypes.hpp"

#include "Corvane/Analytics/Samples/AnalyticsSamples.hpp"
#include "Corvane/GameName/Installers.hpp"
#include "Corvane/Lite/Samples/SampleSceneInstaller.hpp"
#include "Corvane/Lite/Samples/SampleUsers.hpp"
#include "Corvane/Lite/Samples/Spawnables.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Samples {

void RegisterSampleTypes() {
    using engine::ComponentRegistry;
    // The name is a literal and not derived from the template argument, so renaming or moving a
    // class leaves its string as it was. The two have to be changed together if they are to stay
    // equal.
    ComponentRegistry::Register<Lite::Samples::SampleSaveSystemUser>(
        "Corvane::Lite::Samples::SampleSaveSystemUser");
    ComponentRegistry::Register<Lite::Samples::SampleFactoriesUser>(
        "Corvane::Lite::Samples::SampleFactoriesUser");
    ComponentRegistry::Register<Lite::Samples::SampleReactiveUser>(
        "Corvane::Lite::Samples::SampleReactiveUser");
    ComponentRegistry::Register<Lite::Samples::SampleSpawnableSceneMonster>(
        "Corvane::Lite::Samples::SampleSpawnableSceneMonster");
    ComponentRegistry::Register<Lite::Samples::SampleSceneInstaller>(
        "Corvane::Lite::Samples::SampleSceneInstaller");
    ComponentRegistry::Register<GameName::GameInstaller>("Corvane::GameName::GameInstaller");
    ComponentRegistry::Register<GameName::AnalyticsInstaller>("Corvane::GameName::AnalyticsInstaller");
    ComponentRegistry::Register<Analytics::Samples::SendTestEvents>(
        "Corvane::Analytics::Samples::SendTestEvents");
    ComponentRegistry::Register<Analytics::Samples::LoadScene>("Corvane::Analytics::Samples::LoadScene");
}

}  // namespace Corvane::Samples
