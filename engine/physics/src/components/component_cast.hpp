#pragma once
// A cast from a component to one of the physics types that remembers its answer per type.
#include <typeinfo>
#include <unordered_map>

#include "engine/object.hpp"

namespace engine {

/// The component as a T, or null. The body lookups ask this of every component of an object
/// (a ghost has ten), and a dynamic_cast that fails walks the component's whole class graph,
/// a few hundred instructions each; whether a concrete type is a T never changes, so the cast
/// runs once per type and later answers are a hash lookup. Keyed by the type_info object, so a
/// type seen through two copies of its type_info only gets two entries, both right.
template <class T>
T* ComponentAs(Component* c) {
    if (!c) return nullptr;
    // Never freed: teardowns may run from static destructors at exit.
    static auto* known = new std::unordered_map<const std::type_info*, bool>();
    const std::type_info* type = &typeid(*c);
    auto it = known->find(type);
    if (it == known->end()) it = known->emplace(type, dynamic_cast<T*>(c) != nullptr).first;
    return it->second ? static_cast<T*>(c) : nullptr;
}

}  // namespace engine
