#pragma once
// What a player sees of the route ahead on a portrait phone screen: the HUD's top band as the
// UI scene lays it out, the main camera's projection of the things that matter next (the
// ghosts still to catch, the next key and locked door, the gate, the finish), and a check that
// plays a level's input script headless and reports every such thing that falls under the
// band or off the screen.
#include <glm/glm.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/ui/rect_transform.hpp"

namespace wispfall_tools {

/// Something the player must see next, at the point of it that shows highest on the screen.
struct Interest {
    std::string path;  ///< object path in the scene, for messages
    std::string kind;  ///< "ghost", "key", "door", "gate", "finish"
    glm::vec3 top{0.0f};
};

/// The HUD's top band on the current screen, in pixels (origin bottom left): the full width,
/// from the lowest edge of the play HUD's top elements (and the coin counter shown in play)
/// to the top of the screen. Empty when no UI scene is loaded.
std::optional<engine::ui::Rect> HudBand();

/// The live level's points of interest that lie ahead of the player (from 0.5 m to `lookahead`
/// metres further along +z, the way every level runs): uncaught ghosts, keys not yet taken,
/// locked doors (their lock), the gate while shut and the finish.
std::vector<Interest> RouteAhead(float lookahead);

struct FramingOptions {
    std::string scene;
    std::string script;  ///< input script text (JSON)
    int width = 540;     ///< portrait screen in pixels
    int height = 960;
    float lookahead = 18.0f;     ///< metres ahead of the player that must show
    int every = 6;               ///< sample one frame in this many
    float settleSeconds = 1.0f;  ///< after the level starts, the HUD slides in first
    long long maxFrames = 60 * 60;
};

struct FramingIssue {
    long long frame = 0;
    std::string object, kind;
    glm::vec2 px{0.0f};
    std::string what;  ///< "under the HUD band", "off the screen", "behind the camera"
};

struct FramingResult {
    bool started = false, won = false, lost = false;
    int samples = 0;
    engine::ui::Rect band{};
    std::vector<FramingIssue> issues;
    /// The smallest distance in pixels an interest kept below the band's lower edge (negative:
    /// under it), with its object and frame.
    float worstMargin = 1e9f;
    std::string worstObject;
    long long worstFrame = 0;
};

/// Plays the script on the scene headless with the camera rig on a `width` x `height` screen
/// and samples the framing from the level's start (plus the HUD's settling) to its end.
/// Throws when the scene cannot be loaded.
FramingResult CheckFraming(const FramingOptions& options);

/// `wispfall-tools framing`: prints the result of each screen size; exit code 1 on any issue.
int Framing(const std::vector<std::string>& scenes, const std::vector<std::string>& sizes, float lookahead,
            std::ostream& out, std::ostream& err);

}  // namespace wispfall_tools
