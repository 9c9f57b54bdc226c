#pragma once
// A process-wide registry of services by exact type, for code that is not given its
// dependencies by the container. Duplicate registrations and failed lookups are console
// warnings, never errors.
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "Corvane/Lite/AntiPattern/TypeNames.hpp"
#include "engine/console.hpp"

namespace Corvane::Lite::AntiPattern {

class ServiceLocator {
  public:
    /// The one locator of the process (created on first use, never replaced).
    static ServiceLocator& Instance() {
        static ServiceLocator instance;
        return instance;
    }

    /// Registers `service` under exactly T; a second registration under T is refused with a
    /// warning and the first one stays.
    template <class T>
    void RegisterService(std::shared_ptr<T> service) {
        const std::type_index key(typeid(T));
        if (_registeredServices.count(key) != 0) {
            engine::Console::Warning("Service of type " + FullTypeName(typeid(T)) + " already registered!");
            return;
        }
        _registeredServices.emplace(key, std::static_pointer_cast<void>(std::move(service)));
    }

    /// Removes the registration under T if it is `service` (its owner is going away, and a
    /// later owner may register its own); false when T holds another service or none.
    template <class T>
    bool UnregisterService(const T* service) {
        const auto it = _registeredServices.find(std::type_index(typeid(T)));
        if (it == _registeredServices.end() || it->second.get() != static_cast<const void*>(service)) return false;
        _registeredServices.erase(it);
        return true;
    }

    /// Looks up the service registered under exactly T (not under a base or a derived type);
    /// false with a warning, and `service` reset, when there is none.
    template <class T>
    bool TryGetService(std::shared_ptr<T>& service) const {
        const auto it = _registeredServices.find(std::type_index(typeid(T)));
        if (it == _registeredServices.end()) {
            engine::Console::Warning("Service of type " + FullTypeName(typeid(T)) + " not found!");
            service.reset();
            return false;
        }
        service = std::static_pointer_cast<T>(it->second);
        return true;
    }

    /// Adds `obj` to the indestructible instances unless it is already there.
    void AddToIndestructible(std::shared_ptr<void> obj);
    /// Removes `obj` from the indestructible instances (nothing happens if it is not there).
    void RemoveFromNonDestroyable(const void* obj);
    /// Whether `obj` is in the indestructible instances.
    bool IsIndestructible(const void* obj) const;

  private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> _registeredServices;
    std::vector<std::shared_ptr<void>> _indestructibleInstances;
};

}  // namespace Corvane::Lite::AntiPattern
