/*
 * Exercises the save system and the factories once each at component start, and supplies a small
 * event type with a bridge to observables. Both Start methods return early when a dependency is
 * null, so later lines use the pointers unchecked. Subscribing through the bridge adds a handler
 * to the event, and disposing the subscription removes it by id.
 */
#include "Corvane/Lite/Samples/SampleUsers.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace Corvane::Lite::Samples {

namespace {
const char* kBooleanKey = "LiteSamples_Boolean";
std::string TrueFalse(bool value) {
    return value ? "True" : "False";
}
}  // namespace

std::string_view ToString(SampleEvents value) {
    switch (value) {
        case SampleEvents::Test1:
            return "Test1";
        case SampleEvents::Test2:
            return "Test2";
        case SampleEvents::Test3:
            return "Test3";
    }
    // Reached for a value that matches no enumerator, such as one cast from an integer.
    return "SampleEvents(?)";
}

void SampleSaveSystemUser::Start() {
    if (!_saveSystem || !_logger) return;  // injection failed: the container logged why
    ILogger* logger = _logger;
    logger->Log("[SampleSaveSystemUser]: Logger is working/bind correctly");
    // The callback captures the logger pointer and not this, so it does not touch the component
    // whenever it runs.
    _saveSystem->SetValue(kBooleanKey, true, Utils::SaveMode::Force, [logger](bool saved) {
        logger->Log("[SampleSaveSystemUser]: Sample boolean saved:" + TrueFalse(saved));
    });
    // The fallback is the opposite of the value just set, so "True" in the log cannot come from
    // the fallback.
    const bool value = _saveSystem->GetValue<bool>(kBooleanKey, false);
    logger->Log("[SampleSaveSystemUser]: Sample boolean get: " + TrueFalse(value));
    _saveSystem->RemoveKey(kBooleanKey, Utils::SaveMode::Force);
    logger->Log("[SampleSaveSystemUser]: Sample boolean is saved: " +
                TrueFalse(_saveSystem->HasKey(kBooleanKey)));
}

void SampleFactoriesUser::Start() {
    if (!_spawnableFactory || !_heroFactory) return;  // injection failed: the container logged why
    // Used at once and not kept: the monster belongs to its scene object, the hero to the container.
    ISpawnable* spawnable = _spawnableFactory->Create();
    spawnable->Hit();
    spawnable->Heal(50);
    SpawnableHero* hero = _heroFactory->Create(5.0f);
    hero->Hit();
    hero->Heal(20);
}

// Ids count up and are not handed out again after a removal, so an old id cannot remove a newer
// handler. An unknown id makes Remove do nothing.
std::uint64_t PlainEvent::Add(std::function<void()> handler) {
    const std::uint64_t id = _nextId++;
    _handlers.emplace_back(id, std::move(handler));
    return id;
}

void PlainEvent::Remove(std::uint64_t id) {
    std::erase_if(_handlers, [id](const auto& h) { return h.first == id; });
}

void PlainEvent::Raise() const {
    // A copy: handlers may add or remove handlers while the event is raised.
    const auto handlers = _handlers;
    // Changes made by a handler count from the next raise: one removed during this round is still
    // called, one added is not.
    for (const auto& h : handlers)
        if (h.second) h.second();
}

// The event is captured by reference, so it must outlive the observable and its subscriptions.
engine::rx::Observable<engine::rx::Unit> FromEvent(PlainEvent& event) {
    return engine::rx::Observable<engine::rx::Unit>(
        [&event](engine::rx::Observer<engine::rx::Unit> observer) {
            const std::uint64_t id = event.Add([observer] { observer.Next(engine::rx::Unit{}); });
            return engine::rx::Disposable([&event, id] { event.Remove(id); });
        });
}

}  // namespace Corvane::Lite::Samples
