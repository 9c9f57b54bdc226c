#pragma once
// A cast from a component to one of the physics types that remembers its answer per type.
#include <cstdint>
#include <typeinfo>
#include <unordered_map>

#include "engine/object.hpp"

namespace engine {

/// The component as a T, or null. The body lookups ask this of every component of an object
/// (a ghost has ten), and a dynamic_cast that fails walks the component's whole class graph,
/// a few hundred instructions each; whether a concrete type is a T never changes, so the cast
/// runs once per type and later answers are a lookup. Keyed by the type_info object, so a
/// type seen through two copies of its type_info only gets two entries, both right.
template <class T>
T* ComponentAs(Component* c) {
    if (!c) return nullptr;
    const std::type_info* type = &typeid(*c);
    // A few dozen component types meet these casts, so a small table indexed by the type's
    // address answers nearly every ask without the hash map's hashing and bucket walk (a
    // level's teardown asks it of every component of every body). A slot holds the last type
    // that landed there; a miss falls through to the map and takes the slot over.
    struct Known {
        const std::type_info* type = nullptr;
        bool is = false;
    };
    constexpr std::size_t kSlots = 64;
    static Known recent[kSlots];
    Known& slot = recent[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kSlots];
    if (slot.type != type) {
        // Never freed: teardowns may run from static destructors at exit.
        static auto* known = new std::unordered_map<const std::type_info*, bool>();
        auto it = known->find(type);
        if (it == known->end()) it = known->emplace(type, dynamic_cast<T*>(c) != nullptr).first;
        slot = Known{type, it->second};
    }
    return slot.is ? static_cast<T*>(c) : nullptr;
}

}  // namespace engine
