/*
 * Loads clip descriptions and runs a playback clock that reports when a clip ends. Play loads the
 * description on demand and starts the clock; Update then advances it, and on reaching the length
 * either wraps or stops before calling the end handlers. Changing the clip discards the loaded
 * description, so the next Play or Prepare reads the file again. Handlers may add or remove
 * handlers, or destroy the player, while they are being called.
 */
#include "engine/video_player.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

// Value types are checked before they are read, so a wrong type is reported as a LoadError with
// the file's path instead of a JSON library exception, which Prepare would not catch.
VideoClip VideoClip::Load(const std::string& name) {
    const fs::path file = Paths::AssetsPath() / "Video" / (name + ".json");
    // Without this check an empty name would be reported as a missing file called ".json".
    if (name.empty()) throw LoadError("VideoPlayer: no clip is set");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw LoadError(file.string() + ": video clip not found");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        throw LoadError(file.string() + ": not valid JSON: " + e.what());
    }
    if (!doc.is_object()) throw LoadError(file.string() + ": a video clip must be a JSON object");
    VideoClip clip;
    clip.name = name;
    const auto length = doc.find("length");
    if (length == doc.end() || !length->is_number())
        throw LoadError(file.string() + ": \"length\" must be a number of seconds");
    clip.length = length->get<double>();
    // Update relies on a positive length: it is the divisor when a looping clip wraps, and a
    // length of zero would end the clip on every step.
    if (!std::isfinite(clip.length) || clip.length <= 0.0)
        throw LoadError(file.string() + ": \"length\" must be a positive number of seconds, got " +
                        length->dump());
    // A missing key leaves frames empty, but a key that is present with null is rejected.
    if (const auto frames = doc.find("frames"); frames != doc.end()) {
        if (!frames->is_string()) throw LoadError(file.string() + ": \"frames\" must be a string");
        clip.frames = frames->get<std::string>();
    }
    return clip;
}

void VideoPlayer::Fields(FieldVisitor& v) {
    v.Field("clip", clip_);
    v.Field("playOnAwake", playOnAwake_);
    v.Field("isLooping", isLooping_);
}

// Passing the current name again also rewinds and forces a reload. Handlers and the looping and
// awake settings are kept.
void VideoPlayer::SetClip(std::string name) {
    clip_ = std::move(name);
    playing_ = false;
    time_ = 0.0;
    prepared_ = false;
    loaded_ = VideoClip{};
    error_.clear();
}

// A success is remembered, a failure is not: each further call tries the file again and logs the
// error again. Since Load throws before the assignment, loaded_ keeps its former content on
// failure.
bool VideoPlayer::Prepare() {
    if (prepared_) return true;
    try {
        loaded_ = VideoClip::Load(clip_);
        prepared_ = true;
        error_.clear();
    } catch (const LoadError& e) {
        error_ = e.what();
        Console::Error(error_);
    }
    return prepared_;
}

void VideoPlayer::Play() {
    // A repeated call while playing changes nothing: no rewind, no second trace entry, and no
    // further skipped step through playFrame_.
    if (playing_) return;
    if (!Prepare()) return;
    if (time_ >= loaded_.length) time_ = 0.0;  // a finished clip starts over
    playing_ = true;
    playFrame_ = engine::Time::FrameCount();
    if (Trace::Enabled())
        Trace::Record("video", "play", {{"object", Name()}, {"clip", clip_}, {"length", loaded_.length}});
}

void VideoPlayer::Pause() {
    playing_ = false;
}

void VideoPlayer::Stop() {
    playing_ = false;
    time_ = 0.0;
}

// Before a clip is loaded Length() is 0, so every position becomes 0. Moving to the end calls no
// handler here; the next Update that advances the clock does that.
void VideoPlayer::SetTime(double seconds) {
    time_ = std::clamp(seconds, 0.0, Length());
}

std::size_t VideoPlayer::AddEndReachedHandler(EndHandler handler) {
    const std::size_t id = nextHandlerId_++;
    handlers_.push_back({id, std::move(handler)});
    return id;
}

void VideoPlayer::RemoveEndReachedHandler(std::size_t id) {
    for (auto& h : handlers_)
        if (h.id == id) {
            if (firing_ > 0) {
                // The empty function marks the slot as removed. Erasing it now would shift later
                // handlers down and make the loop in FireEndReached skip one.
                h.fn = nullptr;  // the list is being walked: drop it afterwards
                handlersRemoved_ = true;
            } else {
                handlers_.erase(std::find_if(handlers_.begin(), handlers_.end(),
                                             [id](const Handler& x) { return x.id == id; }));
            }
            return;
        }
}

void VideoPlayer::Awake() {
    if (playOnAwake_) Play();
}

// The position is kept, so a later Play continues from it.
void VideoPlayer::OnDisable() {
    playing_ = false;
}

void VideoPlayer::Update() {
    if (!playing_) return;
    // The frame Play() was called in had already spent its step, so the clip starts counting
    // from the next one: a 3 s clip then ends exactly 3 s after the call.
    if (engine::Time::FrameCount() == playFrame_) return;
    time_ += engine::Time::UnscaledDeltaTime();
    // Summed frame steps can land a hair under the length through rounding; the small tolerance
    // keeps the end from arriving one frame late.
    if (time_ + 1e-9 < loaded_.length) return;
    if (isLooping_) {
        // The overshoot carries into the next pass: 2.6 s in a 2.5 s clip continues at about 0.1
        // s.
        time_ = std::fmod(time_, loaded_.length);
    } else {
        // State is settled before the handlers run, so a handler can call Play to restart: it
        // finds the player stopped at the end and rewinds to 0.
        time_ = loaded_.length;
        playing_ = false;
    }
    FireEndReached();
}

void VideoPlayer::FireEndReached() {
    if (Trace::Enabled()) Trace::Record("video", "end", {{"object", Name()}, {"clip", clip_}});
    // A handler may destroy this player. self then tests false, and both the loop and the code
    // after it stop before touching a member.
    Ref<Component> self(this);
    ++firing_;
    // handlers added meanwhile wait for the next end; removed ones are skipped
    const std::size_t n = handlers_.size();
    for (std::size_t i = 0; i < n && self; ++i) {
        if (!handlers_[i].fn) continue;
        auto fn = handlers_[i].fn;  // the handler may add others and move the list
        fn(*this);
    }
    if (!self) return;
    --firing_;
    // Only the outermost call compacts the list, once no loop depends on its indices.
    if (firing_ == 0 && handlersRemoved_) {
        handlers_.erase(
            std::remove_if(handlers_.begin(), handlers_.end(), [](const Handler& h) { return !h.fn; }),
            handlers_.end());
        handlersRemoved_ = false;
    }
}

void RegisterMediaComponents() {
    ComponentRegistry::Register<VideoPlayer>("Engine::VideoPlayer");
}

}  // namespace engine
