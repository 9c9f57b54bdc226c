/*
 * Keeps a list of shared pointers to objects marked as indestructible and finds them again by raw
 * address.
 */
#include "Corvane/Lite/AntiPattern/ServiceLocator.hpp"

#include <algorithm>

namespace Corvane::Lite::AntiPattern {

void ServiceLocator::AddToIndestructible(std::shared_ptr<void> obj) {
    // Null and already listed objects are ignored; a listed object stays alive at least until its
    // entry is removed.
    if (!obj || IsIndestructible(obj.get())) return;
    _indestructibleInstances.push_back(std::move(obj));
}

void ServiceLocator::RemoveFromNonDestroyable(const void* obj) {
    std::erase_if(_indestructibleInstances, [obj](const std::shared_ptr<void>& p) { return p.get() == obj; });
}

bool ServiceLocator::IsIndestructible(const void* obj) const {
    return std::any_of(_indestructibleInstances.begin(), _indestructibleInstances.end(),
                       [obj](const std::shared_ptr<void>& p) { return p.get() == obj; });
}

}  // namespace Corvane::Lite::AntiPattern
