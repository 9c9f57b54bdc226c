/*
 * Builds the debug panel's options page and connects its buttons to the analytics manager and the
 * save store. RegisterDebugOptions adds a container binding, puts up the page and registers the
 * probe component. Once injected, AnalyticsLink places the manager in a static pointer that the
 * analytics buttons read through Analytics(), and its dispose step takes it out again. The store
 * is looked up only when the erase button is pressed.
 */
#include "Tamsel/DebugOptions.hpp"

#include <algorithm>

#include "Corvane/Lite/AntiPattern/ServiceLocator.hpp"
#include "Corvane/Lite/Utils/BuildNumberContainer.hpp"
#include "Tamsel/Installers.hpp"
#include "Tamsel/TraceProbe.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/paths.hpp"
#include "player/debug_panel.hpp"

namespace Tamsel {

using Corvane::Analytics::AnalyticsManager;
using Corvane::Lite::Utils::ISaveSystem;

namespace {
constexpr const char* kAnalytics = "Analytics Utils";
constexpr const char* kFramework = "Framework Lite Utils";

// Returned by reference so that OnStartup can write the new id back; 0 means no page has been
// registered yet.
int& PageId() {
    static int id = 0;
    return id;
}

// Asks the panel itself instead of trusting the stored id, because the panel may have dropped the
// page since.
bool PageRegistered(int id) {
    if (id == 0) return false;
    const auto pages = player::DebugPanel::Pages();
    return std::any_of(pages.begin(), pages.end(), [id](const player::PanelPage& p) { return p.id == id; });
}

// Hands the project's analytics manager to the page for as long as the project context lives:
// the context disposes this before it frees the manager.
class AnalyticsLink final : public engine::Injectable, public engine::IDisposable {
  public:
    void Inject(engine::DiContainer& c) override {
        // The result may be null, in which case the page is left without a manager and its
        // analytics buttons only warn.
        _manager = c.TryResolve<AnalyticsManager>();
        DebugOptions::AddAnalyticsDependencies(_manager);
    }
    // Passes the same pointer that Inject stored, so this link can withdraw only its own manager.
    void Dispose() override { DebugOptions::RemoveAnalyticsDependencies(_manager); }

  private:
    AnalyticsManager* _manager = nullptr;
};
}  // namespace

DebugOptions& DebugOptions::Current() {
    static DebugOptions current;
    return current;
}

int DebugOptions::OnStartup() {
    int& id = PageId();
    if (PageRegistered(id)) return id;
    // The panel lists categories by name and options by priority, so the framework group reads
    // VersionNumber, BuildNumber, then RemoveAllSavedData.
    player::OptionsContainer page{kPageTitle, {}};
    // The callbacks capture nothing and reach the page through Current() when they run, so the
    // panel holds no pointer to an instance.
    page.Button(kAnalytics, 2, "SendGameStartEvent", [] { Current().SendGameStartEvent(); })
        .Button(kAnalytics, 2, "SendGameCompletedEvent", [] { Current().SendGameCompletedEvent(); })
        .Button(kAnalytics, 2, "SendGameFailedEvent", [] { Current().SendGameFailedEvent(); })
        .Button(kAnalytics, 2, "SendCustomEvent", [] { Current().SendCustomEvent(); })
        .Button(kAnalytics, 2, "SendCustomEventWithValue", [] { Current().SendCustomEventWithValue(); })
        .Button(kFramework, 1, "RemoveAllSavedData", [] { Current().RemoveAllSavedData(); })
        .Value(kFramework, 0, "VersionNumber", [] { return Current().VersionNumber(); })
        .Value(kFramework, 0, "BuildNumber", [] { return std::to_string(Current().BuildNumber()); });
    id = player::DebugPanel::Register(std::move(page));
    return id;
}

void DebugOptions::AddAnalyticsDependencies(AnalyticsManager* analyticsManager) {
    _analyticsManager = analyticsManager;
}

void DebugOptions::RemoveAnalyticsDependencies(const AnalyticsManager* analyticsManager) {
    // The comparison matters when contexts overlap: if manager B has replaced A before A's link is
    // disposed, removing A leaves B in place.
    if (_analyticsManager == analyticsManager) _analyticsManager = nullptr;
}

void DebugOptions::AddFrameworkLiteDependencies(const std::shared_ptr<ISaveSystem>& saveSystem) {
    _saveSystem = saveSystem;
}

AnalyticsManager* DebugOptions::Analytics() const {
    // The one null check for all the send methods: it warns here and returns null, and each caller
    // then skips its event.
    if (!_analyticsManager)
        engine::Console::Warning("DebugOptions: no analytics manager registered; the test event is not sent");
    return _analyticsManager;
}

void DebugOptions::SendGameStartEvent() {
    if (auto* m = Analytics()) m->OnGameStarted("0");
}

void DebugOptions::SendGameCompletedEvent() {
    if (auto* m = Analytics()) m->OnGameCompleted(100.0f, "0");
}

void DebugOptions::SendGameFailedEvent() {
    if (auto* m = Analytics()) m->OnGameFailed("0");
}

void DebugOptions::SendCustomEvent() {
    if (auto* m = Analytics()) m->OnCustomEvent("Analytics:TestEvent");
}

void DebugOptions::SendCustomEventWithValue() {
    if (auto* m = Analytics()) m->OnCustomEvent("Analytics:TestEvent:Value", 300.0f);
}

void DebugOptions::RemoveAllSavedData() {
    // Locking gives a shared pointer that keeps the store alive until RemoveAllData returns, even
    // if its owner lets go meanwhile.
    std::shared_ptr<ISaveSystem> store = _saveSystem.lock();
    if (!store) {
        auto& locator = Corvane::Lite::AntiPattern::ServiceLocator::Instance();
        // A store found here is remembered weakly, so the next press skips the lookup while that
        // store lives and searches again once it has gone.
        if (locator.TryGetService<ISaveSystem>(store)) _saveSystem = store;
    }
    if (!store) {
        engine::Console::Warning("Save system not found");
        return;
    }
    store->RemoveAllData();
}

std::string DebugOptions::VersionNumber() const {
    return engine::Paths::ApplicationVersion();
}

std::int32_t DebugOptions::BuildNumber() const {
    return Corvane::Lite::Utils::BuildNumberContainer::Instance().BuildNumber();
}

int DebugOptions::AddPropertyChanged(PropertyChangedHandler handler) {
    // Ids count up from 1 and are not reused on removal, so an old id cannot remove a later
    // listener.
    const int id = _nextHandlerId++;
    _propertyChanged.emplace_back(id, std::move(handler));
    return id;
}

void DebugOptions::RemovePropertyChanged(int id) {
    std::erase_if(_propertyChanged, [id](const auto& entry) { return entry.first == id; });
}

void DebugOptions::OnPropertyChanged(const std::string& propertyName) {
    // A copy: a listener may remove itself while it is told.
    const auto handlers = _propertyChanged;
    // Because the loop walks the copy, a listener added during the round first hears the next
    // change, and one removed during it is still called this time. Empty handlers are skipped,
    // since calling an empty std::function throws.
    for (const auto& [id, handler] : handlers)
        if (handler) handler(propertyName);
}

void RegisterDebugOptions() {
    GameInstaller::AddBindings(
        "DebugOptions", [](engine::DiContainer& c) { c.BindInterfacesTo<AnalyticsLink>().AsSingle(); });
    DebugOptions::OnStartup();
    // The string matches the one in the component's WF_COMPONENT line; change both together.
    engine::ComponentRegistry::Register<TraceProbe>("Tamsel::TraceProbe");
}

}  // namespace Tamsel
