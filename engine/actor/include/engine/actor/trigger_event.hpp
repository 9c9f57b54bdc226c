#pragma once
// A trigger that reacts to tagged colliders: when a collider whose object carries one of
// `tags` enters (or is entered by) this object's collider, it fires a signal named in
// `signal` on the scene's signal bus and/or calls the method `method` registered by name
// (Component::RegisterMethod) on the components of `target` (this object when unset). Win
// lines, finish blocks and deadly objects are scene data built of it.
//
// Signals are named because scene files cannot hold C++ types: a module registers each signal
// it allows by name once (TriggerSignals::Register). An unknown name or a missing method is
// warned about once per trigger, naming the object. `once` makes it fire on the first entry
// only. Every firing goes to the run trace as kind "trigger".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

class SignalBus;

class TriggerSignals {
  public:
    using Fire = std::function<void(SignalBus&)>;
    /// Lets scene triggers fire this signal by name (registering a name again replaces it).
    static void Register(std::string name, Fire fire);
    template <class T>
    static void Register(std::string name);
    /// The firer for a name, or null.
    static const Fire* Find(std::string_view name);
};

class TriggerEvent : public Component, public Injectable {
  public:
    WF_COMPONENT("Engine::TriggerEvent")
    std::vector<std::string> tags{"Player"};
    std::string signal;
    std::string method;
    Ref<GameObject> target;
    bool once = false;

    void Fields(FieldVisitor& v) override;
    void Inject(DiContainer& c) override;
    void OnTriggerEnter(Component& otherCollider) override;
    /// Entries that fired so far.
    int Fired() const { return fired_; }

  private:
    SignalBus* bus_ = nullptr;
    int fired_ = 0;
    bool warned_ = false;
};

}  // namespace engine

#include "engine/signal_bus.hpp"

template <class T>
void engine::TriggerSignals::Register(std::string name) {
    Register(std::move(name), [](SignalBus& bus) { bus.Fire(T{}); });
}
