/*
 * Converts between world points and screen pixels from the camera's transform, field of view and
 * clip planes. WorldToScreenPoint goes through the view and projection matrices, while
 * ScreenPointToRay rebuilds the direction from the same angle and aspect, so a change of
 * projection must be made in both. The screen size comes from Input.
 */
#include "engine/camera.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/input.hpp"
#include "engine/scene.hpp"

namespace engine {

Camera* Camera::Main() {
    GameObject* o = SceneManager::MainCamera();
    return o ? o->GetComponent<Camera>() : nullptr;
}

float Camera::Aspect() {
    const int h = Input::ScreenHeight();
    return h > 0 ? static_cast<float>(Input::ScreenWidth()) / static_cast<float>(h) : 1.0f;
}

// Built from rotation and position alone, so the object's scale doesn't stretch the view.
glm::mat4 Camera::ViewMatrix() const {
    // Our axes are left-handed (z forward); flip z so the view follows the OpenGL convention
    // of looking down -z.
    glm::mat4 noScale = glm::mat4_cast(transform().Rotation());
    noScale[3] = glm::vec4(transform().Position(), 1.0f);
    return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(noScale);
}

glm::mat4 Camera::ProjectionMatrix() const {
    return glm::perspective(glm::radians(fieldOfView), Aspect(), nearClipPlane, farClipPlane);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 clip = ProjectionMatrix() * ViewMatrix() * glm::vec4(world, 1.0f);
    // Distance along the camera's forward axis, negative for points behind it. Check its sign
    // before using x and y, which come out mirrored there because clip.w is negative too.
    const float depthAhead = glm::dot(world - transform().Position(), transform().Forward());
    if (std::abs(clip.w) < 1e-6f) return {0.0f, 0.0f, depthAhead};
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(Input::ScreenWidth()),
            (ndc.y * 0.5f + 0.5f) * static_cast<float>(Input::ScreenHeight()), depthAhead};
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
    const float nx = screen.x / static_cast<float>(Input::ScreenWidth()) * 2.0f - 1.0f;
    const float ny = screen.y / static_cast<float>(Input::ScreenHeight()) * 2.0f - 1.0f;
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    // Depth is +1 because forward is +z here. On an 800-pixel-wide screen, x = 600 gives nx = 0.5,
    // half way from the centre to the right edge.
    const glm::vec3 local(nx * tanHalf * Aspect(), ny * tanHalf, 1.0f);
    return {transform().Position(), glm::normalize(transform().Rotation() * local)};
}

void RegisterEngineComponents() { ComponentRegistry::Register<Camera>("Engine::Camera"); }

}  // namespace engine
