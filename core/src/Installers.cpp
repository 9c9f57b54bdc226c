/*
 * Sets up the dependency container for the project, for a level and for the UI, and registers
 * installers and components by name. GameInstaller loads the configuration, creates the shared
 * services, binds them and declares the common signals; LevelInstaller adds the level's own
 * bindings and signals. Other modules contribute through named hooks kept in static lists, which
 * each installer runs as part of its InstallBindings, so a hook has to be added before that.
 */
#include "Tamsel/Installers.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Corvane/Analytics/FacebookAnalyticsWrapper.hpp"
#include "Corvane/Analytics/GameAnalyticsWrapper.hpp"
#include "Corvane/Analytics/UserIdManager.hpp"
#include "Tamsel/GameConfig.hpp"
#include "Tamsel/GameConfigJson.hpp"
#include "Tamsel/GameManager.hpp"
#include "Tamsel/LevelManager.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"

namespace Tamsel {

namespace {
using BindingHooks = std::vector<std::pair<std::string, std::function<void(engine::DiContainer&)>>>;
// A function-local static is built on first use, so a module may add hooks even from its own
// static initialisation, whatever order the files are initialised in.
BindingHooks& LevelBindingHooks() {
    static BindingHooks hooks;
    return hooks;
}
// Kept apart from the level list because the two are run by different installers.
BindingHooks& ProjectBindingHooks() {
    static BindingHooks hooks;
    return hooks;
}
// Adding under an existing name replaces that hook in place, so registering twice does not run it
// twice. With A and B present, a new A still runs before B; unknown names go to the end.
void AddHook(BindingHooks& hooks, const std::string& name, std::function<void(engine::DiContainer&)> bindings) {
    for (auto& [existing, fn] : hooks)
        if (existing == name) {
            fn = std::move(bindings);
            return;
        }
    hooks.emplace_back(name, std::move(bindings));
}
}  // namespace

// The configuration is checked before anything is bound, so a bad one throws LoadError and leaves
// the container as it was. The numbers at the line ends mark the order of the steps.
void GameInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    // The designer asset: the configuration the project settings name as "GameConfig".
    const std::filesystem::path file = GetContext().AssetFile("GameConfig");
    // The asset is turned back into text so that it passes the same checks as a file read by
    // ReadGameConfig. The path serves only to name the source in an error, with a fixed phrase if
    // there is none.
    GameConfigReadResult read =
        ParseGameConfig(GetContext().Asset("GameConfig").dump(),
                        file.empty() ? std::string("the GameConfig asset") : file.string());
    if (!read.config) throw engine::LoadError(read.error);
    // Copied to the heap because the container is given a reference to it, which has to stay valid
    // after this method returns.
    auto config = std::make_shared<GameConfig>(*read.config);

    auto store = std::make_shared<StorageManager>();                                    // 1
    engine::SignalBusInstaller::Install(c);                                             // 2
    auto bridge = std::make_shared<AnalyticsManager>();                                 // 3
    const auto& settings = Corvane::Analytics::AnalyticsSettings::Instance();           // 4
    auto gaWrapper = std::make_shared<Corvane::Analytics::GameAnalyticsWrapper>();
    auto fbWrapper = std::make_shared<Corvane::Analytics::FacebookAnalyticsWrapper>();
    auto analytics = std::make_shared<Corvane::Analytics::AnalyticsManager>(settings, gaWrapper, fbWrapper);
    c.Bind<Corvane::Analytics::AnalyticsManager>().FromInstance(*analytics);            // 5
    {
        // Needed only to obtain the user id, hence the narrow scope. The analytics are initialised
        // here, before the bridge that reports to them is bound.
        Corvane::Analytics::UserIdManager users;                                        // 6
        analytics->CorvaneInitialize(true, users.GetUserId());
    }
    c.Bind<AnalyticsManager>().FromInstance(*bridge);                                   // 7
    // Queued rather than injected on the spot: the bridge's Inject resolves GameConfig, which is
    // bound only in the next step.
    c.QueueForInject(*bridge);
    c.Bind<GameConfig>().FromInstance(*config);                                         // 8
    c.Bind<LevelLoader>().FromComponentInHierarchy();                                   // 9
    c.Bind<StorageManager>().FromInstance(*store);                                      // 10
    c.QueueForInject(*store);
    // Optional callback; without one the step is skipped. It runs before the signals below are
    // declared, so it cannot count on them yet.
    if (presentationBindings) presentationBindings(c);                                  // 11

    // The signals that drive the level flow are declared without OptionalSubscriber, unlike the
    // group that follows.
    c.DeclareSignal<LevelLoadSignal>();                                                 // 12
    c.DeclareSignal<LevelStartSignal>();
    c.DeclareSignal<LevelCompleteSignal>();
    c.DeclareSignal<LevelFailSignal>();
    c.DeclareSignal<LevelLoadNextSignal>();
    c.DeclareSignal<LevelLoadSameSignal>();
    // These are notifications that may go out with nobody listening; CurrencyUpdateSignal, for
    // instance, is fired at every level load whether or not a display exists.
    c.DeclareSignal<ProgressUpdateSignal>().OptionalSubscriber();                       // 13
    c.DeclareSignal<GameMessageSignal>().OptionalSubscriber();
    c.DeclareSignal<GamePopupSignal>().OptionalSubscriber();
    c.DeclareSignal<ScoreUpdateSignal>().OptionalSubscriber();
    c.DeclareSignal<CurrencyUpdateSignal>().OptionalSubscriber();
    c.DeclareSignal<EntityUpdateSignal>().OptionalSubscriber();
    c.DeclareSignal<GameGestureSignal>().OptionalSubscriber();
    c.DeclareSignal<CurrencyAddPopupSignal>().OptionalSubscriber();
    c.DeclareSignal<CrossedWinSignal>().OptionalSubscriber();
    c.DeclareSignal<KeysUpdateSignal>().OptionalSubscriber();

    // The container keeps what this installer made for as long as the project context lives;
    // the providers hold the wrappers.
    c.Own(config);
    c.Own(store);
    c.Own(bridge);
    c.Own(analytics);
    c.Own(gaWrapper);
    c.Own(fbWrapper);
    // Run last, so project hooks can build on all bindings and signals above. Empty functions are
    // skipped.
    for (auto& [name, fn] : ProjectBindingHooks())
        if (fn) fn(c);
}

// Only stores the function; a hook added after InstallBindings has run waits for the next install.
void GameInstaller::AddBindings(const std::string& name, std::function<void(engine::DiContainer&)> bindings) {
    AddHook(ProjectBindingHooks(), name, std::move(bindings));
}

void LevelInstaller::AddBindings(const std::string& name, std::function<void(engine::DiContainer&)> bindings) {
    AddHook(LevelBindingHooks(), name, std::move(bindings));
}

// Hooks run between the LevelManager binding and the signal declarations: they can build on the
// former but not yet on the latter.
void LevelInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    c.Bind<LevelManager>().FromComponentInHierarchy();
    // The rest of the level's bindings (the gameplay components, in the table's order) come
    // from the modules that own those types.
    for (auto& [name, fn] : LevelBindingHooks())
        if (fn) fn(c);
    // Signals specific to this game, declared with the level rather than the project, and free to
    // have no subscriber.
    c.DeclareSignal<GameSignals::GhostCaptureStartSignal>().OptionalSubscriber();
    c.DeclareSignal<GameSignals::GhostCapturingSignal>().OptionalSubscriber();
    c.DeclareSignal<GameSignals::GhostCaptureCompleteSignal>().OptionalSubscriber();
    c.DeclareSignal<GameSignals::PlayerDetectedSignal>().OptionalSubscriber();
    c.DeclareSignal<GameSignals::AllGhostsCapturedSignal>().OptionalSubscriber();
}

// Everything here comes from the uiBindings callback; if it is not set, nothing is bound.
void UIInstaller::InstallBindings() {
    if (uiBindings) uiBindings(Container());
}

// Call this before any of these names is looked up. The strings are written out by hand, so
// renaming a class does not change its key.
void RegisterCoreTypes() {
    engine::InstallerRegistry::Register<GameInstaller>("Tamsel::GameInstaller");
    engine::InstallerRegistry::Register<LevelInstaller>("Tamsel::LevelInstaller");
    engine::InstallerRegistry::Register<UIInstaller>("Tamsel::UIInstaller");
    engine::ComponentRegistry::Register<LevelManagerBase>("Tamsel::LevelManagerBase");
    engine::ComponentRegistry::Register<LevelManager>("Tamsel::LevelManager");
    engine::ComponentRegistry::Register<LevelLoader>("Tamsel::LevelLoader");
    engine::ComponentRegistry::Register<LevelLoaderCreatives>("Tamsel::LevelLoaderCreatives");
    engine::ComponentRegistry::Register<GameManager>("Tamsel::GameManager");
}

}  // namespace Tamsel
