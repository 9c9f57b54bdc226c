#include "Tamsel/TemplateLevels.hpp"

#include <algorithm>
#include <memory>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/GameManager.hpp"
#include "Tamsel/Installers.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "Tamsel/TemplateUI.hpp"
#include "engine/actor/trigger_event.hpp"
#include "engine/console.hpp"
#include "engine/input.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"

namespace Tamsel {

using engine::SceneManager;

// ---- TemplateLevelLoader ----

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

int TemplateLevelLoader::LevelOf(const std::string& scene) const {
    auto it = std::find(levels.begin(), levels.end(), scene);
    return it == levels.end() ? 0 : static_cast<int>(it - levels.begin()) + 1;
}

void TemplateLevelLoader::LoadNext() {
    engine::Scene* active = SceneManager::GetActiveScene();
    const std::string next = NextOf(active ? active->Name() : std::string());
    if (next.empty() || engine::BuildList::IndexOf(next) < 0) {
        engine::Console::Warning("TemplateLevelLoader: scene '" + next + "' is not in the build list");
        return;
    }
    SceneManager::LoadScene(next);
}

// ---- TemplateLevelManager ----

void TemplateLevelManager::Fields(engine::FieldVisitor& v) {
    LevelManagerBase::Fields(v);
    v.Field("game", game);
    v.Field("uiScene", uiScene);
    v.Field("levelLoader", levelLoader);
}

void TemplateLevelManager::Inject(engine::DiContainer& c) {
    LevelManagerBase::Inject(c);
    _gameConfig = &c.Resolve<GameConfig>();
    _session = c.TryResolve<TemplateSession>();
}

void TemplateLevelManager::Awake() {
    // The ghost level manager's test commands, reached by name from scripts and tools.
    RegisterMethod("Sim_LevelStart", [this] { Bus->Fire(LevelStartSignal{}); });
    RegisterMethod("Sim_LevelComplete", [this] { Bus->Fire(LevelCompleteSignal{}); });
    RegisterMethod("Sim_LevelFail", [this] { Bus->Fire(LevelFailSignal{}); });
    RegisterMethod("Sim_LoadNextLevel", [this] { Bus->Fire(LevelLoadNextSignal{}); });
    const std::string scene = gameObject().GetScene() ? gameObject().GetScene()->Name() : std::string();
    const TemplateLevelLoader* loader = levelLoader.Get();
    _level = loader ? loader->LevelOf(scene) : 0;
    if (_level == 0)
        engine::Console::Warning("TemplateLevelManager: scene '" + scene +
                                 "' is not in its game's level order; it shows as level 0");
    // The UI scene loads after this one and reads the session when it starts.
    if (_session) {
        _session->game = game;
        _session->scene = scene;
        _session->level = _level;
        _session->levelCount = loader ? static_cast<int>(loader->levels.size()) : 0;
        _session->moves = 0;
        _session->movesLimit = 0;
        _session->reason.clear();
    }
    _storageManager->SetTotalEntities(0);
    StartRoutine("CheckForInputRoutine", CheckForInputRoutine());
}

engine::Routine TemplateLevelManager::CheckForInputRoutine() {
    // Any first press anywhere starts the level, a press on a UI button included.
    for (;;) {
        if (engine::Input::GetMouseButtonDown(0)) {
            Bus->Fire(LevelStartSignal{});
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

void TemplateLevelManager::Start() {
    LevelManagerBase::Start();  // time scale 1, LevelLoadSignal
    const VisualSettings& visual = _gameConfig->visualSettings;
    visual.PostProcessUpdate();
    visual.GreyscaleUpdate();
    visual.ColorShifterUpdate();
    if (visual.loadUI && !uiScene.empty()) {
        if (SceneManager::GetSceneByName(uiScene)) SceneManager::UnloadSceneAsync(uiScene);
        SceneManager::LoadSceneAsync(uiScene, engine::LoadSceneMode::Additive);
    }
    if (autoStart) Invoke("Sim_LevelStart", 0.1f);
    _storageManager->SetCurrentEntity(0);
    Bus->Fire(CurrencyUpdateSignal{});
}

void TemplateLevelManager::OnEnable() {
    LevelManagerBase::OnEnable();
    Bus->Subscribe<LevelLoadSameSignal, &TemplateLevelManager::LoadSame>(this);
}

void TemplateLevelManager::OnDisable() {
    LevelManagerBase::OnDisable();
    Bus->Unsubscribe<LevelLoadSameSignal, &TemplateLevelManager::LoadSame>(this);
}

void TemplateLevelManager::Update() {
    if (engine::Input::GetKeyDown(engine::Key::E)) Debug_LoadNextLevel();
    if (engine::Input::GetKeyDown(engine::Key::R)) LoadSame();
}

void TemplateLevelManager::LoadSame() {
    // A single load unloads the UI scene too; the reloaded level's Start brings it back.
    if (const engine::Scene* active = SceneManager::GetActiveScene())
        SceneManager::LoadScene(active->Name(), engine::LoadSceneMode::Single);
}

// ---- TemplateGameManager ----

void TemplateGameManager::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _analyticsManager = &c.Resolve<AnalyticsManager>();
    _storageManager = &c.Resolve<StorageManager>();
    _session = c.TryResolve<TemplateSession>();
}

void TemplateGameManager::Awake() {
    engine::Time::SetTargetFrameRate(60);
    engine::Time::SetTimeScale(1.0f);
    _analyticsManager->Initialize();
}

void TemplateGameManager::OnEnable() {
    _signalBus->Subscribe<LevelLoadSignal, &TemplateGameManager::LevelLoaded>(this);
    _signalBus->Subscribe<LevelStartSignal, &TemplateGameManager::LevelStarted>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &TemplateGameManager::LevelComplete>(this);
    _signalBus->Subscribe<LevelFailSignal, &TemplateGameManager::LevelFail>(this);
}

void TemplateGameManager::OnDisable() {
    _signalBus->Unsubscribe<LevelLoadSignal, &TemplateGameManager::LevelLoaded>(this);
    _signalBus->Unsubscribe<LevelStartSignal, &TemplateGameManager::LevelStarted>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &TemplateGameManager::LevelComplete>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &TemplateGameManager::LevelFail>(this);
}

void TemplateGameManager::LevelLoaded() {
    engine::Console::Log("GameManager: Level Loaded");
    _storageManager->SetCurrentScore(0);
    _signalBus->Fire(CurrencyUpdateSignal{});
}

void TemplateGameManager::LevelStarted() {
    engine::Console::Log("GameManager: Level Started");
    _runningLevel = _session ? _session->level : 0;
    _analyticsManager->LevelStarted(_runningLevel);
}

void TemplateGameManager::LevelComplete() {
    engine::Console::Log("GameManager: Level Complete");
    _storageManager->SetCurrency(_storageManager->Currency() + _storageManager->CurrentScore());
    _analyticsManager->LevelComplete(_runningLevel, _storageManager->CurrentScore());
}

void TemplateGameManager::LevelFail() {
    engine::Console::Log("GameManager: Level Fail");
    _analyticsManager->LevelFail(_runningLevel, _storageManager->CurrentScore());
}

// ---- registration ----

void RegisterTemplateLevelTypes() {
    engine::ComponentRegistry::Register<TemplateLevelLoader>("Tamsel::TemplateLevelLoader");
    engine::ComponentRegistry::Register<TemplateLevelManager>("Tamsel::TemplateLevelManager");
    engine::ComponentRegistry::Register<TemplateGameManager>("Tamsel::TemplateGameManager");
    RegisterTemplateUITypes();
    GameInstaller::AddBindings("templates", [](engine::DiContainer& c) {
        auto session = std::make_shared<TemplateSession>();
        c.Bind<TemplateSession>().FromInstance(*session);
        c.Own(session);
        c.DeclareSignal<MovesUpdateSignal>().OptionalSubscriber();
    });
    engine::TriggerSignals::Register<LevelCompleteSignal>("LevelCompleteSignal");
    engine::TriggerSignals::Register<LevelFailSignal>("LevelFailSignal");
    engine::TriggerSignals::Register<CrossedWinSignal>("CrossedWinSignal");
}

}  // namespace Tamsel
