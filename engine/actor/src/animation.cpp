/*
 * Turns clip JSON into keyed tracks, keeps loaded clips by name for the process, and plays them on
 * a player's transform hierarchy. The player owns one state per clip and layer; CrossFade picks a
 * layer's target state, and Evaluate then moves weights, advances times and writes transforms.
 * Tracks reach transforms through channels, one per path and property, shared by the states that
 * animate it, so their values can be blended before one write. A state must be bound to its
 * channels before it is sampled, and lower layers are written before higher ones.
 */
#include "engine/actor/animation.hpp"

#include <algorithm>
#include <fstream>
#include <map>

#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace engine {

namespace {

std::map<std::string, std::shared_ptr<AnimationClip>, std::less<>>& Registry() {
    static std::map<std::string, std::shared_ptr<AnimationClip>, std::less<>> clips;
    return clips;
}

bool PlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// Never returns: FromJson relies on this where an unknown property name would leave its enum
// unset.
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw LoadError(where + ": " + what);
}

// q and -q are the same rotation; taking the one on the reference's side keeps slerp from going
// the long way round.
glm::quat Shortest(const glm::quat& reference, glm::quat q) {
    return glm::dot(reference, q) < 0.0f ? -q : q;
}

}  // namespace

// Throws at the first thing wrong, naming its place in the file, so a caller never gets a
// half-read clip. The length is read before the tracks because each key time is checked against
// it.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j, std::string name,
                                                       const std::string& where) {
    if (!j.is_object()) Bad(where, "a clip is a JSON object");
    auto clip = std::make_shared<AnimationClip>();
    clip->name = std::move(name);
    for (const auto& [key, value] : j.items())
        if (key != "length" && key != "loop" && key != "tracks" && key != "comment")
            Bad(where, "unknown member \"" + key + "\"");
    // Zero is refused because Evaluate wraps looping time with fmod by this length.
    if (!j.contains("length") || !j["length"].is_number() || !(j["length"].get<float>() > 0.0f))
        Bad(where, "\"length\" must be a number of seconds greater than 0");
    clip->length = j["length"].get<float>();
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) Bad(where, "\"loop\" must be true or false");
        clip->loop = j["loop"].get<bool>();
    }
    if (!j.contains("tracks") || !j["tracks"].is_array()) Bad(where, "\"tracks\" must be a list");
    for (std::size_t i = 0; i < j["tracks"].size(); ++i) {
        const auto& t = j["tracks"][i];
        const std::string at = where + ": tracks[" + std::to_string(i) + "]";
        if (!t.is_object() || !t.contains("path") || !t["path"].is_string())
            Bad(at, "a track needs a \"path\" string");
        const std::string path = t["path"].get<std::string>();
        bool any = false;
        for (const auto& [key, value] : t.items()) {
            if (key == "path" || key == "comment") continue;
            ClipProperty property;
            if (key == "position")
                property = ClipProperty::Position;
            else if (key == "rotation")
                property = ClipProperty::Rotation;
            else if (key == "scale")
                property = ClipProperty::Scale;
            else
                Bad(at, "unknown member \"" + key + "\" (position, rotation or scale)");
            // Around reads the first and last key unchecked, so a track without keys must not get
            // past here.
            if (!value.is_array() || value.empty())
                Bad(at + "." + key, "expected a list of keys [time, x, y, z]");
            ClipTrack track;
            track.path = path;
            track.property = property;
            // Below every allowed time, so the first key passes the order test. Equal times pass
            // as well and make a step: with keys at 0, 1, 1 and 2, sampling at exactly 1 gives the
            // second key at 1.
            float last = -1.0f;
            for (std::size_t k = 0; k < value.size(); ++k) {
                const auto& key4 = value[k];
                const std::string kat = at + "." + key + "[" + std::to_string(k) + "]";
                if (!key4.is_array() || key4.size() != 4 ||
                    !std::all_of(key4.begin(), key4.end(),
                                 [](const nlohmann::json& n) { return n.is_number(); }))
                    Bad(kat, "expected [time, x, y, z], got " + key4.dump());
                ClipKey ck{key4[0].get<float>(),
                           {key4[1].get<float>(), key4[2].get<float>(), key4[3].get<float>()}};
                if (ck.time < 0.0f || ck.time > clip->length) Bad(kat, "time outside 0..length");
                if (ck.time < last) Bad(kat, "keys must be in time order");
                last = ck.time;
                track.keys.push_back(ck);
                // Kept parallel to keys and converted once here, so sampling indexes both with the
                // same number; other properties leave it empty.
                if (property == ClipProperty::Rotation) track.rotations.push_back(EulerToQuat(ck.value));
            }
            clip->tracks.push_back(std::move(track));
            any = true;
        }
        if (!any) Bad(at, "a track needs position, rotation or scale keys");
    }
    return clip;
}

namespace {
// The keys around `time` (the same key twice before the first and after the last) and the
// fraction between them.
struct Span {
    std::size_t lo, hi;
    float f;
};
// Finds the pair by binary search, which needs the time order FromJson enforces. With keys at 0, 1
// and 3, time 1.5 gives lo 1, hi 2 and f = 0.5 / 2 = 0.25.
Span Around(const std::vector<ClipKey>& keys, float time) {
    if (time <= keys.front().time) return {0, 0, 0.0f};
    if (time >= keys.back().time) return {keys.size() - 1, keys.size() - 1, 0.0f};
    // The two returns above leave time strictly between the first and last key, so the search ends
    // on neither begin nor end and hi - 1 is a valid index.
    const auto it = std::upper_bound(keys.begin(), keys.end(), time,
                                     [](float t, const ClipKey& k) { return t < k.time; });
    const std::size_t hi = static_cast<std::size_t>(it - keys.begin());
    const float span = keys[hi].time - keys[hi - 1].time;
    return {hi - 1, hi, span > 0.0f ? (time - keys[hi - 1].time) / span : 1.0f};
}
}  // namespace

glm::vec3 AnimationClip::SampleVector(const ClipTrack& track, float time) const {
    const Span s = Around(track.keys, time);
    return glm::mix(track.keys[s.lo].value, track.keys[s.hi].value, s.f);
}

glm::quat AnimationClip::SampleRotation(const ClipTrack& track, float time) const {
    const Span s = Around(track.keys, time);
    if (s.lo == s.hi) return track.rotations[s.lo];
    return glm::slerp(track.rotations[s.lo], Shortest(track.rotations[s.lo], track.rotations[s.hi]), s.f);
}

// A name already registered returns the same shared clip without touching the disk. A failed load
// registers nothing, so the next call tries the file again.
std::shared_ptr<AnimationClip> AnimationClips::Load(const std::string& name) {
    auto& reg = Registry();
    if (auto it = reg.find(name); it != reg.end()) return it->second;
    if (!PlainName(name))
        throw LoadError("clip \"" + name + "\": not a plain asset name (no folders, no \"..\")");
    const std::filesystem::path file = Paths::AssetsPath() / "Clips" / (name + ".json");
    const std::string where = file.string();
    std::ifstream in(file);
    if (!in) throw LoadError(where + ": clip file not found");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        throw LoadError(where + ": not valid JSON: " + e.what());
    }
    auto clip = AnimationClip::FromJson(doc, name, where);
    reg[name] = clip;
    return clip;
}

void AnimationClips::Add(std::shared_ptr<AnimationClip> clip) {
    if (clip) Registry()[clip->name] = std::move(clip);
}

void AnimationClips::Clear() {
    Registry().clear();
}

// Null means no clip and a string is loaded by name. A LoadError is passed to Fail with the
// field's own place, so the message tells which field asked for the clip.
void FieldCodec<std::shared_ptr<AnimationClip>>::Read(FieldVisitor& v, const std::string& where,
                                                      const nlohmann::json& j,
                                                      std::shared_ptr<AnimationClip>& out) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) v.Fail(where, "expected a clip name or null, got " + KindName(j));
    try {
        out = AnimationClips::Load(j.get<std::string>());
    } catch (const LoadError& e) {
        v.Fail(where, e.what());
    }
}

nlohmann::json FieldCodec<std::shared_ptr<AnimationClip>>::Write(
    FieldVisitor&, const std::shared_ptr<AnimationClip>& value) {
    if (!value) return nullptr;
    return value->name;
}

// ---- states ----

void AnimationState::SetSpeed(float speed) {
    // Evaluate multiplies dt by this: 2 plays at double rate, 0 holds the pose and a negative
    // value runs backwards.
    speed_ = speed;
    if (Trace::Enabled() && player_)
        Trace::Record("animation", "speed",
                      {{"object", player_->transform().Path()},
                       {"clip", clip_->name},
                       {"layer", layer_},
                       {"speed", speed}});
}

// A state fading out is no longer the target and reads as not playing, though it still adds to the
// pose. A clip without loop stops playing when its time reaches the length.
bool AnimationState::IsPlaying() const {
    if (!target_) return false;
    return clip_->loop || time_ < clip_->length;
}

// ---- player ----

AnimationPlayer::~AnimationPlayer() = default;

// Returns the index of the channel for this path and property, making it at first request. The
// transform's local pose at that moment becomes the bind pose that Evaluate blends from. -1 means
// no such transform; Evaluate skips those tracks.
int AnimationPlayer::ChannelFor(const std::string& path, ClipProperty property) {
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].property == property && channels_[i].path == path) return static_cast<int>(i);
    Transform* t = nullptr;
    // Kept paths are tried first, because a limb that the puppet has moved under itself can no
    // longer be found by walking the clip's path.
    for (const auto& [kept, ref] : keptPaths_)
        if (kept == path) t = ref.Get();
    if (!t) t = path.empty() ? &transform() : transform().Find(path);
    if (!t) {
        Console::Warning("AnimationPlayer on '" + transform().Path() + "': no transform '" + path +
                         "' for its clips");
        return -1;
    }
    Channel c;
    c.path = path;
    c.property = property;
    c.target.Reset(t);
    c.bindVector = property == ClipProperty::Position ? t->LocalPosition() : t->LocalScale();
    c.bindRotation = t->LocalRotation();
    channels_.push_back(std::move(c));
    return static_cast<int>(channels_.size() - 1);
}

// The state's channels_ runs parallel to the clip's tracks, so failed lookups stay in it as -1
// rather than being left out.
void AnimationPlayer::Bind(AnimationState& state) {
    state.bound_ = true;
    state.channels_.clear();
    for (const auto& track : state.clip_->tracks)
        state.channels_.push_back(ChannelFor(track.path, track.property));
}

AnimationState* AnimationPlayer::GetState(const std::shared_ptr<AnimationClip>& clip, int layer) {
    for (auto& s : states_)
        if (s->clip_ == clip && s->layer_ == layer) return s.get();
    return nullptr;
}

AnimationState* AnimationPlayer::Current(int layer) {
    for (auto& s : states_)
        if (s->layer_ == layer && s->target_) return s.get();
    return nullptr;
}

// Makes the clip the layer's target and lets Evaluate move the weights over fadeSeconds. Each fade
// starts from the weights of the moment, so interrupting one does not jump. The returned state
// stays owned by the player; a null clip changes nothing and returns null.
AnimationState* AnimationPlayer::CrossFade(const std::shared_ptr<AnimationClip>& clip, float fadeSeconds,
                                           int layer) {
    if (!clip) return nullptr;
    if (layer < 0) layer = 0;
    AnimationState* state = GetState(clip, layer);
    if (!state) {
        auto made = std::make_unique<AnimationState>();
        made->player_ = this;
        made->clip_ = clip;
        made->layer_ = layer;
        state = made.get();
        states_.push_back(std::move(made));
        // A disabled player (a ragdoll's, whose limbs physics may have moved elsewhere) binds
        // once it is enabled again.
        if (IsActiveAndEnabled()) Bind(*state);
    }
    const bool ended = !clip->loop && state->time_ >= clip->length;
    // Both tests need the old target_, so they come before the loop that reassigns it. A fully
    // faded state starts from 0, a finished clip that is still the target is restarted, and a clip
    // already running as target goes on undisturbed.
    if (!state->target_ && state->weight_ <= 0.0f) state->time_ = 0.0f;
    if (state->target_ && ended) state->time_ = 0.0f;
    for (auto& s : states_) {
        if (s->layer_ != layer) continue;
        s->target_ = s.get() == state;
        s->fadeFrom_ = s->weight_;
    }
    // Evaluate loops over fades_ to find the layers, so a layer without an entry here would never
    // be played.
    if (fades_.size() <= static_cast<std::size_t>(layer)) fades_.resize(static_cast<std::size_t>(layer) + 1);
    fades_[static_cast<std::size_t>(layer)] = Fade{std::max(0.0f, fadeSeconds), 0.0f};
    if (fadeSeconds <= 0.0f)
        for (auto& s : states_)
            if (s->layer_ == layer) s->weight_ = s->target_ ? 1.0f : 0.0f;
    if (Trace::Enabled())
        Trace::Record(
            "animation", "crossfade",
            {{"object", transform().Path()}, {"clip", clip->name}, {"layer", layer}, {"fade", fadeSeconds}});
    return state;
}

AnimationState* AnimationPlayer::Play(const std::shared_ptr<AnimationClip>& clip, int layer) {
    AnimationState* s = CrossFade(clip, 0.0f, layer);
    if (s) s->time_ = 0.0f;
    return s;
}

bool AnimationPlayer::IsPlaying(const std::shared_ptr<AnimationClip>& clip) const {
    if (!clip) return false;
    for (const auto& s : states_)
        if (s->clip_ == clip && s->IsPlaying()) return true;
    return false;
}

void AnimationPlayer::OnEnable() {
    for (auto& s : states_)
        if (!s->bound_) Bind(*s);
}

void AnimationPlayer::LateUpdate() {
    Evaluate(Time::DeltaTime());
}

// Records every descendant under its path from the player, such as "Hips/Spine", for ChannelFor to
// use later. It must run before any of them is reparented; a second call replaces the list.
void AnimationPlayer::KeepPaths() {
    keptPaths_.clear();
    std::vector<std::pair<std::string, Transform*>> stack{{std::string(), &transform()}};
    while (!stack.empty()) {
        auto [path, t] = stack.back();
        stack.pop_back();
        for (std::size_t i = 0; i < t->ChildCount(); ++i) {
            Transform* child = t->GetChild(i);
            const std::string childPath =
                path.empty() ? child->gameObject().Name() : path + "/" + child->gameObject().Name();
            keptPaths_.emplace_back(childPath, Ref<Transform>(child));
            stack.emplace_back(childPath, child);
        }
    }
}

// Passing 0 for dt poses the transforms without advancing clips or fades.
void AnimationPlayer::Evaluate(float dt) {
    for (auto& s : states_)
        if (!s->bound_) Bind(*s);
    // Weights first: each layer's fade moves its target towards 1 and the rest towards 0.
    for (std::size_t layer = 0; layer < fades_.size(); ++layer) {
        Fade& fade = fades_[layer];
        fade.elapsed += dt;
        const float f = fade.duration > 0.0f ? std::min(1.0f, fade.elapsed / fade.duration) : 1.0f;
        for (auto& s : states_) {
            if (static_cast<std::size_t>(s->layer_) != layer) continue;
            // Weights that summed to 1 at the start go on doing so: from 0.25 (target) and 0.75, f
            // = 0.5 gives 0.625 and 0.375.
            s->weight_ = s->target_ ? s->fadeFrom_ + (1.0f - s->fadeFrom_) * f : s->fadeFrom_ * (1.0f - f);
        }
    }
    // Makes the first layer to reach a channel blend from the bind pose instead of the last
    // frame's result, which would creep towards the clip.
    for (auto& c : channels_) c.written = false;
    // Layer by layer: blend the layer's states, then lay the result over what lies below.
    for (std::size_t layer = 0; layer < fades_.size(); ++layer) {
        bool any = false;
        for (auto& s : states_) {
            if (static_cast<std::size_t>(s->layer_) != layer || s->weight_ <= 0.0f) continue;
            any = true;
            s->time_ += dt * s->speed_;
            const AnimationClip& clip = *s->clip_;
            float local = s->time_;
            if (clip.loop) {
                // fmod keeps the sign, so backwards play needs the shift: length 2 and time -0.5
                // give 1.5.
                local = std::fmod(local, clip.length);
                if (local < 0.0f) local += clip.length;
            } else {
                local = std::clamp(local, 0.0f, clip.length);
            }
            for (std::size_t i = 0; i < s->channels_.size(); ++i) {
                const int ci = s->channels_[i];
                if (ci < 0) continue;
                Channel& c = channels_[static_cast<std::size_t>(ci)];
                // A channel's first use in this layer empties its weight, so nothing from a lower
                // layer enters this layer's mean.
                if (c.layer != static_cast<int>(layer)) {
                    c.layer = static_cast<int>(layer);
                    c.weight = 0.0f;
                }
                const float w = s->weight_;
                // A running weighted mean, so no second buffer is needed.
                const float total = c.weight + w;
                if (c.property == ClipProperty::Rotation) {
                    const glm::quat q = clip.SampleRotation(clip.tracks[i], local);
                    c.sumRotation = c.weight <= 0.0f
                                        ? q
                                        : glm::slerp(c.sumRotation, Shortest(c.sumRotation, q), w / total);
                } else {
                    const glm::vec3 v = clip.SampleVector(clip.tracks[i], local);
                    c.sumVector = c.weight <= 0.0f ? v : glm::mix(c.sumVector, v, w / total);
                }
                c.weight = total;
            }
        }
        if (!any) continue;
        // A layer whose weights sum below 1 (mid-fade from nothing) leaves part of the layer
        // below showing through.
        for (auto& c : channels_) {
            if (c.layer != static_cast<int>(layer)) continue;
            Transform* t = c.target.Get();
            if (!t) continue;
            // Capped because a clip with two tracks for the same path and property adds its weight
            // twice. A channel that only some of the layer's states animate falls short of 1 and
            // takes the rest from below.
            const float w = std::min(1.0f, c.weight);
            if (c.property == ClipProperty::Rotation) {
                const glm::quat below = c.written ? t->LocalRotation() : c.bindRotation;
                t->SetLocalRotation(w >= 1.0f ? c.sumRotation
                                              : glm::slerp(below, Shortest(below, c.sumRotation), w));
            } else {
                const glm::vec3 below =
                    !c.written
                        ? c.bindVector
                        : (c.property == ClipProperty::Position ? t->LocalPosition() : t->LocalScale());
                const glm::vec3 v = glm::mix(below, c.sumVector, w);
                if (c.property == ClipProperty::Position)
                    t->SetLocalPosition(v);
                else
                    t->SetLocalScale(v);
            }
            c.layer = -1;
            c.written = true;
        }
    }
}

}  // namespace engine
