#pragma once
// The samples scene's own bindings: the logger and the two spawnable factories.
#include "Corvane/Lite/Samples/Spawnables.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Lite::Samples {

class SampleSceneInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Corvane::Lite::Samples::SampleSceneInstaller")

    /// Designer: template object of the scene monster.
    engine::Template _monsterTemplate;
    /// Designer: a scene monster placed in the scene.
    engine::Ref<SampleSpawnableSceneMonster> _monsterObject;
    /// Designer: bind ConsoleLog (standard output) instead of EngineLog, so headless runs show
    /// the sample lines on standard output.
    bool _useConsoleLog = false;

    /// Reads the designer fields.
    void Fields(engine::FieldVisitor& v) override;
    /// Binds ILogger as one shared logger, the scene-monster factory (new objects under
    /// "Enemies") and the hero factory.
    void InstallBindings() override;
};

}  // namespace Corvane::Lite::Samples
