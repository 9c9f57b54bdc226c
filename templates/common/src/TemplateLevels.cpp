/*
 * Walks a game through its ordered list of level scenes and keeps the shared TemplateSession
 * filled with the current level's data. LevelLoadNextSignal makes the loader look up the scene
 * after the active one and load it, while LevelLoadSameSignal reloads the active scene through the
 * level manager. The manager writes the session in Awake, before its Start brings in the UI scene
 * that reads it. The registration function at the end supplies that session to the container, so
 * the manager, the UI screens and the game's own controller all work on one object.
 */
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

// Wraps around: with levels A, B, C the scene after B is C and the one after C is A. A scene
// outside the list also leads to A, and an empty list gives back the current scene, so LoadNext
// reloads it.
std::string TemplateLevelLoader::NextOf(const std::string& current) const {
    if (levels.empty()) return current;
    auto it = std::find(levels.begin(), levels.end(), current);
    if (it == levels.end() || std::next(it) == levels.end()) return levels.front();
    return *std::next(it);
}

// Counts from 1, so that 0 is free to mean "not listed"; Awake tests for that value.
int TemplateLevelLoader::LevelOf(const std::string& scene) const {
    auto it = std::find(levels.begin(), levels.end(), scene);
    return it == levels.end() ? 0 : static_cast<int>(it - levels.begin()) + 1;
}

void TemplateLevelLoader::LoadNext() {
    engine::Scene* active = SceneManager::GetActiveScene();
    const std::string next = NextOf(active ? active->Name() : std::string());
    // Without an active scene and without levels the name is empty, so it is caught here. A listed
    // level that the build lacks also stops here with a warning, and the current scene stays
    // loaded.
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
    // The session is optional here; every use of it is behind a null check.
    _session = c.TryResolve<TemplateSession>();
}

void TemplateLevelManager::Awake() {
    RegisterLevelCommands();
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
        // A limit of 0 stands until a game that counts moves publishes its own, as
        // AvatarsController does in its Start.
        _session->movesLimit = 0;
        _session->reason.clear();
    }
    // Done in Awake so that a total set later, in a controller's Start, is not overwritten by this
    // zero.
    _storageManager->SetTotalEntities(0);
    StartRoutine("CheckForInputRoutine", StartOnFirstPress());
}

void TemplateLevelManager::Start() {
    LevelManagerBase::Start();  // time scale 1, LevelLoadSignal
    BeginLevel(*_gameConfig, uiScene);
}

void TemplateLevelManager::OnEnable() {
    LevelManagerBase::OnEnable();
    // The lose screen's button fires this signal, and an instant restart takes the same way.
    Bus->Subscribe<LevelLoadSameSignal, &TemplateLevelManager::LoadSame>(this);
}

void TemplateLevelManager::OnDisable() {
    LevelManagerBase::OnDisable();
    Bus->Unsubscribe<LevelLoadSameSignal, &TemplateLevelManager::LoadSame>(this);
}

void TemplateLevelManager::Update() {
    if (engine::Input::GetKeyDown(engine::Key::E)) Debug_LoadNextLevel();
    // The same reload as a retry from the lose screen, without a signal.
    if (engine::Input::GetKeyDown(engine::Key::R)) LoadSame();
}

void TemplateLevelManager::LoadSame() {
    // A single load unloads the UI scene too; the reloaded level's Start brings it back.
    if (const engine::Scene* active = SceneManager::GetActiveScene())
        SceneManager::LoadScene(active->Name(), engine::LoadSceneMode::Single);
}

// ---- TemplateGameManager ----

void TemplateGameManager::Inject(engine::DiContainer& c) {
    GameManager::Inject(c);
    _session = c.TryResolve<TemplateSession>();
}

// ---- registration ----

void RegisterTemplateLevelTypes() {
    engine::ComponentRegistry::Register<TemplateLevelLoader>("Tamsel::TemplateLevelLoader");
    engine::ComponentRegistry::Register<TemplateLevelManager>("Tamsel::TemplateLevelManager");
    engine::ComponentRegistry::Register<TemplateGameManager>("Tamsel::TemplateGameManager");
    RegisterTemplateUITypes();
    GameInstaller::AddBindings("templates", [](engine::DiContainer& c) {
        auto session = std::make_shared<TemplateSession>();
        // The binding holds a reference to the object, not a share in it. Own gives the container
        // that share; without it the session would be destroyed when this lambda returns and the
        // pointers injected from it would dangle.
        c.Bind<TemplateSession>().FromInstance(*session);
        c.Own(session);
        // Moves may be published when no HUD is listening, for example before the UI scene has
        // loaded.
        c.DeclareSignal<MovesUpdateSignal>().OptionalSubscriber();
    });
    engine::TriggerSignals::Register<LevelCompleteSignal>("LevelCompleteSignal");
    engine::TriggerSignals::Register<LevelFailSignal>("LevelFailSignal");
    engine::TriggerSignals::Register<CrossedWinSignal>("CrossedWinSignal");
}

}  // namespace Tamsel
