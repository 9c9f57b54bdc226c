#pragma once
// Number formatting and the count-up routine shared by every counting label of the interface.
#include <functional>
#include <string>

#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/serialize.hpp"

namespace Tamsel {

/// One per UI scene; found in the scene by the UI installer and injected into the counters.
class UIUtils : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::UIUtils")

    /// Short number text: below 1000 plain digits ("999", "-5"), else one decimal and K, M or B ("1.5K").
    static std::string MakeKmb(int num);

    /// Routine counting from `from` to `to` over `duration` seconds of game time: reports the
    /// truncated value once per frame (the first at once, the last exactly `to`), then completes.
    /// Start it on the calling component so it stops with it. Both callbacks may be empty.
    static engine::Routine IncrementScore(int from, int to, float duration, std::function<void(int)> onUpdate,
                                          std::function<void()> onComplete);
};

}  // namespace Tamsel
