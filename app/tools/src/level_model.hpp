#pragma once
// What the designer tools read out of a loaded level scene: its floor and walls as footprints
// on the ground plane, the gate, doors, keys, gems, ghosts with their sight, the finish and
// the stages; and a walkability grid over it for flood fills and path distances.
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.hpp"

namespace engine {
class Collider;
}

namespace wispfall_tools {

/// A box collider's footprint on the ground: a convex quad in world (x, z).
struct Footprint {
    std::array<glm::vec2, 4> p{};
    bool Contains(glm::vec2 q) const;
    /// Distance from q to the quad (0 inside).
    float Distance(glm::vec2 q) const;
    glm::vec2 Centre() const { return (p[0] + p[1] + p[2] + p[3]) * 0.25f; }
};

struct Named {
    std::string path;  ///< object path in the scene, for messages
    glm::vec2 pos{0.0f};
};

struct GhostInfo : Named {
    float yaw = 0.0f;  ///< degrees, 0 = facing +z
    float viewAngle = 360.0f;
    float viewRange = 0.0f;
    bool wanders = false;
};

struct DoorInfo : Named {
    Footprint leaf;  ///< the solid leaf while locked
    Footprint zone;  ///< the trigger the beam must touch with a key held
};

struct StageInfo {
    Footprint area;
    engine::Color color{1, 1, 1, 1};
    int multiplier = 1;
};

struct LevelModel {
    std::string file;
    std::vector<Footprint> floors;
    std::vector<Footprint> walls;  ///< solid obstacles that never move
    std::optional<Footprint> gate;
    std::string gatePath;
    std::vector<DoorInfo> doors;
    std::vector<Named> keys, gems;
    std::vector<GhostInfo> ghosts;
    std::vector<StageInfo> stages;
    std::optional<Footprint> finish;
    std::string finishPath;
    std::optional<Named> player;
    float playerYaw = 0.0f;
    bool source = false, cameraRig = false, ghostsControl = false, gemsShown = true;
    glm::vec2 min{0.0f}, max{0.0f};  ///< bounds of floor and walls
};

/// Reads the active scene (loaded and stepped once, so generated pieces exist).
LevelModel ReadLevel(const std::string& file);

/// Walkability over the level: cells of `cell` metres; a cell is walkable when it lies on the
/// floor and the player's capsule (radius `radius`) there touches no solid footprint.
struct Grid {
    float cell = 0.25f;
    float radius = 0.45f;
    glm::vec2 origin{0.0f};
    int w = 0, h = 0;
    std::vector<std::uint8_t> floor;          ///< cell centre on the floor
    std::vector<std::uint8_t> solid;          ///< cell centre inside a static wall (for sight lines)
    std::vector<std::uint8_t> blocked;        ///< not walkable, static walls only
    std::vector<std::vector<int>> doorCells;  ///< per door: cells its closed leaf blocks
    std::vector<int> gateCells;               ///< cells the closed gate blocks
    std::vector<std::vector<int>> doorSolid;  ///< per door: cells inside its leaf
    std::vector<int> gateSolid;

    static Grid Build(const LevelModel& m, float cell = 0.25f, float radius = 0.45f);
    int Index(glm::vec2 q) const;  ///< -1 outside
    glm::vec2 Centre(int i) const {
        return origin + glm::vec2((static_cast<float>(i % w) + 0.5f) * cell,
                                  (static_cast<float>(i / w) + 0.5f) * cell);
    }
    /// Blocked cells with the given doors (bit per door, 1 = still locked) and the gate shut.
    std::vector<std::uint8_t> Blocking(const std::vector<bool>& doorLocked, bool gateShut) const;
    /// Breadth-first distances in metres from `start` over unblocked cells (-1 unreached).
    /// A start cell that is blocked starts from its nearest free neighbour.
    std::vector<float> Distances(const std::vector<std::uint8_t>& blocking, glm::vec2 start) const;
    /// Smallest reached distance plus the straight remainder to any cell within `reach` of a
    /// footprint (or point); -1 when none is reached.
    float DistanceTo(const std::vector<float>& dist, const Footprint& f, float reach) const;
    float DistanceTo(const std::vector<float>& dist, glm::vec2 p, float reach) const;
    /// True when a straight line between two points crosses no solid cell (static walls and
    /// the given closed pieces).
    bool Clear(glm::vec2 a, glm::vec2 b, const std::vector<std::uint8_t>& solidNow) const;
    std::vector<std::uint8_t> SolidNow(const std::vector<bool>& doorLocked, bool gateShut) const;
};

Footprint FootprintOf(const engine::Collider& box);

}  // namespace wispfall_tools
