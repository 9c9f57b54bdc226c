/*
 * Sets up the sample scene's dependency bindings from designer fields: one logger implementation,
 * and the factories for monsters and heroes.
 */
#include "Corvane/Lite/Samples/SampleSceneInstaller.hpp"

namespace Corvane::Lite::Samples {

void SampleSceneInstaller::Fields(engine::FieldVisitor& v) {
    v.Field("_monsterTemplate", _monsterTemplate);
    v.Field("_monsterObject", _monsterObject);
    v.Field("_useConsoleLog", _useConsoleLog);
}

void SampleSceneInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    // Just one of the two loggers is bound per call, so users of ILogger need not know the flag.
    if (_useConsoleLog)
        c.Bind<ILogger>().AsSingle<ConsoleLog>();
    else
        c.Bind<ILogger>().AsSingle<EngineLog>();
    c.BindFactory<SpawnableFactory>()
        .FromNewComponentOnNewGameObject<SampleSpawnableSceneMonster>()
        .UnderTransformGroup("Enemies");
    c.BindFactory<SpawnableHero::Factory>();
}

}  // namespace Corvane::Lite::Samples
