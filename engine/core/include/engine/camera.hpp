#pragma once
// The camera component: a perspective view from its object. The main camera is the active
// object tagged "MainCamera". Screen points are pixels with the origin at the bottom left.
#include <glm/glm.hpp>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    WF_COMPONENT("Engine::Camera")
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};  // the sky colour when no sky is drawn
    int depth = 0;

    void Fields(FieldVisitor& v) override {
        v.Field("fieldOfView", fieldOfView);
        v.Field("nearClipPlane", nearClipPlane);
        v.Field("farClipPlane", farClipPlane);
        v.Field("backgroundColor", backgroundColor);
        v.Field("depth", depth);
    }

    /// The camera of the active object tagged "MainCamera", or null.
    static Camera* Main();
    /// Width over height of the screen.
    static float Aspect();
    /// View matrix (world to camera space, camera looking down +z, kept left-handed).
    glm::mat4 ViewMatrix() const;
    /// Projection matrix for the screen's aspect (OpenGL clip space).
    glm::mat4 ProjectionMatrix() const;
    /// World point to screen pixels; z is the distance in front of the camera (negative behind).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    /// Ray from the camera through a screen point in pixels.
    Ray ScreenPointToRay(const glm::vec2& screen) const;
};

void RegisterEngineComponents();

}  // namespace engine
