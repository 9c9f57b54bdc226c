#include "Corvane/Lite/AntiPattern/OnlyOneInstanceOfThisObject.hpp"

namespace Corvane::Lite::AntiPattern {

std::unordered_map<std::string, engine::Ref<engine::GameObject>>&
OnlyOneInstanceOfThisObject::SavedInstances() {
    static std::unordered_map<std::string, engine::Ref<engine::GameObject>> saved;
    return saved;
}

void OnlyOneInstanceOfThisObject::Awake() {
    engine::GameObject* self = &gameObject();
    auto& saved = SavedInstances();
    const auto it = saved.find(self->Name());
    if (it == saved.end()) {
        saved.emplace(self->Name(), engine::Ref<engine::GameObject>(self));
        return;
    }
    engine::GameObject* holder = it->second.Get();
    if (holder == self) return;
    if (holder && !holder->IsDestroying()) {
        engine::Destroy(self);
        return;
    }
    // The first holder is gone (its scene unloaded): destroying every later copy too would
    // leave the game without the object at all, so this one takes the name over.
    it->second = engine::Ref<engine::GameObject>(self);
}

}  // namespace Corvane::Lite::AntiPattern
