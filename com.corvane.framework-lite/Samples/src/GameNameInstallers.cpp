#include <memory>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Corvane/Analytics/FacebookAnalyticsWrapper.hpp"
#include "Corvane/Analytics/GameAnalyticsWrapper.hpp"
#include "Corvane/Analytics/UserIdManager.hpp"
#include "Corvane/GameName/Installers.hpp"
#include "Corvane/Lite/AntiPattern/ServiceLocator.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "engine/rx.hpp"
#include "engine/trace.hpp"

namespace Corvane::GameName {
namespace {
// Takes the scene's store back out of the service locator when the scene's context goes, so
// nothing finds a store whose container has dropped it, and the next scene can register its own.
class LocatorRegistration final : public engine::IDisposable {
  public:
    explicit LocatorRegistration(const Lite::Utils::ISaveSystem* store) : _store(store) {}
    void Dispose() override {
        Lite::AntiPattern::ServiceLocator::Instance().UnregisterService<Lite::Utils::ISaveSystem>(_store);
    }

  private:
    const Lite::Utils::ISaveSystem* _store;
};
}  // namespace

void GameInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    auto store = std::make_shared<Lite::Utils::SaveSystemJson>("SaveData", true, 1.0f, false, [](bool) {});
    _saveSystem = store;
    c.Own(store);
    c.Bind<Lite::Utils::ISaveSystem>().FromInstance(*store);
    c.Bind<engine::rx::MessageBroker>().FromInstance(engine::rx::MessageBroker::Default());
    Lite::AntiPattern::ServiceLocator::Instance().RegisterService<Lite::Utils::ISaveSystem>(_saveSystem);
    // The context disposes this when the scene goes, whatever state the installer's object is in.
    auto registration = std::make_shared<LocatorRegistration>(store.get());
    c.Own(registration);
    c.BindInterfacesTo<LocatorRegistration>().FromInstance(*registration);
}

void AnalyticsInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    // One manager per process: a second one would initialise both services again and split
    // the events between two sets of providers.
    if (c.HasBinding<Analytics::AnalyticsManager>()) {
        engine::Trace::Record("container", "AnalyticsInstaller.skipped",
                              {{"reason", "an analytics manager is already bound"}});
        return;
    }
    const auto& settings = Analytics::AnalyticsSettings::Instance();
    auto gaWrapper = std::make_shared<Analytics::GameAnalyticsWrapper>();
    auto fbWrapper = std::make_shared<Analytics::FacebookAnalyticsWrapper>();
    _analyticsManager = std::make_shared<Analytics::AnalyticsManager>(settings, gaWrapper, fbWrapper);
    c.Own(gaWrapper);
    c.Own(fbWrapper);
    c.Own(_analyticsManager);
    c.Bind<Analytics::AnalyticsManager>().FromInstance(*_analyticsManager);
    Analytics::UserIdManager users;
    _analyticsManager->CorvaneInitialize(true, users.GetUserId());
}

}  // namespace Corvane::GameName
