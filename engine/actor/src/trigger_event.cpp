/*
 * Reacts to a collider with a listed tag entering, by calling a named method, firing a named
 * signal, or both, method first. Signal names resolve through a process-wide table of functions
 * filled with Register, and the signal goes out on the bus received in Inject. A name that leads
 * nowhere can give a console warning.
 */
#include "engine/actor/trigger_event.hpp"

#include <algorithm>
#include <map>

#include "engine/console.hpp"
#include "engine/trace.hpp"

namespace engine {

namespace {
std::map<std::string, TriggerSignals::Fire, std::less<>>& Firers() {
    static std::map<std::string, TriggerSignals::Fire, std::less<>> firers;
    return firers;
}
}  // namespace

void TriggerSignals::Register(std::string name, Fire fire) {
    Firers()[std::move(name)] = std::move(fire);
}

// The pointer stays valid while other names are added, since map nodes do not move.
const TriggerSignals::Fire* TriggerSignals::Find(std::string_view name) {
    auto it = Firers().find(name);
    return it == Firers().end() ? nullptr : &it->second;
}

void TriggerEvent::Fields(FieldVisitor& v) {
    v.Field("tags", tags);
    v.Field("signal", signal);
    v.Field("method", method);
    v.Field("target", target);
    v.Field("once", once);
}

void TriggerEvent::Inject(DiContainer& c) {
    bus_ = c.TryResolve<SignalBus>();
}

void TriggerEvent::OnTriggerEnter(Component& otherCollider) {
    if (once && fired_ > 0) return;
    const GameObject& other = otherCollider.gameObject();
    if (&other == &gameObject()) return;
    // An empty tag list matches nothing.
    if (std::find(tags.begin(), tags.end(), other.Tag()) == tags.end()) return;
    // Counted before anything is called, so with once set, an entry caused by the call itself is
    // ignored.
    ++fired_;
    if (Trace::Enabled())
        Trace::Record("trigger", "entered",
                      {{"object", transform().Path()},
                       {"other", other.transform().Path()},
                       {"signal", signal},
                       {"method", method}});
    if (!method.empty()) {
        GameObject* on = target.Get() ? target.Get() : &gameObject();
        bool called = false;
        // CallMethod stands left of || so that every live component gets the call, even after one
        // has returned true.
        for (const auto& c : on->Components())
            if (c && !c->IsDestroying()) called = c->CallMethod(method) || called;
        // warned_ is shared with the signal branch, so at most one warning is written in all.
        if (!called && !warned_) {
            warned_ = true;
            Console::Warning("TriggerEvent on '" + transform().Path() + "': no method '" + method + "' on '" +
                             on->transform().Path() + "'");
        }
    }
    if (!signal.empty()) {
        const TriggerSignals::Fire* fire = TriggerSignals::Find(signal);
        if (fire && bus_) {
            (*fire)(*bus_);
        } else if (!warned_) {
            warned_ = true;
            Console::Warning(
                "TriggerEvent on '" + transform().Path() + "': " +
                (fire ? std::string("no signal bus in its scene") : "no signal named '" + signal + "'"));
        }
    }
}

}  // namespace engine
