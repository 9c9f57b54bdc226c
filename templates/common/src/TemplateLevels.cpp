#include "Tamsel/TemplateLevels.hpp"

#include <algorithm>

#include "Tamsel/Signals.hpp"
#include "engine/actor/trigger_event.hpp"
#include "engine/console.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

void TemplateLevelLoader::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void TemplateLevelLoader::OnEnable() {
    if (_signalBus) _signalBus->Subscribe<LevelLoadNextSignal, &TemplateLevelLoader::LoadNext>(this);
}

void TemplateLevelLoader::OnDisable() {
    if (_signalBus) _signalBus->Unsubscribe<LevelLoadNextSignal, &TemplateLevelLoader::LoadNext>(this);
}

std::string TemplateLevelLoader::NextOf(const std::string& current) const {
    if (levels.empty()) return current;
    auto it = std::find(levels.begin(), levels.end(), current);
    if (it == levels.end() || std::next(it) == levels.end()) return levels.front();
    return *std::next(it);
}

void TemplateLevelLoader::LoadNext() {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    const std::string next = NextOf(active ? active->Name() : std::string());
    if (next.empty() || engine::BuildList::IndexOf(next) < 0) {
        engine::Console::Warning("TemplateLevelLoader: scene '" + next + "' is not in the build list");
        return;
    }
    engine::SceneManager::LoadScene(next);
}

void RegisterTemplateLevelTypes() {
    engine::ComponentRegistry::Register<TemplateLevelLoader>("Tamsel::TemplateLevelLoader");
    engine::TriggerSignals::Register<LevelCompleteSignal>("LevelCompleteSignal");
    engine::TriggerSignals::Register<LevelFailSignal>("LevelFailSignal");
    engine::TriggerSignals::Register<CrossedWinSignal>("CrossedWinSignal");
}

}  // namespace Tamsel
