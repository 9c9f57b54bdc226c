#include "windowed.hpp"

#include <cstdio>

#include "engine/audio/audio.hpp"
#ifndef __EMSCRIPTEN__
#include "engine/audio/sdl_audio.hpp"
#endif
#include "engine/console.hpp"
#include "engine/input.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/world.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/virtual_joystick.hpp"
#include "player/debug_panel.hpp"
#include "player/player.hpp"
#include "player/window.hpp"

namespace wispfall {

namespace {

class PlayerHost final : public FrameHost {
  public:
    PlayerHost(player::Player& p, float step, bool fixed, bool debugDraw)
        : player_(p), step_(step), fixed_(fixed), debugDraw_(debugDraw) {}

    std::unique_ptr<engine::InputSource> Input(std::unique_ptr<engine::InputSource> script) override {
        return player_.MakeInput(std::move(script));
    }
    float NextStep() override {
        WatchPhysics();
        // the clock runs in every run, so wall-clock screenshots work with fixed steps too
        const double real = player_.BeginFrame(step_);
        if (fixed_) return step_;
        // a frame that starts at the same clock reading as the last advances a hair, not the
        // default step (which the engine takes for 0)
        return static_cast<float>(real > 1e-6 ? real : 1e-6);
    }
    // Wall-clock shots end the run once the last is taken (and any frame shots too).
    // A run with its own stop option keeps going to it.
    bool Done() const override {
        return endsWithShots_ && player_.TimedShotsDone() && last_ >= lastShotFrame_;
    }
    void EndWithShots(long long lastShotFrame) {
        endsWithShots_ = true;
        lastShotFrame_ = lastShotFrame;
    }
    bool AfterStep(long long frame, double update, std::string& error) override {
        player_.RecordUpdate(update);
        player_.Render();
        last_ = frame;
        return player_.Present(frame, error);
    }
    bool Finish(long long frame, std::string& error) override {
        return player_.FinishScreenshots(frame, error);
    }
    long long Last() const { return last_; }

  private:
    // The physics world records its queries only while asked; it exists once the engine
    // runs, so switch recording on before each step and hand its recorder to the player.
    void WatchPhysics() {
        if (!debugDraw_) return;
        engine::PhysicsSystem* ps = engine::PhysicsSystem::Current();
        if (!ps) {
            player_.SetPhysicsDebug(nullptr);
            return;
        }
        engine::physics::DebugDraw& d = ps->World().Debug();
        if (!d.Enabled()) d.SetEnabled(true);
        player_.SetPhysicsDebug(&d);
    }

    player::Player& player_;
    float step_;
    bool fixed_;
    bool debugDraw_;
    long long last_ = 0;
    long long lastShotFrame_ = 0;
    bool endsWithShots_ = false;
};

// The floating stick is not part of any canvas: draw its base and knob over the UI while it
// is held. The ring is as wide as the stick's travel (which follows the screen width), so the
// knob is drawn where the finger pushed it and what is seen matches the value.
void AppendJoystick(std::vector<player::UiQuad>& quads) {
    engine::VirtualJoystick* j = engine::SceneManager::FindObjectOfType<engine::VirtualJoystick>();
    if (!j || !j->IsActiveAndEnabled() || !j->Held()) return;
    const float ring = j->PixelRadius();
    const glm::vec2 base = j->BasePosition();
    const glm::vec2 knob = j->KnobPosition();
    const glm::vec2 baseHalf(ring * 1.15f), knobHalf(ring * 0.5f);
    quads.push_back(
        {base - baseHalf, base + baseHalf, {0, 0, 1, 1}, {1, 1, 1, 0.9f}, player::SpriteKind::JoystickBase});
    quads.push_back(
        {knob - knobHalf, knob + knobHalf, {0, 0, 1, 1}, {1, 1, 1, 1}, player::SpriteKind::JoystickKnob});
}

}  // namespace

bool WantWindow(bool headless) {
    return !headless && player::Window::DisplayConfigured();
}

int RunWindowed(RunOptions o, const WindowedOptions& w) {
    player::PlayerOptions po;
    try {
        if (!w.screenshot.empty())
            po.screenshots = player::ScreenshotPlan(w.screenshot, player::ParseFrameList(w.screenshotFrames),
                                                    player::ParseTimeList(w.screenshotTimes));
        else if (!w.screenshotFrames.empty() || !w.screenshotTimes.empty())
            throw std::invalid_argument("--screenshot-frame and --screenshot-at need --screenshot FILE");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispfall: %s\n", e.what());
        return kBadArguments;
    }
    po.window.width = w.width;
    po.window.height = w.height;
    po.debugDraw = w.debugDraw;
    po.stats = w.stats;
    po.pace = !w.noPacing;
    po.font = w.font;
    po.fontBold = w.fontBold;

    std::string error;
    auto p = player::Player::Open(po, error);
    if (!p) {
        if (!po.screenshots.Empty()) {
            std::fprintf(stderr, "wispfall: screenshots need a window, and %s\n", error.c_str());
            return kBadArguments;
        }
        std::fprintf(stderr, "wispfall: %s; running headless\n", error.c_str());
        return RunHeadless(o);
    }
    if (w.debugPanel) player::DebugPanel::SetVisible(true);
    p->SetUiSource(
        [](std::vector<player::UiQuad>& quads, const player::FontAtlas&) { AppendJoystick(quads); });
    // Shots at given frames end the run after the last one unless the run has its own stop
    // (shots at wall-clock times end it through the host once the last is taken).
    const bool stopGiven = o.frames || o.seconds || !o.until.empty();
    if (!po.screenshots.Frames().empty() && po.screenshots.Times().empty() && !stopGiven)
        o.frames = po.screenshots.LastFrame();
    // A person playing: only closing the window (or the game quitting) ends the session.
    o.interactive = !stopGiven && po.screenshots.Empty();
    // Shots at frame numbers and scripts are reproducible only with fixed steps; everything
    // else (shots at wall-clock times included) follows the clock as a player sees it.
    const bool fixed = w.fixedStep || !po.screenshots.Frames().empty() || !o.inputScript.empty();
    PlayerHost host(*p, o.step, fixed, po.debugDraw);
    if (!stopGiven) host.EndWithShots(po.screenshots.LastFrame());
        // The window plays sound; without a device the game goes on silent after one warning.
#ifdef __EMSCRIPTEN__
        // The browser build keeps the silent backend: SDL_mixer has no browser form without a
        // downloaded port, and the sounds still run (and are traced) as they do headless.
#else
    std::string audioError;
    if (auto device = engine::OpenSdlAudio(audioError))
        engine::Audio::SetBackend(std::move(device));
    else
        engine::Console::Warning("Audio: " + audioError + "; the game runs silent");
#endif
    const int code = RunWith(o, &host);
    engine::Audio::SetBackend(nullptr);  // closes the device before the window goes
    if (po.stats)
        std::fprintf(stderr, "wispfall: last %zu frames: update %.3f ms, render %.3f ms, %d draw calls\n",
                     player::FramePacer::kSamples, p->Pacer().UpdateMs(), p->Pacer().RenderMs(),
                     p->DrawCalls());
    if (code == kOk && !po.screenshots.Times().empty() && !p->TimedShotsDone()) {
        std::fprintf(stderr,
                     "wispfall: the run ended after %.2f s of wall time, before the last screenshot time\n",
                     p->WallSeconds());
        return kScreenshotFailed;
    }
    if (code == kOk && !po.screenshots.AtEnd()) {
        for (long long f : po.screenshots.Frames())
            if (f > host.Last()) {
                std::fprintf(stderr, "wispfall: the run ended at frame %lld, before screenshot frame %lld\n",
                             host.Last(), f);
                return kScreenshotFailed;
            }
    }
    return code;
}

}  // namespace wispfall
