/*
 * Plays a list of effects against game time and reads and writes that list as JSON. Play sorts the
 * active entries by delay and calls Advance, which Update then repeats each frame; Advance starts
 * the entries that are due and, once time is up and the tweens have ended, reports completion.
 * StartEffect turns one entry into a tween, a particle burst or a haptic call, and keeps a tween
 * in the slot of running_ with the same index as the entry. The flag playing_ and the cursor next_
 * are shared by all of these, so Stop can end a run even from inside a starting effect.
 */
#include "engine/feedback/feedback_player.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/camera.hpp"
#include "engine/cameras/camera_brain.hpp"
#include "engine/cameras/virtual_camera.hpp"
#include "engine/console.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/tween_shortcuts.hpp"

namespace engine {

namespace {

// Every designer field of an effect, once, for reading, writing and the unknown-field check.
template <class F>
void EachEffectField(FeedbackEffect& e, F&& f) {
    // The strings are the JSON keys. A member left out here would be rejected as unknown on
    // reading and lost on writing.
    f("kind", e.kind);
    f("label", e.label);
    f("active", e.active);
    f("delay", e.delay);
    f("duration", e.duration);
    f("target", e.target);
    f("amount", e.amount);
    f("vibrato", e.vibrato);
    f("elasticity", e.elasticity);
    f("randomness", e.randomness);
    f("camera", e.camera);
    f("flashTarget", e.flashTarget);
    f("color", e.color);
    f("particles", e.particles);
    f("count", e.count);
    f("haptic", e.haptic);
}

std::function<void(HapticType)>& HapticHandler() {
    // One handler for all players; while it is empty, StartEffect falls back to Haptics::Play.
    static std::function<void(HapticType)> handler;
    return handler;
}

// A delay of 0.3 is due at an elapsed time of 0.29995, because 0.29995 + 0.0001 passes it.
constexpr float kTimeSlack = 1e-4f;  // frame steps summed in floats land a hair short of a delay

}  // namespace

// An effect holds references, so it is read field by field through the visitor (references
// resolve once every object of the file exists).
template <>
struct FieldCodec<FeedbackEffect> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j,
                     FeedbackEffect& out) {
        if (!j.is_object()) v.Fail(where, "expected an effect {\"kind\": ..., ...}, got " + KindName(j));
        for (const auto& [key, value] : j.items()) {
            bool known = false;
            // The first pass looks only at key names, so a misspelt key is reported rather than
            // ignored.
            EachEffectField(out, [&, &k = key](std::string_view name, auto&) { known = known || name == k; });
            if (!known) v.Fail(where + "." + key, "unknown field of a feedback effect");
        }
        EachEffectField(out, [&](std::string_view name, auto& member) {
            const auto it = j.find(std::string(name));
            // A key absent from the JSON leaves the member at the value it already had, normally
            // its default.
            if (it != j.end())
                FieldCodec<std::decay_t<decltype(member)>>::Read(v, where + "." + std::string(name), *it,
                                                                 member);
        });
    }
    static nlohmann::json Write(FieldVisitor& v, const FeedbackEffect& e) {
        nlohmann::json j = nlohmann::json::object();
        // EachEffectField hands out mutable references, so a const effect has to be copied first.
        // All fields are written, including those its kind does not use.
        FeedbackEffect copy = e;
        EachEffectField(copy, [&](std::string_view name, auto& member) {
            j[std::string(name)] = FieldCodec<std::decay_t<decltype(member)>>::Write(v, member);
        });
        return j;
    }
};

void FeedbackPlayer::Fields(FieldVisitor& v) {
    v.Field("effects", effects);
}

void FeedbackPlayer::SetHapticHandler(std::function<void(HapticType)> handler) {
    HapticHandler() = std::move(handler);
}

float FeedbackPlayer::TotalDuration() const {
    float total = 0.0f;
    for (const auto& e : effects) {
        if (!e.active) continue;
        const bool timed = e.kind != FeedbackEffectKind::Particles && e.kind != FeedbackEffectKind::Haptic;
        // The end of the list is its latest end, not a sum: a punch at delay 0.5 lasting 0.2 ends
        // at 0.7, a haptic at delay 1.0 ends at 1.0 whatever its duration, so the total is 1.0. An
        // empty list gives 0.
        total = std::max(total, e.delay + (timed ? std::max(0.0f, e.duration) : 0.0f));
    }
    return total;
}

int FeedbackPlayer::AddCompletionListener(std::function<void()> listener) {
    // Ids start at 1 and count up, so a removed listener's id is not handed to the next one.
    listeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

void FeedbackPlayer::RemoveCompletionListener(int id) {
    // An unknown id removes nothing.
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; }),
        listeners_.end());
}

void FeedbackPlayer::Play() {
    // Must come before order_ and running_ are rebuilt, since Stop settles the tweens of the
    // previous run.
    if (playing_) Stop();
    order_.clear();
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i].active) order_.push_back(i);
    // Indices are sorted, not the effects, so the designer's list keeps its order: delays 0.5, 0,
    // 0.5 give 1, 0, 2. The indices stay in use for the whole run, so effects must not shrink
    // while playing.
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::size_t a, std::size_t b) { return effects[a].delay < effects[b].delay; });
    running_.resize(effects.size());
    next_ = 0;
    start_ = Time::GameTime();
    // Fixed for this run; later edits to the effects do not move the completion time.
    total_ = TotalDuration();
    playing_ = true;
    if (Trace::Enabled())
        Trace::Record("feedback", "play", {{"player", transform().Path()}, {"effects", order_.size()}});
    // Starts the zero-delay entries at once. If the list is empty or holds just undelayed bursts
    // and haptics, it also completes here, and the listeners run before Play returns.
    Advance();
}

void FeedbackPlayer::Stop() {
    const bool wasPlaying = playing_;
    playing_ = false;
    // Puts the cursor past the last entry, which drops those not yet started.
    next_ = order_.size();
    // Jumping to the end puts punched and shaken targets back on their start and flashes back
    // on their colour, so a stopped player never leaves a target mid-swing.
    for (auto& r : running_) r.tween.Kill(true);
    if (wasPlaying && Trace::Enabled()) Trace::Record("feedback", "stop", {{"player", transform().Path()}});
}

void FeedbackPlayer::OnDisable() {
    // Advance does not step the tweens, so skipping Update would not end them; Stop does.
    if (playing_) Stop();
}

void FeedbackPlayer::Update() {
    if (playing_) Advance();
}

void FeedbackPlayer::Advance() {
    // Subtracted as doubles before narrowing, so a large game time does not cost precision.
    const auto elapsed = static_cast<float>(Time::GameTime() - start_);
    // A long frame can start several entries. playing_ is tested each time because a haptic
    // handler or particle target may call Stop, and next_ moves on before the call so that the
    // value Stop sets is not overwritten.
    while (playing_ && next_ < order_.size() && effects[order_[next_]].delay <= elapsed + kTimeSlack)
        StartEffect(order_[next_++]);
    if (!playing_ || next_ < order_.size() || elapsed + kTimeSlack < total_) return;
    // The clock can pass total_ before a tween has made its last step; completion waits for the
    // tween.
    for (const auto& r : running_)
        if (r.tween.IsActive()) return;
    // Cleared before the listeners run, so they see IsPlaying() as false and a Play from one of
    // them begins a fresh run.
    playing_ = false;
    if (Trace::Enabled()) Trace::Record("feedback", "complete", {{"player", transform().Path()}});
    // A copy: a listener may add or remove listeners, or play again.
    const auto listeners = listeners_;
    // Because the walk is over the copy, a listener removed by an earlier one in this round still
    // runs.
    for (const auto& [id, fn] : listeners)
        if (fn) fn();
}

void FeedbackPlayer::StartEffect(std::size_t index) {
    FeedbackEffect& e = effects[index];
    Running& r = running_[index];
    // A previous run of this entry ends on its rest pose first, so a punch never starts mid-swing.
    r.tween.Kill(true);
    // Leaves the slot empty if no new tween follows, so an entry without a target cannot hold up
    // completion.
    r.tween = Tween{};
    // Looked up by position: CameraShake has value 2 and takes the third name. The WF_ENUM_NAMES
    // list must therefore keep the order of the enum.
    const auto kindName = EnumNames<FeedbackEffectKind>::List()[static_cast<std::size_t>(e.kind)].first;
    if (Trace::Enabled())
        Trace::Record(
            "feedback", kindName,
            {{"player", transform().Path()}, {"index", index}, {"label", e.label}, {"delay", e.delay}});
    // Warns and lets the rest of the list go on; the entry's time still counts in total_. The
    // index is the place in effects, not in play order.
    auto missing = [&](const char* what) {
        Console::Warning("FeedbackPlayer " + transform().Path() + ": effect " + std::to_string(index) + " (" +
                         std::string(kindName) + ") has no " + what);
    };
    switch (e.kind) {
        case FeedbackEffectKind::ScalePunch:
            if (Transform* t = e.target.Get())
                r.tween = DoPunchScale(*t, e.amount, e.duration, e.vibrato, e.elasticity);
            else
                missing("target");
            break;
        case FeedbackEffectKind::PositionShake:
            if (Transform* t = e.target.Get())
                r.tween = DoShakePosition(*t, e.duration, e.amount, e.vibrato, e.randomness);
            else
                missing("target");
            break;
        case FeedbackEffectKind::CameraShake: {
            if (!e.camera.empty()) {
                VirtualCamera* v = VirtualCamera::FindLive(e.camera);
                if (!v) {
                    missing(("live virtual camera named \"" + e.camera + "\"").c_str());
                    break;
                }
                // The callbacks outlive this call, so they hold a Ref and check it on each use: a
                // vanished camera reads as a zero offset and writes are dropped.
                Ref<VirtualCamera> ref(v);
                Tween tw = Tweens::Shake([ref] { return ref ? ref->ShakeOffset() : Vec3(0.0f); },
                                         [ref](const Vec3& o) {
                                             if (VirtualCamera* c = ref.Get()) c->SetShakeOffset(o);
                                         },
                                         e.duration, e.amount, e.vibrato, e.randomness);
                r.tween = LinkTo(tw, *v);
                break;
            }
            Camera* cam = Camera::Main();
            if (!cam) {
                missing("main camera");
                break;
            }
            // A brain rewrites the camera every frame, so its own shake offset is what moves the view.
            if (CameraBrain* brain = cam->GetComponent<CameraBrain>()) {
                Ref<CameraBrain> ref(brain);
                Tween tw = Tweens::Shake([ref] { return ref ? ref->ShakeOffset() : Vec3(0.0f); },
                                         [ref](const Vec3& o) {
                                             if (CameraBrain* b = ref.Get()) b->SetShakeOffset(o);
                                         },
                                         e.duration, e.amount, e.vibrato, e.randomness);
                r.tween = LinkTo(tw, *brain);
            } else {
                // With no brain to overwrite it, the camera's own transform can be shaken
                // directly.
                r.tween = DoShakePosition(cam->transform(), e.duration, e.amount, e.vibrato, e.randomness);
            }
            break;
        }
        case FeedbackEffectKind::Flash: {
            FeedbackColorTarget* target = e.flashTarget.Get();
            if (!target) {
                missing("flash target");
                break;
            }
            // Read before the flash colour is set, or the fade would end on the flash colour. On a
            // restart the Kill above has already put the earlier fade at its end, so this is not a
            // half-faded colour.
            const Color rest = target->FeedbackColor();
            target->SetFeedbackColor(e.color);
            Ref<FeedbackColorTarget> ref = e.flashTarget;
            r.tween = Tweens::FromTo(
                          [ref](const Color& c) {
                              if (FeedbackColorTarget* t = ref.Get()) t->SetFeedbackColor(c);
                          },
                          e.color, rest, e.duration)
                          .SetTarget(target)
                          .SetLink([ref] { return static_cast<bool>(ref); });
            break;
        }
        case FeedbackEffectKind::Particles:
            if (FeedbackParticleTarget* p = e.particles.Get())
                p->PlayFeedbackBurst(e.count);
            else
                missing("particle target");
            break;
        case FeedbackEffectKind::Haptic:
            if (auto& handler = HapticHandler())
                handler(e.haptic);
            else
                Haptics::Play(e.haptic);
            break;
    }
}

void RegisterFeedbackComponents() {
    // Has to match the name given to WF_COMPONENT in the class.
    ComponentRegistry::Register<FeedbackPlayer>("Engine::FeedbackPlayer");
}

}  // namespace engine
