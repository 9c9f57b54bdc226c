#pragma once
// Fills a SceneFrame from the running game: the main camera's matrices (or a fixed view of
// the origin when the scene has none), the sky colour, what the scene source adds, and the
// physics queries when debug drawing is on.
//
// The scene source is a seam: the render module's draw list plugs in through
// SetSceneSource. Until one is set, every active object is drawn as a placeholder shape
// (a box; objects with children smaller and paler), so scenes made before any renderer
// existed still show their objects moving.
#include <functional>
#include <vector>

#include "player/draw_data.hpp"

namespace engine {
class GameObject;
namespace physics {
class DebugDraw;
}
}  // namespace engine

namespace player {

class SceneCollector {
  public:
    /// Adds the scene's draws; returns false when it had nothing to draw (placeholders then).
    using Source = std::function<bool(SceneFrame&)>;
    /// Ids of the renderer's built-in meshes, used for placeholders and debug spheres.
    SceneCollector(int boxMesh, int sphereMesh) : box_(boxMesh), sphere_(sphereMesh) {}

    /// Replaces the placeholder shapes with a real source of draws.
    void SetSceneSource(Source source) { source_ = std::move(source); }
    /// The physics world's query recorder to draw when debug drawing is on (null: none).
    void SetPhysicsDebug(const engine::physics::DebugDraw* debug) { physics_ = debug; }
    void SetDebugDraw(bool on) { debugDraw_ = on; }
    bool DebugDrawOn() const { return debugDraw_; }

    /// Clears `frame` and fills it for a `viewport`-sized screen.
    void Collect(SceneFrame& frame);

  private:
    void Placeholders(SceneFrame& frame);
    int box_;
    int sphere_;
    Source source_;
    const engine::physics::DebugDraw* physics_ = nullptr;
    bool debugDraw_ = false;
    std::vector<engine::GameObject*> objects_;
};

}  // namespace player
