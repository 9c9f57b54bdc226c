/*
 * Fills a SceneFrame each time Collect runs: it clears the frame, sets the camera and asks the
 * scene source for content. When there is no source or it returns false, placeholders stand in for
 * the active game objects. Physics debug shapes are added last as lines, when debug drawing is on
 * and a debug source is set.
 */
#include "player/scene_collector.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/camera.hpp"
#include "engine/physics/debug_draw.hpp"
#include "engine/scene.hpp"

namespace player {

namespace {
// A steady pastel colour per name, so placeholders keep their colours from frame to frame.
glm::vec4 NameColor(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Each channel takes one byte of the hash and stays between 0.45 and 0.95; a byte of 51 gives
    // 0.55.
    const float r = 0.45f + 0.5f * static_cast<float>(h & 0xFF) / 255.0f;
    const float g = 0.45f + 0.5f * static_cast<float>((h >> 8) & 0xFF) / 255.0f;
    const float b = 0.45f + 0.5f * static_cast<float>((h >> 16) & 0xFF) / 255.0f;
    return {r, g, b, 1.0f};
}
}  // namespace

void SceneCollector::Collect(SceneFrame& f) {
    f.Clear();
    if (engine::Camera* cam = engine::Camera::Main()) {
        f.view = cam->ViewMatrix();
        f.projection = cam->ProjectionMatrix();
        f.cameraPosition = cam->transform().Position();
        f.clearColor = {cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b, 1.0f};
        f.skyTop = f.skyHorizon = f.clearColor;
    } else {
        // No camera in the scene: look at the origin from behind and above, the same
        // left-handed convention the camera component uses.
        const glm::vec3 eye(0.0f, 4.0f, -7.0f), target(0.0f, 1.0f, 0.0f);
        // lookAtLH puts what lies ahead at positive z, while glm::perspective by default expects
        // it at negative z, so z is flipped in between.
        f.view =
            glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::lookAtLH(eye, target, glm::vec3(0, 1, 0));
        f.projection = glm::perspective(glm::radians(60.0f), engine::Camera::Aspect(), 0.3f, 1000.0f);
        f.cameraPosition = eye;
    }
    // Runs after the camera is set, so a source can replace the view and colours chosen above.
    if (!source_ || !source_(f)) Placeholders(f);

    if (debugDraw_ && physics_) {
        for (const auto& r : physics_->Rays())
            f.lines.push_back(
                {r.origin, r.end, r.hit ? glm::vec4(1, 0.2f, 0.2f, 1) : glm::vec4(0.2f, 1, 0.2f, 1)});
        for (const auto& s : physics_->Spheres())
            AddWireSphere(f.lines, s.center, s.radius,
                          s.hit ? glm::vec4(1, 0.2f, 0.2f, 1) : glm::vec4(0.3f, 0.8f, 1, 1));
    }
}

void SceneCollector::Placeholders(SceneFrame& f) {
    objects_.clear();
    engine::SceneManager::AllObjects(objects_);
    // The view looks along its negative z axis, hence the minus on the third column.
    const glm::vec3 forward = glm::vec3(glm::inverse(f.view)[2]) * -1.0f;
    for (engine::GameObject* o : objects_) {
        if (!o->ActiveInHierarchy() || o->GetComponent<engine::Camera>()) continue;
        const engine::Transform& t = o->transform();
        const bool parent = t.ChildCount() > 0;
        MeshDraw d;
        d.mesh = parent ? box_ : sphere_;
        glm::mat4 m = t.LocalToWorldMatrix();
        d.instance.model =
            parent ? glm::scale(m, glm::vec3(1.6f, 0.4f, 1.6f)) : glm::scale(m, glm::vec3(0.7f));
        d.instance.color = NameColor(o->Name());
        d.instance.outline = {1.0f, 1.0f, 1.0f, 0.35f};
        // Distance along the view direction rather than to the eye; negative behind the camera.
        d.depth = glm::dot(glm::vec3(m[3]) - f.cameraPosition, forward);
        f.meshes.push_back(d);
    }
    // a floor so the placeholders have somewhere to stand
    MeshDraw floor;
    floor.mesh = box_;
    // The unit box becomes 8 x 0.2 x 8 with its top at y = -0.2.
    floor.instance.model =
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, -0.3f, 0)), glm::vec3(8.0f, 0.2f, 8.0f));
    floor.instance.color = {0.35f, 0.42f, 0.38f, 1.0f};
    f.meshes.push_back(floor);
}

}  // namespace player
