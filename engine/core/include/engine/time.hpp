#pragma once
// Frame time. Headless runs advance by a fixed frame step (default 1/60 s), so the same
// scene, input and seed give the same run. Real time in a headless run is the sum of the
// unscaled steps, never the wall clock.
namespace engine {

class Time {
public:
    /// Game seconds of the current frame (scaled).
    static float DeltaTime() { return delta_; }
    static float UnscaledDeltaTime() { return unscaledDelta_; }
    /// Game seconds since start (scaled).
    static double GameTime() { return time_; }
    static double UnscaledTime() { return unscaledTime_; }
    /// Real seconds since start (unscaled, includes paused frames).
    static double RealtimeSinceStartup() { return unscaledTime_; }
    static long long FrameCount() { return frame_; }
    static float TimeScale() { return timeScale_; }
    /// Negative values are treated as 0.
    static void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
    /// Seconds per physics step (default 0.02).
    static float FixedDeltaTime() { return fixedDelta_; }
    static void SetFixedDeltaTime(float seconds) { fixedDelta_ = seconds > 0.0f ? seconds : fixedDelta_; }
    /// Frame rate the game asks for (-1 = platform default); the windowed player paces to it.
    static int TargetFrameRate() { return targetFrameRate_; }
    static void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    /// True while FixedUpdate runs; DeltaTime then reads the fixed step.
    static bool InFixedStep() { return inFixed_; }

private:
    friend class Engine;
    static inline float delta_ = 0.0f;
    static inline float unscaledDelta_ = 0.0f;
    static inline float frameDelta_ = 0.0f;
    static inline double time_ = 0.0;
    static inline double unscaledTime_ = 0.0;
    static inline long long frame_ = 0;
    static inline float timeScale_ = 1.0f;
    static inline float fixedDelta_ = 0.02f;
    static inline int targetFrameRate_ = -1;
    static inline bool inFixed_ = false;
};

}  // namespace engine
