#pragma once
// Video playback. A clip is a JSON description in assets/Video/<name>.json:
//
//   {"length": 2.5, "frames": "Video/Splash"}
//
// `length` is the clip's duration in seconds (required, positive); `frames` names where the
// windowed player finds the images it draws (optional). Headless runs only keep the playback
// clock, which runs in real time (unscaled frame steps), as platform video players do: pausing
// the game with the time scale does not freeze a splash video.
//
// The end-of-clip event fires once each time playback reaches the clip's length: a clip that
// does not loop stops there; a looping clip wraps around and keeps playing.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

/// A clip description read from assets/Video.
struct VideoClip {
    std::string name;
    double length = 0.0;  // seconds
    std::string frames;

    /// Reads assets/Video/<name>.json. Throws LoadError naming the file and the problem.
    static VideoClip Load(const std::string& name);
};

class VideoPlayer : public Component {
  public:
    WF_COMPONENT("Engine::VideoPlayer")

    using EndHandler = std::function<void(VideoPlayer& source)>;

    /// Designer fields: "clip" (name under assets/Video), "playOnAwake", "isLooping".
    void Fields(FieldVisitor& v) override;

    /// The clip's name under assets/Video (without extension).
    const std::string& Clip() const { return clip_; }
    /// Sets the clip; stops playback and forgets the loaded description.
    void SetClip(std::string name);
    /// Whether playback wraps around at the end instead of stopping.
    bool IsLooping() const { return isLooping_; }
    /// Sets whether playback wraps around at the end.
    void SetIsLooping(bool loop) { isLooping_ = loop; }
    /// Whether the player starts by itself as it wakes.
    bool PlayOnAwake() const { return playOnAwake_; }
    /// Sets whether the player starts by itself as it wakes.
    void SetPlayOnAwake(bool play) { playOnAwake_ = play; }

    /// Loads the clip description if needed; false (with an error line naming the file) when
    /// it cannot be loaded.
    bool Prepare();
    /// True once the clip description is loaded.
    bool IsPrepared() const { return prepared_; }
    /// The last load error, empty when none.
    const std::string& LastError() const { return error_; }

    /// Starts or resumes playback. A clip that fails to load leaves the player stopped.
    void Play();
    /// Holds playback at the current time.
    void Pause();
    /// Stops playback and rewinds to 0 s.
    void Stop();
    /// True while playback runs (false when stopped, paused, finished or disabled).
    bool IsPlaying() const { return playing_; }
    /// Playback position, seconds.
    double Time() const { return time_; }
    /// Moves the playback position (clamped to 0..Length()), seconds.
    void SetTime(double seconds);
    /// Length of the loaded clip in seconds; 0 before a clip is loaded.
    double Length() const { return prepared_ ? loaded_.length : 0.0; }
    /// Where the windowed player reads the clip's images; empty before a clip is loaded.
    const std::string& Frames() const { return loaded_.frames; }

    /// Adds a handler for the end-of-clip event; returns an id for RemoveEndReachedHandler.
    std::size_t AddEndReachedHandler(EndHandler handler);
    /// Removes a handler (safe from inside a handler).
    void RemoveEndReachedHandler(std::size_t id);

  protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

  private:
    void FireEndReached();

    std::string clip_;
    bool playOnAwake_ = false;
    bool isLooping_ = false;

    VideoClip loaded_;
    bool prepared_ = false;
    std::string error_;
    bool playing_ = false;
    double time_ = 0.0;
    long long playFrame_ = -1;  // the frame Play() was called in: its step was spent before

    struct Handler {
        std::size_t id;
        EndHandler fn;
    };
    std::vector<Handler> handlers_;
    std::size_t nextHandlerId_ = 1;
    int firing_ = 0;
    bool handlersRemoved_ = false;
};

/// Registers the media component types ("Engine::VideoPlayer").
void RegisterMediaComponents();

}  // namespace engine
