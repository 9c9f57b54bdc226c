#pragma once
// Clip playback for characters built of primitives. We have no skinned meshes, so a clip moves
// the local position, rotation and scale of named transforms below the player's object (the
// limbs of a stick figure). Clips are designer assets in assets/Clips/<Name>.json:
//
//   {"length": 0.6, "loop": true,
//    "tracks": [{"path": "Hips/LegL", "rotation": [[0, 30, 0, 0], [0.3, -30, 0, 0], [0.6, 30, 0, 0]]},
//               {"path": "Hips", "position": [[0, 0, 1, 0], [0.3, 0, 1.1, 0]]}]}
//
// A key is [time, x, y, z]: seconds, then a local position, Euler degrees or a local scale.
// Values between keys are interpolated linearly (rotations by shortest-arc slerp); before the
// first key a track holds its first value, after the last its last.
//
// The player keeps one playing state per clip and layer. CrossFade(clip, seconds, layer) makes
// that clip the layer's target and fades it in while the layer's other states fade out; the
// returned state's speed can be set at once. Layers above 0 override what lower layers do to
// the transforms their clips touch. Poses are written in LateUpdate, once per frame, in
// scaled game time; a transform no playing clip touches keeps its own value. Every cross-fade
// and speed change goes to the run trace as kind "animation".
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

/// What a track moves on its transform.
enum class ClipProperty { Position, Rotation, Scale };

struct ClipKey {
    float time = 0.0f;
    glm::vec3 value{0.0f};
};

struct ClipTrack {
    std::string path;  ///< below the player's object ("" is the object itself)
    ClipProperty property = ClipProperty::Rotation;
    std::vector<ClipKey> keys;         ///< sorted by time
    std::vector<glm::quat> rotations;  ///< the keys as rotations (rotation tracks only)
};

class AnimationClip {
  public:
    std::string name;
    float length = 1.0f;  ///< seconds, > 0
    bool loop = true;
    std::vector<ClipTrack> tracks;

    /// Builds a clip from its designer data; throws LoadError naming `where` and the member.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& j, std::string name,
                                                   const std::string& where);
    /// Samples one track at a time within the clip (seconds, already wrapped or clamped).
    glm::vec3 SampleVector(const ClipTrack& track, float time) const;
    glm::quat SampleRotation(const ClipTrack& track, float time) const;
};

/// The clip assets, loaded once by name and shared.
class AnimationClips {
  public:
    /// Loads assets/Clips/<name>.json (cached); throws LoadError naming the file and the fault.
    static std::shared_ptr<AnimationClip> Load(const std::string& name);
    /// Adds a clip built in code (tests, tools) under its name.
    static void Add(std::shared_ptr<AnimationClip> clip);
    static void Clear();
};

class AnimationPlayer;

/// One clip playing on one layer of a player.
class AnimationState {
  public:
    const AnimationClip& Clip() const { return *clip_; }
    const std::shared_ptr<AnimationClip>& SharedClip() const { return clip_; }
    int Layer() const { return layer_; }
    float Speed() const { return speed_; }
    /// Sets the playback speed (1 normal; 0 holds the pose); traced.
    void SetSpeed(float speed);
    /// Seconds played since the state was (re)started, times its speed.
    float Time() const { return time_; }
    /// Fraction of the clip played (keeps growing across loops).
    float NormalizedTime() const { return time_ / clip_->length; }
    /// Blend weight, 0..1.
    float Weight() const { return weight_; }
    /// The layer's target and not yet past the end of a clip that does not loop.
    bool IsPlaying() const;

  private:
    friend class AnimationPlayer;
    AnimationPlayer* player_ = nullptr;
    std::shared_ptr<AnimationClip> clip_;
    int layer_ = 0;
    float speed_ = 1.0f;
    float time_ = 0.0f;
    float weight_ = 0.0f;
    float fadeFrom_ = 0.0f;  // weight when the current fade began
    bool target_ = false;
    bool bound_ = false;
    std::vector<int> channels_;  // per track: the player's channel, -1 when the path is missing
};

class AnimationPlayer : public Component {
  public:
    WF_COMPONENT("Engine::AnimationPlayer")
    ~AnimationPlayer() override;

    /// Fades `clip` in on `layer` over `fadeSeconds` (0: at once) and the layer's other clips
    /// out. A clip already the layer's target keeps playing from where it is. Returns its state
    /// (owned by the player, valid for the player's life), or null for a null clip.
    AnimationState* CrossFade(const std::shared_ptr<AnimationClip>& clip, float fadeSeconds, int layer = 0);
    /// CrossFade over 0 s from the clip's start.
    AnimationState* Play(const std::shared_ptr<AnimationClip>& clip, int layer = 0);
    /// True when the clip is the target of a layer and playing.
    bool IsPlaying(const std::shared_ptr<AnimationClip>& clip) const;
    /// The state of a clip on a layer (null when it never played there).
    AnimationState* GetState(const std::shared_ptr<AnimationClip>& clip, int layer = 0);
    /// The target state of a layer (null when nothing was played on it).
    AnimationState* Current(int layer = 0);
    /// Applies the pose for the time passed (what LateUpdate does; tests, tools and a puppet
    /// that drives a disabled player). Binds the clips not bound yet.
    void Evaluate(float deltaSeconds);
    /// Remembers the transform at every path below the player as it is now, so clips bound
    /// later find the limbs a physics puppet has moved under itself.
    void KeepPaths();

  protected:
    void OnEnable() override;
    void LateUpdate() override;

  private:
    friend class AnimationState;
    struct Channel {
        std::string path;
        ClipProperty property;
        Ref<Transform> target;
        glm::vec3 bindVector{0.0f};
        glm::quat bindRotation{1.0f, 0.0f, 0.0f, 0.0f};
        // this frame's blend
        glm::vec3 sumVector{0.0f};
        glm::quat sumRotation{0.0f, 0.0f, 0.0f, 0.0f};
        float weight = 0.0f;
        int layer = -1;
        bool written = false;  // a lower layer set it this frame
    };
    struct Fade {
        float duration = 0.0f;
        float elapsed = 0.0f;
    };
    int ChannelFor(const std::string& path, ClipProperty property);
    void Bind(AnimationState& state);
    std::vector<std::unique_ptr<AnimationState>> states_;
    std::vector<Channel> channels_;
    std::vector<Fade> fades_;  // per layer
    std::vector<std::pair<std::string, Ref<Transform>>> keptPaths_;
};

}  // namespace engine

WF_ENUM_NAMES(engine::ClipProperty, {"Position", engine::ClipProperty::Position},
              {"Rotation", engine::ClipProperty::Rotation}, {"Scale", engine::ClipProperty::Scale});

namespace engine {
/// Clip fields in scene files: the clip's asset name, or null.
template <>
struct FieldCodec<std::shared_ptr<AnimationClip>> {
    static void Read(FieldVisitor& v, const std::string& where, const nlohmann::json& j,
                     std::shared_ptr<AnimationClip>& out);
    static nlohmann::json Write(FieldVisitor&, const std::shared_ptr<AnimationClip>& value);
};
}  // namespace engine
