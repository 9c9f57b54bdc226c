#pragma once
// Keeps one scene object per name across scene loads: an object carrying this component is
// destroyed as it wakes when a live object of the same name took the name before it. Names
// are remembered for the whole process.
#include <string>
#include <unordered_map>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Lite::AntiPattern {

class OnlyOneInstanceOfThisObject : public engine::Component {
  public:
    WF_COMPONENT("Corvane::Lite::AntiPattern::OnlyOneInstanceOfThisObject")

    /// The object that holds each name (an entry reads null once its object is destroyed).
    static std::unordered_map<std::string, engine::Ref<engine::GameObject>>& SavedInstances();

  protected:
    void Awake() override;
};

}  // namespace Corvane::Lite::AntiPattern
