/*
 * Takes a level from loading to its end and chooses the scene that follows. LevelManagerBase
 * tracks the game state from the start, complete and fail signals; LevelManager adds the
 * configuration, the UI scene and reloading. LevelLoadNextSignal reaches both LevelManager and
 * LevelLoader, and loadLevelsAutomatically decides which one acts, so the level number advances
 * once. LevelLoaderCreatives works without signals or stored levels and steps through the numbered
 * scenes on a key press.
 */
#include "Tamsel/LevelManager.hpp"

#include <algorithm>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/console.hpp"
#include "engine/input.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"

namespace Tamsel {

using engine::SceneManager;

// ---- LevelManagerBase ---------------------------------------------------------------------------

void LevelManagerBase::Inject(engine::DiContainer& c) {
    Bus = &c.Resolve<engine::SignalBus>();
    _storageManager = &c.Resolve<StorageManager>();
}

// The state is set before the signal goes out, so a subscriber that asks already sees
// WaitingToStart.
void LevelManagerBase::LevelLoad() {
    m_gameState = GameState::WaitingToStart;
    Bus->Fire(LevelLoadSignal{});
}
// This and the two methods below are signal handlers that only record the state. Firing the same
// signal from here would call the handler again without end.
void LevelManagerBase::LevelStart() {
    m_gameState = GameState::Running;
}
void LevelManagerBase::LevelComplete() {
    m_gameState = GameState::Complete;
}
void LevelManagerBase::LevelFail() {
    m_gameState = GameState::Fail;
}
void LevelManagerBase::Debug_LoadNextLevel() {
    Bus->Fire(LevelLoadNextSignal{});
}

// LevelLoad fires its signal right here, so listeners have to be subscribed by now, as GameManager
// is from its OnEnable.
void LevelManagerBase::Start() {
    engine::Time::SetTimeScale(1.0f);
    LevelLoad();
}

// The subscriptions name the virtual operations, so a subclass override receives the signal.
void LevelManagerBase::OnEnable() {
    Bus->Subscribe<LevelStartSignal, &LevelManagerBase::LevelStart>(this);
    Bus->Subscribe<LevelCompleteSignal, &LevelManagerBase::LevelComplete>(this);
    Bus->Subscribe<LevelFailSignal, &LevelManagerBase::LevelFail>(this);
}

void LevelManagerBase::OnDisable() {
    Bus->Unsubscribe<LevelStartSignal, &LevelManagerBase::LevelStart>(this);
    Bus->Unsubscribe<LevelCompleteSignal, &LevelManagerBase::LevelComplete>(this);
    Bus->Unsubscribe<LevelFailSignal, &LevelManagerBase::LevelFail>(this);
}

void LevelManagerBase::Update() {
    if (engine::Input::GetKeyDown(engine::Key::E)) Debug_LoadNextLevel();
}

// Makes the signals callable by name. BeginLevel starts the level through "Sim_LevelStart", so
// this must have run before it when autoStart is set.
void LevelManagerBase::RegisterLevelCommands() {
    RegisterMethod("Sim_LevelStart", [this] { Bus->Fire(LevelStartSignal{}); });
    RegisterMethod("Sim_LevelComplete", [this] { Bus->Fire(LevelCompleteSignal{}); });
    RegisterMethod("Sim_LevelFail", [this] { Bus->Fire(LevelFailSignal{}); });
    RegisterMethod("Sim_LoadNextLevel", [this] { Bus->Fire(LevelLoadNextSignal{}); });
}

// Checks once per frame, beginning with the current one, and ends after firing, so later presses
// do not start the level again.
engine::Routine LevelManagerBase::StartOnFirstPress() {
    for (;;) {
        if (engine::Input::GetMouseButtonDown(0)) {
            Bus->Fire(LevelStartSignal{});
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

// Common opening of a level: applies the visual settings, brings up the UI scene and resets the
// entity counter. An empty uiScene means no UI is loaded.
void LevelManagerBase::BeginLevel(const GameConfig& config, const std::string& uiScene) {
    const VisualSettings& visual = config.visualSettings;
    // The three updates call hooks set from outside and do nothing while those are unset.
    visual.PostProcessUpdate();
    visual.GreyscaleUpdate();
    visual.ColorShifterUpdate();
    if (visual.loadUI && !uiScene.empty()) {
        // A UI scene left from the previous level is unloaded first, so that a second copy is not
        // stacked on top of it.
        if (SceneManager::GetSceneByName(uiScene)) SceneManager::UnloadSceneAsync(uiScene);
        SceneManager::LoadSceneAsync(uiScene, engine::LoadSceneMode::Additive);
    }
    // The start is delayed instead of fired here, so the reset and the currency update below come
    // first.
    if (autoStart) Invoke("Sim_LevelStart", 0.1f);
    // Reset before the signal, so listeners that read the storage find the new value.
    _storageManager->SetCurrentEntity(0);
    Bus->Fire(CurrencyUpdateSignal{});
}

// ---- LevelManager -------------------------------------------------------------------------------

void LevelManager::Inject(engine::DiContainer& c) {
    // The base resolves the bus and the storage, which the methods below use unchecked.
    LevelManagerBase::Inject(c);
    _gameConfig = &c.Resolve<GameConfig>();
}

void LevelManager::Awake() {
    // Done in Awake so that the names exist when Start reaches BeginLevel.
    RegisterLevelCommands();
    RegisterMethod("Sim_GameMessage", [this] { Sim_GameMessage(); });
    _storageManager->SetTotalEntities(0);
    StartRoutine("CheckForInputRoutine", StartOnFirstPress());
}

void LevelManager::Start() {
    // The order matters: LevelLoad makes GameManager clear the score, and only then does
    // BeginLevel announce the currency.
    LevelManagerBase::Start();  // time scale 1, LevelLoad
    BeginLevel(*_gameConfig, "UI");
}

void LevelManager::OnEnable() {
    // The base call keeps the state handlers subscribed; without it the game state would stay at
    // WaitingToStart.
    LevelManagerBase::OnEnable();
    Bus->Subscribe<LevelLoadNextSignal, &LevelManager::LoadNext>(this);
    Bus->Subscribe<LevelLoadSameSignal, &LevelManager::LoadSame>(this);
}

void LevelManager::OnDisable() {
    LevelManagerBase::OnDisable();
    Bus->Unsubscribe<LevelLoadNextSignal, &LevelManager::LoadNext>(this);
    Bus->Unsubscribe<LevelLoadSameSignal, &LevelManager::LoadSame>(this);
}

// Takes the place of the base version and repeats its E key instead of calling it; doing both
// would fire the signal twice.
void LevelManager::Update() {
    if (engine::Input::GetKeyDown(engine::Key::E)) Debug_LoadNextLevel();
    if (engine::Input::GetKeyDown(engine::Key::R)) LoadSame();
}

void LevelManager::LoadNext() {
    if (_gameConfig->gameSettings.loadLevelsAutomatically) return;  // the level loader handles it
    // Without automatic loading the same scene serves every level: the stored number goes from 4
    // to 5, say, and the active scene is loaded afresh.
    _storageManager->SetCurrentLevel(_storageManager->CurrentLevel() + 1);
    SceneManager::LoadScene(SceneManager::GetActiveScene()->Name(), engine::LoadSceneMode::Single);
}

// Restarts the level: the stored level number stays as it is.
void LevelManager::LoadSame() {
    SceneManager::LoadScene(SceneManager::GetActiveScene()->Name(), engine::LoadSceneMode::Single);
    // A single load takes effect after this frame, so "UI" normally still counts as loaded here.
    if (_gameConfig->visualSettings.loadUI && !SceneManager::GetSceneByName("UI"))
        SceneManager::LoadSceneAsync("UI", engine::LoadSceneMode::Additive);
}

// This and the next three fire the same signals as the commands registered by the base, for
// callers that hold the object instead of a name.
void LevelManager::Sim_LevelStart() {
    Bus->Fire(LevelStartSignal{});
}
void LevelManager::Sim_LevelComplete() {
    Bus->Fire(LevelCompleteSignal{});
}
void LevelManager::Sim_LevelFail() {
    Bus->Fire(LevelFailSignal{});
}
void LevelManager::Sim_LoadNextLevel() {
    Bus->Fire(LevelLoadNextSignal{});
}
// Changes the stored score that GameManager adds to the currency on completion.
void LevelManager::Sim_IncreaseScore(int increment) {
    _storageManager->SetCurrentScore(_storageManager->CurrentScore() + increment);
}
void LevelManager::Sim_PopupScore(const glm::vec3& worldPos) {
    GamePopupSignal s;
    s.WorldPosition = worldPos;
    s.Message = "+1";
    s.TextColor = engine::Color(1, 1, 1, 1);
    Bus->Fire(s);
}
// Announces a gain of 10 for display; the stored currency is not touched here.
void LevelManager::Sim_PopupAddCurrency(const glm::vec3& worldPos) {
    CurrencyAddPopupSignal s;
    s.WorldPosition = worldPos;
    s.CurrencyValue = 10;
    Bus->Fire(s);
}
void LevelManager::Sim_GameMessage() {
    GameMessageSignal s;
    s.Message = "Well Played!";
    s.TextColor = engine::Color(1, 1, 1, 1);
    Bus->Fire(s);
}
// The value is passed on unchanged as Progress; nothing is summed up here.
void LevelManager::UpdateProgress(float increment) {
    ProgressUpdateSignal s;
    s.Progress = increment;
    Bus->Fire(s);
}

// ---- LevelLoader --------------------------------------------------------------------------------

void LevelLoader::Construct(GameConfig& gameConfig, engine::SignalBus& signalBus,
                            StorageManager& storageManager) {
    _gameConfig = &gameConfig;
    m_signalBus = &signalBus;
    m_storageManager = &storageManager;
}

void LevelLoader::Start() {
    // A snapshot for GetSceneIndexToLoad; LevelComplete reads the storage instead and does not
    // update this copy.
    m_currentLevel = m_storageManager->CurrentLevel();
}

void LevelLoader::OnEnable() {
    m_signalBus->Subscribe<LevelLoadNextSignal, &LevelLoader::LevelComplete>(this);
}
void LevelLoader::OnDisable() {
    m_signalBus->Unsubscribe<LevelLoadNextSignal, &LevelLoader::LevelComplete>(this);
}

// Beyond the last level the result is random, so two calls may differ; keep the value if it is
// needed twice.
int LevelLoader::GetSceneIndexToLoad() {
    return GetRefinedLevelToLoad(m_currentLevel);
}

void LevelLoader::LevelComplete() {
    // Counterpart of the check in LevelManager::LoadNext: exactly one of the two goes on.
    if (!_gameConfig->gameSettings.loadLevelsAutomatically) return;
    // The stored number keeps growing past totalLevels; only the scene index is brought back into
    // range.
    m_storageManager->SetCurrentLevel(m_storageManager->CurrentLevel() + 1);
    LoadNextLevel(m_storageManager->CurrentLevel());
}

void LevelLoader::LoadNextLevel(int levelToLoad) {
    engine::Console::Log("LoadNextLevel");
    // Level numbers double as build indices: level 7 loads the scene at index 7.
    const int index = GetRefinedLevelToLoad(levelToLoad);
    if (_gameConfig->gameSettings.loadLevelsAutomatically)
        SceneManager::LoadScene(index, engine::LoadSceneMode::Single);
}

// With totalLevels 10 and repeatFrom 3, level 10 gives 10, while level 11 calls Range(3, 11),
// whose upper bound is excluded, and gets 3 to 10.
int LevelLoader::GetRefinedLevelToLoad(int levelToLoad) {
    const auto& s = _gameConfig->gameSettings;
    if (levelToLoad <= s.totalLevels) return levelToLoad;
    // past the last level: a fresh pick from the repeat range at every load, both ends included
    return engine::Random::Range(s.repeatFrom, s.totalLevels + 1);
}

// ---- LevelLoaderCreatives -----------------------------------------------------------------------

namespace {
// Level scenes are named by their level number.
bool IsLevelScene(int index) {
    const auto name = engine::BuildList::NameAt(index);
    // The empty check is needed because all_of is true for an empty name. An index outside the
    // list has no name and is no level either.
    return name && !name->empty() &&
           std::all_of(name->begin(), name->end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// Prefers the scene right after the active one, otherwise wraps to the first level in the list.
// For Boot, 1, 2, UI, index 1 leads to 2, and index 2 leads back to 1 because "UI" is no number.
// Returns -1 if the list has no level scene.
int LevelLoaderCreatives::NextSceneIndex(int activeIndex) {
    if (IsLevelScene(activeIndex + 1)) return activeIndex + 1;
    for (int i = 0; engine::BuildList::NameAt(i); ++i)
        if (IsLevelScene(i)) return i;
    return -1;
}

void LevelLoaderCreatives::LoadNext() {
    const engine::Scene* active = SceneManager::GetActiveScene();
    // Without an active scene the search starts from -1, so index 0 is tried first.
    const int next = NextSceneIndex(active ? active->BuildIndex() : -1);
    if (next >= 0) SceneManager::LoadScene(next, engine::LoadSceneMode::Single);
}

void LevelLoaderCreatives::Update() {
    // Reacts to the press, not to the key being held, so one press moves one scene on.
    if (engine::Input::GetKeyDown(engine::Key::N)) LoadNext();
}

}  // namespace Tamsel
