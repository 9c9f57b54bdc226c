#pragma once
// The sample components: each uses one framework interface on its first frame and writes
// what it observed through the injected logger.
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Corvane/Lite/Samples/Logging.hpp"
#include "Corvane/Lite/Samples/Spawnables.hpp"
#include "Corvane/Lite/Utils/ISaveSystem.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/rx.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Lite::Samples {

/// A broker message carrying two values.
struct SampleEvent2 {
    std::int32_t arg1 = 0;
    std::string arg2;
};

/// Broker messages that start the timer test.
enum class SampleEvents : std::int32_t { Test1 = 0, Test2 = 1, Test3 = 2 };

/// The name of a SampleEvents value ("Test1").
std::string_view ToString(SampleEvents value);

/// Writes, reads and removes a value in the save store.
class SampleSaveSystemUser final : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Corvane::Lite::Samples::SampleSaveSystemUser")
    /// Takes the save store and the logger.
    void Construct(Utils::ISaveSystem& saveSystem, ILogger& logger) {
        _saveSystem = &saveSystem;
        _logger = &logger;
    }
    /// Asks the container for Construct's services.
    void Inject(engine::DiContainer& c) override { c.Call(this, &SampleSaveSystemUser::Construct); }

  protected:
    void Start() override;

  private:
    Utils::ISaveSystem* _saveSystem = nullptr;
    ILogger* _logger = nullptr;
};

/// Makes a scene monster and a hero with the container's factories and uses them.
class SampleFactoriesUser final : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Corvane::Lite::Samples::SampleFactoriesUser")
    /// Takes the logger and the two factories.
    void Construct(ILogger& logger, SpawnableFactory& spawnableFactory, SpawnableHero::Factory& heroFactory) {
        _logger = &logger;
        _spawnableFactory = &spawnableFactory;
        _heroFactory = &heroFactory;
    }
    /// Asks the container for Construct's services.
    void Inject(engine::DiContainer& c) override { c.Call(this, &SampleFactoriesUser::Construct); }

  protected:
    void Start() override;

  private:
    ILogger* _logger = nullptr;
    SpawnableFactory* _spawnableFactory = nullptr;
    SpawnableHero::Factory* _heroFactory = nullptr;
};

/// A plain parameterless event: handlers added and removed by id, raised in the order added.
class PlainEvent {
  public:
    /// Adds a handler; returns the id that removes it.
    std::uint64_t Add(std::function<void()> handler);
    /// Removes the handler with this id (nothing when it is gone).
    void Remove(std::uint64_t id);
    /// Calls every handler present when raising began, in the order added.
    void Raise() const;

  private:
    std::vector<std::pair<std::uint64_t, std::function<void()>>> _handlers;
    std::uint64_t _nextId = 1;
};

/// A stream of the event's occurrences; subscribing adds a handler, disposing removes it.
/// The event must outlive the subscriptions.
engine::rx::Observable<engine::rx::Unit> FromEvent(PlainEvent& event);

/// Shows the reactive library: broker messages, timers, subjects, a wrapped event, a worker
/// thread whose result comes back to the main thread, per-frame streams and application events.
class SampleReactiveUser final : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Corvane::Lite::Samples::SampleReactiveUser")
    /// How long the worker thread sleeps, and the game time after which its result is logged.
    static constexpr double kWorkerSeconds = 1.0;

    /// Takes the message broker and the logger.
    void Construct(engine::rx::MessageBroker& messageBroker, ILogger& logger) {
        _messageBroker = &messageBroker;
        _logger = &logger;
    }
    /// Asks the container for Construct's services.
    void Inject(engine::DiContainer& c) override { c.Call(this, &SampleReactiveUser::Construct); }

    /// Pushed 5 by the observer test; each value is logged.
    engine::rx::Subject<int> onReactiveEvent;
    /// Raised once by the observer test; each occurrence is logged.
    PlainEvent onReactiveEvent2;

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    void Log(const std::string& what) const;
    void PublishAndSubscribe();
    void StartTimerTest(SampleEvents event);
    void ObserverTest();
    void StreamFeatures();
    void StartWorker();
    void LogWorkerResult(int result);

    engine::rx::MessageBroker* _messageBroker = nullptr;
    ILogger* _logger = nullptr;
    engine::rx::CompositeDisposable _disposables;
    std::thread::id _mainThread;
    std::shared_future<int> _workerFinished;
    std::optional<int> _workerResult;
    bool _workerLogged = false;
};

}  // namespace Corvane::Lite::Samples
